/*
 * Turns the X server's event stream into times per window and answers waits from them. Pump takes
 * events off the connection and hands each to Handle, which updates the window table and the
 * damage maps. The Wait functions loop over a look at those maps, a deadline check and another
 * Pump, so nothing here moves on unless some call pumps. Deadlines are absolute NowMs() values,
 * not durations. Damage is reported only for windows passed to WatchDamage, which WaitPixels and
 * WaitQuiet do themselves.
 */
#include "bench/watcher.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <stdexcept>

#include "bench/process.h"

namespace bench {

namespace {
// Windows of programs that end while we look at them: their errors are expected, not fatal.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// All three channels must be below 100: 0x636363 (99 each) counts, 0x646464 does not.
bool Dark(uint32_t p) {
  int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r < 100 && g < 100 && b < 100;
}
// Needs r above 160 where Dark needs it below 100, so no pixel is counted as both.
bool Red(uint32_t p) {
  int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r > 160 && g < 90 && b < 90;
}
}  // namespace

int CountDark(const Pixels& p) { return int(std::count_if(p.data.begin(), p.data.end(), Dark)); }
int CountRed(const Pixels& p) { return int(std::count_if(p.data.begin(), p.data.end(), Red)); }

Watcher::Watcher(const std::string& display) {
  dpy_ = XOpenDisplay(display.c_str());
  if (!dpy_) throw std::runtime_error("cannot open display " + display);
  // The handler holds for the whole process, not just this connection. Xlib's default one would
  // exit the program on the first error.
  XSetErrorHandler(IgnoreErrors);
  root_ = DefaultRootWindow(dpy_);
  // Reports mapping, unmapping, destroying and resizing of the root's direct children, which are
  // the top-level windows when no window manager reparents them.
  XSelectInput(dpy_, root_, SubstructureNotifyMask);
  if (!XDamageQueryExtension(dpy_, &damageEvent_, &damageError_))
    throw std::runtime_error("the X server has no DAMAGE extension");
  int ev, err, major, minor;
  if (!XTestQueryExtension(dpy_, &ev, &err, &major, &minor))
    throw std::runtime_error("the X server has no XTEST extension");
  // Waits until the server has processed the event selection, so a program started after this
  // constructor cannot map a window unseen.
  XSync(dpy_, False);
}

Watcher::~Watcher() {
  if (dpy_) XCloseDisplay(dpy_);
}

std::string Watcher::NameOf(Window w) {
  Atom netName = XInternAtom(dpy_, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  // The length is in 32-bit units, so up to 4096 bytes of the title are read.
  if (XGetWindowProperty(dpy_, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data && type == utf8) {
    name.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  if (!name.empty()) return name;
  char* plain = nullptr;
  if (XFetchName(dpy_, w, &plain) && plain) {
    name = plain;
    XFree(plain);
  }
  return name;
}

// The first report wins: once `mapped` is off, a DestroyNotify that follows an UnmapNotify leaves
// the earlier time alone. The entry stays, so WaitUnmapped can still return that time.
void Watcher::Gone(Window w, double now) {
  auto it = windows_.find(w);
  if (it != windows_.end() && it->second.mapped) {
    it->second.mapped = false;
    it->second.unmapTime = now;
  }
}

void Watcher::Handle(XEvent& e, double now) {
  if (e.type == damageEvent_ + XDamageNotify) {
    auto& d = reinterpret_cast<XDamageNotifyEvent&>(e);
    // Keeps the oldest damage until WaitPixels erases the entry; lastDamage_ moves on with each
    // event.
    if (!damageSince_.count(d.drawable)) damageSince_[d.drawable] = now;
    lastDamage_[d.drawable] = now;
    // With XDamageReportNonEmpty the server reports only when the damaged region stops being
    // empty. Emptying it here arms the next event; without this a window would report once and
    // then stay silent.
    XDamageSubtract(dpy_, d.damage, 0, 0);
    return;
  }
  switch (e.type) {
    case MapNotify:
      if (e.xmap.event == root_) {
        TopLevel& t = windows_[e.xmap.window];
        t.id = e.xmap.window;
        t.mapped = true;
        t.mapTime = now;
        t.unmapTime = -1;
        t.name = NameOf(t.id);
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy_, t.id, &a)) t.width = a.width, t.height = a.height;
      }
      break;
    case UnmapNotify:
      if (e.xunmap.event == root_) Gone(e.xunmap.window, now);
      break;
    case DestroyNotify:
      // A window destroyed while mapped was never unmapped on its own.
      if (e.xdestroywindow.event == root_) {
        Gone(e.xdestroywindow.window, now);
        // The server can reuse a window id. With the old entry left in, WatchDamage would return
        // early for the new window.
        damages_.erase(e.xdestroywindow.window);
      }
      break;
    case ConfigureNotify:
      if (e.xconfigure.event == root_) {
        auto it = windows_.find(e.xconfigure.window);
        if (it != windows_.end()) it->second.width = e.xconfigure.width, it->second.height = e.xconfigure.height;
      }
      break;
    default:
      break;
  }
}

void Watcher::Pump(double timeoutMs) {
  auto drain = [this] {
    while (XPending(dpy_)) {
      XEvent e;
      XNextEvent(dpy_, &e);
      Handle(e, NowMs());
    }
  };
  // Events may already sit in Xlib's own queue, read from the socket earlier. poll() would not see
  // those and would sleep over them.
  drain();
  if (timeoutMs <= 0) return;
  pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
  // Split into whole seconds and nanoseconds: 1250 ms gives 1 s and 250000000 ns, 2.5 ms gives 0 s
  // and 2500000 ns.
  timespec ts{time_t(timeoutMs / 1000), long((timeoutMs - double(time_t(timeoutMs / 1000)) * 1000) * 1e6)};
  if (ppoll(&p, 1, &ts, nullptr) > 0) drain();
}

void Watcher::Reset() {
  // Takes in late events of the last run first, so that they do not fill the maps again after the
  // clearing.
  Pump(0);
  windows_.clear();
  damages_.clear();
  damageSince_.clear();
  lastDamage_.clear();
}

Window Watcher::WaitMapped(const std::function<bool(const TopLevel&)>& match, double deadline) {
  for (;;) {
    for (auto& [id, t] : windows_) {
      // A window may get its name only after it was mapped.
      if (t.mapped && t.name.empty()) t.name = NameOf(id);
      if (t.mapped && match(t)) return id;
    }
    if (NowMs() >= deadline) return 0;
    // Sleeps 5 ms at most: a name set after mapping brings no event selected here, so it is found
    // only by asking again on the next pass.
    Pump(std::min(5.0, deadline - NowMs()));
  }
}

Window Watcher::WaitMappedNamed(const std::string& name, double deadline) {
  return WaitMapped([&](const TopLevel& t) { return t.name == name; }, deadline);
}

double Watcher::WaitUnmapped(Window w, double deadline) {
  for (;;) {
    auto it = windows_.find(w);
    // A window that is not in the table counts as gone, with the present time as the answer.
    if (it == windows_.end() || !it->second.mapped) return it == windows_.end() ? NowMs() : it->second.unmapTime;
    if (NowMs() >= deadline) return -1;
    Pump(std::min(5.0, deadline - NowMs()));
  }
}

const TopLevel* Watcher::Find(Window w) const {
  auto it = windows_.find(w);
  return it == windows_.end() ? nullptr : &it->second;
}

bool Watcher::Capture(Window w, int x, int y, int width, int height, Pixels& out) {
  XImage* image = XGetImage(dpy_, w, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return false;
  out.width = width;
  out.height = height;
  out.data.resize(size_t(width) * size_t(height));
  // True when the server's pixels already have the layout of Pixels, so rows can be copied without
  // a call to XGetPixel for each pixel.
  bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->blue_mask == 0xFF &&
                image->byte_order == LSBFirst;
  for (int row = 0; row < height; ++row) {
    uint32_t* dst = out.data.data() + size_t(row) * size_t(width);
    if (direct) {
      const auto* src = reinterpret_cast<const uint32_t*>(image->data + size_t(row) * size_t(image->bytes_per_line));
      // The top byte is undefined padding or alpha; clearing it lets callers compare with
      // 0x00RRGGBB values.
      for (int col = 0; col < width; ++col) dst[col] = src[col] & 0xFFFFFF;
    } else {
      for (int col = 0; col < width; ++col) dst[col] = uint32_t(XGetPixel(image, col, row)) & 0xFFFFFF;
    }
  }
  XDestroyImage(image);
  return true;
}

void Watcher::WatchDamage(Window w) {
  if (damages_.count(w)) return;
  damages_[w] = XDamageCreate(dpy_, w, XDamageReportNonEmpty);
  XFlush(dpy_);
}

double Watcher::WaitPixels(Window w, int x, int y, int width, int height,
                           const std::function<bool(const Pixels&)>& ready, double deadline, double pollMs,
                           double minGapMs) {
  WatchDamage(w);
  Pixels pixels;
  // Far enough back that the first pass reads at once, so content already drawn is found without
  // any damage.
  double lastRead = -1e9;
  for (;;) {
    Pump(0);
    double now = NowMs();
    auto pending = damageSince_.find(w);
    bool damaged = pending != damageSince_.end();
    // With a last read at 100 and minGapMs 5, damage at 102 and 104.6 leads to one read at 105,
    // stamped 104.6. Without damage the next read comes after pollMs and is stamped with its own
    // time.
    double gap = damaged ? minGapMs : pollMs;
    if (now - lastRead >= gap) {
      // Whatever was drawn up to the latest DAMAGE event is in what the read returns.
      double stamp = damaged ? std::min(lastDamage_[w], now) : now;
      if (damaged) damageSince_.erase(pending);
      lastRead = now;
      if (!Capture(w, x, y, width, height, pixels)) return -1;
      if (ready(pixels)) return stamp;
    }
    // Tested after the read, so even a deadline already past allows one look at the pixels.
    if (now >= deadline) return -1;
    Pump(std::max(0.0, std::min(gap - (NowMs() - lastRead), deadline - NowMs())));
  }
}

bool Watcher::WaitQuiet(Window w, double quietMs, double deadline) {
  WatchDamage(w);
  double since = NowMs();
  for (;;) {
    Pump(std::min(5.0, std::max(0.0, deadline - NowMs())));
    double now = NowMs();
    auto it = lastDamage_.find(w);
    // Quiet is counted from the call at the earliest. With quietMs 50 and a call at 1000, damage
    // at 990 still means waiting until 1050, and damage at 1030 moves that to 1080.
    double last = it == lastDamage_.end() ? since : std::max(since, it->second);
    if (now - last >= quietMs) return true;
    if (now >= deadline) return false;
  }
}

double Watcher::RoundTripMs() {
  std::vector<double> times;
  for (int i = 0; i < 200; ++i) {
    double start = NowMs();
    XSync(dpy_, False);
    times.push_back(NowMs() - start);
  }
  std::sort(times.begin(), times.end());
  // The median keeps a few slow round trips from shifting the result, as they would an average.
  return times[times.size() / 2];
}

void Watcher::MovePointer(Window w, int x, int y) {
  int rx = 0, ry = 0;
  Window child;
  // XTest moves the pointer in screen coordinates, so the point is translated from `w` to the root
  // first.
  XTranslateCoordinates(dpy_, w, root_, x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), rx, ry, 0);
  XFlush(dpy_);
}

// The button events carry no position: they land where the pointer is, so the move must be sent
// before them.
double Watcher::Click(Window w, int x, int y) {
  MovePointer(w, x, y);
  XTestFakeButtonEvent(dpy_, 1, True, 0);
  XTestFakeButtonEvent(dpy_, 1, False, 0);
  XFlush(dpy_);
  return NowMs();
}

// The key goes to whichever window has the keyboard focus; no window is named here.
double Watcher::Key(const char* keysymName) {
  KeyCode code = XKeysymToKeycode(dpy_, XStringToKeysym(keysymName));
  XTestFakeKeyEvent(dpy_, code, True, 0);
  XTestFakeKeyEvent(dpy_, code, False, 0);
  XFlush(dpy_);
  return NowMs();
}

}  // namespace bench
