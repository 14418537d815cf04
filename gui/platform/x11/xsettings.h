#pragma once
// What an X desktop says of its density: `Xft/DPI` in the XSETTINGS manager's _XSETTINGS_SETTINGS
// property (1024ths of a dot per inch), and `Xft.dpi` in the root window's RESOURCE_MANAGER text.
// Both come from other clients, so both are read as untrusted bytes. No Xlib here: the readers
// are checked on bytes alone.
#include <cstddef>
#include <cstdint>
#include <string>

namespace gui::x11 {

struct DpiSetting {
  // Absent: the source says nothing of the density (the default stands). Malformed: it says
  // something that is no density (0, negative, not a number, 100000): the density is kept.
  enum Kind { Absent, Valid, Malformed } kind = Absent;
  int ppi = 0;
};

// Xft/DPI among the settings of an _XSETTINGS_SETTINGS property's bytes.
DpiSetting XSettingsDpi(const uint8_t* data, size_t size);
// The value of an Xft.dpi resource, as the resource database hands it.
DpiSetting ResourceDpi(const char* value);

}  // namespace gui::x11
