// What LeakSanitizer is not to report in a program that runs the desktop
// operations: blocks of the libraries beneath the toolkit and of the C
// library's name lookup threads, kept for the process's life, not ours.
#pragma once

namespace vxTest {

inline constexpr char DesktopLeakSuppressions[] =
    "leak:libdbus-1.so\n"
    "leak:libfontconfig.so\n"
    "leak:libglib-2.0.so\n"
    "leak:allocate_dtv\n";

}  // namespace vxTest
