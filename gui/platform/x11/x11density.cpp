// The X11 backend's density: what the desktop says of it, followed while the program runs, and
// the windows placed again when the program has laid them out anew.
#include "gui/platform/x11/x11backend.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>

#include <algorithm>

#include "gui/platform/x11/xsettings.h"

namespace gui::x11 {

namespace {

// The last plausible value a source gave is kept through a malformed one; a source that says
// nothing gives way to the next.
void Take(const DpiSetting& setting, int& ppi) {
  if (setting.kind == DpiSetting::Valid) ppi = setting.ppi;
  else if (setting.kind == DpiSetting::Absent) ppi = 0;
}

// A settings property or the resources are a few kilobytes; more is no desktop's.
constexpr long kPropertyLongs = 1 << 18;

}  // namespace

void X11Backend::WatchDensity() {
  WatchSettingsManager();
  ReadResources();
  density_ = DensityChoice(SystemDensity(), WorkArea());
}

Density X11Backend::SystemDensity() const {
  // XSETTINGS first where both speak, as the toolkits read them.
  return Density(settingsPpi_ ? settingsPpi_ : resourcesPpi_ ? resourcesPpi_ : Density::kDesign);
}

void X11Backend::WatchSettingsManager() {
  settingsOwner_ = dead_ ? 0 : XGetSelectionOwner(dpy_, atoms_[A_XSETTINGS_S]);
  // Its window going is the manager going, its property changing a setting changing. Should it be
  // gone already, the error is ignored and the root hears of the next manager.
  if (settingsOwner_) XSelectInput(dpy_, settingsOwner_, StructureNotifyMask | PropertyChangeMask);
  ReadSettings();
}

void X11Backend::ReadSettings() {
  if (!settingsOwner_ || dead_) {
    settingsPpi_ = 0;
    return;
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  DpiSetting setting;
  if (XGetWindowProperty(dpy_, settingsOwner_, atoms_[A_XSETTINGS_SETTINGS], 0, kPropertyLongs, False,
                         atoms_[A_XSETTINGS_SETTINGS], &type, &format, &count, &after, &data) == Success &&
      data && format == 8)
    setting = XSettingsDpi(data, count);
  if (data) XFree(data);
  Take(setting, settingsPpi_);
}

void X11Backend::ReadResources() {
  // XResourceManagerString is the text at connection time: a change is read from the root.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  DpiSetting setting;
  if (!dead_ && XGetWindowProperty(dpy_, root_, XA_RESOURCE_MANAGER, 0, kPropertyLongs, False, XA_STRING, &type,
                                   &format, &count, &after, &data) == Success && data && format == 8) {
    // Xlib ends the bytes with a zero of its own.
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(reinterpret_cast<const char*>(data))) {
      char* kind = nullptr;
      XrmValue value{};
      if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &kind, &value) && value.addr)
        setting = ResourceDpi(value.addr);
      XrmDestroyDatabase(db);
    }
  }
  if (data) XFree(data);
  Take(setting, resourcesPpi_);
}

TRect X11Backend::WorkArea() {
  TSize screen = ScreenSize();
  TRect whole{0, 0, screen.cx, screen.cy};
  // _NET_WORKAREA: x, y, width, height for each desktop; the current one's, where a manager says.
  std::vector<long> area, current;
  if (!ReadCardinals(root_, atoms_[A_NET_WORKAREA], area, 4 * 64)) return whole;
  size_t desktop = ReadCardinals(root_, atoms_[A_NET_CURRENT_DESKTOP], current) ? size_t(current[0]) : 0;
  if (area.size() < 4 * (desktop + 1)) desktop = 0;
  if (area.size() < 4) return whole;
  const long* a = &area[4 * desktop];
  TRect work = TRect::FromBounds(int(a[0]), int(a[1]), int(a[2]), int(a[3])).Intersect(whole);
  return work.IsEmpty() ? whole : work;
}

void X11Backend::ChooseDensity() {
  if (!density_.Update(SystemDensity(), WorkArea())) return;
  Event e;
  e.type = EventType::DensityChanged;
  queue_.push_back(e);
}

bool X11Backend::TranslateDensity(const XEvent& xe) {
  Window id = xe.xany.window;
  if (id == root_ && xe.type == PropertyNotify) {
    Atom atom = xe.xproperty.atom;
    if (atom == XA_RESOURCE_MANAGER) ReadResources();
    else if (atom != atoms_[A_NET_WORKAREA] && atom != atoms_[A_NET_CURRENT_DESKTOP]) return false;
    ChooseDensity();
    // The work area is the window manager's too: its watch hears of it as well.
    return atom == XA_RESOURCE_MANAGER;
  }
  if (id == root_ && xe.type == ClientMessage && xe.xclient.message_type == atoms_[A_MANAGER] &&
      xe.xclient.format == 32 && Atom(xe.xclient.data.l[1]) == atoms_[A_XSETTINGS_S]) {
    WatchSettingsManager();
    ChooseDensity();
    return true;
  }
  if (!settingsOwner_ || id != settingsOwner_) return false;
  if (xe.type == DestroyNotify) {
    settingsOwner_ = 0;
    ReadSettings();
    ChooseDensity();
  } else if (xe.type == PropertyNotify && xe.xproperty.atom == atoms_[A_XSETTINGS_SETTINGS]) {
    ReadSettings();
    ChooseDensity();
  }
  return true;
}

void X11Backend::PlaceWindow(NativeHandle window, TPoint outerPos, TSize client) {
  NativeWindow* w = Find(window);
  // A maximised window covers the screen at every density.
  if (!w || dead_ || w->maximized) return;
  w->outerPos = outerPos;
  w->client = client;
  unsigned width = unsigned(std::max(1, client.cx)), height = unsigned(std::max(1, client.cy));
  // The fixed size the manager keeps it at first, or it refuses the new one.
  if (w->frame != FrameKind::Popup) SetSizeHints(*w, outerPos.X, outerPos.Y, width, height);
  XMoveResizeWindow(dpy_, w->id, outerPos.X, outerPos.Y, width, height);
}

}  // namespace gui::x11
