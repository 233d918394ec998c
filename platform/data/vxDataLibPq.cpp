// Loading libpq at run time: its functions looked up by name once.
#include "platform/data/vxDataLibPq.h"

#include <atomic>
#include <mutex>

#include "platform/base/vxNeverDestroyed.h"
#include "platform/data/vxDataConnection.h"
#include "platform/version/vxModuleLoader.h"

namespace vxData {

namespace {

struct TLoadedLibPq {
  TModuleLoader Module;
  TLibPq Functions;
  bool Loaded = false;
};

}  // namespace

const TLibPq& LibPq() {
  // Never unloaded: sessions closed from a library's unload routine, after
  // the static destructors, still call it.
  static TNeverDestroyed<TLoadedLibPq> library;
  static std::atomic<const TLibPq*> ready{nullptr};
  static std::mutex lock;
  if (const TLibPq* functions = ready.load(std::memory_order_acquire)) return *functions;
  TLoadedLibPq& loaded = *library;
  const std::lock_guard<std::mutex> hold(lock);
  if (loaded.Loaded) return loaded.Functions;
  try {
    loaded.Module.Load(LibPqFile);
    TLibPq functions;
#define VX_LIBPQ_LOOKUP(Name) functions.Name = reinterpret_cast<decltype(&::Name)>(loaded.Module.Symbol(#Name));
    VX_LIBPQ_FUNCTIONS(VX_LIBPQ_LOOKUP)
#undef VX_LIBPQ_LOOKUP
    loaded.Functions = functions;
    loaded.Loaded = true;
    ready.store(&loaded.Functions, std::memory_order_release);
  } catch (const Exception& e) {
    loaded.Module.Unload();
    throw EDatabaseError(u"the PostgreSQL client library cannot be used (" + e.Message() + u")");
  }
  return loaded.Functions;
}

}  // namespace vxData
