// For a test program that runs the toolkit under LeakSanitizer: include it
// in exactly one source file of the program.
//
// The leak check scans no thread storage: gcc 12's runtime records the
// dynamic thread storage of the toolkit's plug-ins wrong at times, and the
// scan of it crashed ("Tracer caught signal 11", a few runs in a hundred at
// a load of 8), whether the check ran at exit or before. Without that scan
// no leak is missed: a block that only thread storage held is reported, and
// so are the loader's own blocks that nothing else holds (a program that
// unloads a library suppresses those).
#pragma once

extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
