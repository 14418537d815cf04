#include "gui/platform/atspi/dbuslib.h"

#include <dlfcn.h>

namespace gui::atspi {

namespace {
const DBusLib* Open() {
  // The library stays mapped for the rest of the run: connections made through it live as long.
  void* handle = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  static DBusLib lib;
  bool complete = true;
#define VINDARA_DBUS_RESOLVE(name)                                        \
  lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(handle, #name)); \
  complete = complete && lib.name;
  VINDARA_DBUS_FUNCTIONS(VINDARA_DBUS_RESOLVE)
#undef VINDARA_DBUS_RESOLVE
  return complete ? &lib : nullptr;
}
}  // namespace

const DBusLib* LoadDBus() {
  static const DBusLib* lib = Open();
  return lib;
}

}  // namespace gui::atspi
