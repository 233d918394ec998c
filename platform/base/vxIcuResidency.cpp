// Keeping ICU loaded: the loader's no-delete mark set on libraries that are
// loaded already.
#include "platform/base/vxIcuResidency.h"

#include <dlfcn.h>
#include <unicode/ucol.h>
#include <unicode/utypes.h>

namespace vxIcuResidency {

namespace {

// Marks the shared library holding Function never to be unloaded.
void KeepModuleOf(const void* Function) {
  Dl_info module{};
  if (dladdr(Function, &module) == 0 || module.dli_fname == nullptr) return;
  // Loaded already: the handle only adds the mark, and giving it back
  // leaves the mark.
  if (void* handle = dlopen(module.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}

}  // namespace

void KeepLoaded() noexcept {
  KeepModuleOf(reinterpret_cast<const void*>(&u_errorName));  // the common library
  KeepModuleOf(reinterpret_cast<const void*>(&ucol_close));   // internationalisation
}

}  // namespace vxIcuResidency
