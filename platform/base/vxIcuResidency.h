// ICU's libraries kept loaded for the rest of the process once a module
// that links them has loaded them. ICU keeps what it makes (code-page
// converters, number and date formats, the default locale and time zone,
// its caches) until u_cleanup, which no module sharing the process with
// other users of ICU may call: they may hold any of it. Unloaded together
// with a module that a host loads and unloads again and again, ICU would
// orphan all of it at every unload; kept loaded, its caches serve the next
// load.
#pragma once

namespace vxIcuResidency {

// Marks ICU's common and internationalisation libraries (the data library
// stays with the common one) never to be unloaded. Where nothing could
// unload them anyway (linked into the executable) nothing changes. Never
// raises.
void KeepLoaded() noexcept;

}  // namespace vxIcuResidency
