#include "screens/chafa_library.hpp"

#include <dlfcn.h>

namespace kiraso {

const ChafaLibrary* Chafa() {
  static const ChafaLibrary* const loaded = [] {
    static ChafaLibrary library;
    // Kept loaded for the rest of the process: GLib does not expect to go.
    void* handle = dlopen("libchafa.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return static_cast<const ChafaLibrary*>(nullptr);
    bool all = true;
    // g_string_free comes from GLib, which the handle's dependencies hold.
#define KIRASO_CHAFA_FUNCTION(name)                                          \
  library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  all = all && library.name != nullptr;
    KIRASO_CHAFA_FUNCTIONS(KIRASO_CHAFA_FUNCTION)
#undef KIRASO_CHAFA_FUNCTION
    return all ? static_cast<const ChafaLibrary*>(&library) : nullptr;
  }();
  return loaded;
}

}  // namespace kiraso
