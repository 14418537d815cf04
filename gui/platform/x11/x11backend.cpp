// The X11 backend: connection, screen facts, top-level windows and the properties window managers
// and task bars read from them (ICCCM, EWMH, Motif hints).
#include "gui/platform/x11/x11backend.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace gui {
namespace x11 {
namespace {

// Xlib's default handlers end the process; a stale window id or a focus request that lost a race
// with the window manager is no reason for that.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
int QuietIOError(Display*) { return 0; }
void ConnectionLostExit(Display*, void* backend) { static_cast<X11Backend*>(backend)->ConnectionLost(); }

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Motif window manager hints: which functions and decorations a frame offers.
constexpr long kMwmHintsFunctions = 1, kMwmHintsDecorations = 2;
constexpr long kMwmFuncMove = 4, kMwmFuncClose = 32;
constexpr long kMwmDecorBorder = 2, kMwmDecorTitle = 8;

// Until the window manager tells us its frame sizes: a thin border and a title bar, as openbox's
// default theme draws them.
constexpr FrameInsets kGuessedWmInsets{1, 20, 1, 1};
// How long closed boxes wait on the screen for the window shown after them to get the focus,
// where a manager never gives it (the program is minimised, say).
constexpr int64_t kBoxesAwaitMs = 1000;

bool VisualSupported(Display* dpy) {
  Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
  int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  return (visual->c_class == TrueColor && depth >= 15) || (visual->c_class == PseudoColor && depth == 8);
}

}  // namespace

// Windows-1252 is Latin-1 but for 0x80-0x9F, where it keeps its typographic extras.
std::string Utf8ToLatin1(const std::string& utf8) {
  std::string text = Utf8ToAnsi(utf8);
  for (char& c : text)
    if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0) c = '?';
  return text;
}

X11Backend::X11Backend(Display* display) : dpy_(display) {
  start_ = MonotonicMs();
  XSetErrorHandler(IgnoreXError);
  XSetIOErrorHandler(QuietIOError);
  XSetIOErrorExitHandler(dpy_, ConnectionLostExit, this);

  screen_ = DefaultScreen(dpy_);
  root_ = RootWindow(dpy_, screen_);
  visual_ = DefaultVisual(dpy_, screen_);
  depth_ = DefaultDepth(dpy_, screen_);

  std::string compositorSelection = "_NET_WM_CM_S" + std::to_string(screen_);
  std::string settingsSelection = "_XSETTINGS_S" + std::to_string(screen_);
  const char* kAtomNames[A_COUNT] = {
      "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CLIENT_LEADER", "UTF8_STRING",
      "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_WM_NAME", "_NET_WM_ICON_NAME",
      "_NET_WM_ICON", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG",
      "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
      "_NET_WM_STATE_MODAL", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_USER_TIME",
      "_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST", "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS",
      "_MOTIF_WM_HINTS", "_VINDARA_TIME", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "CLIPBOARD", "TARGETS",
      "TIMESTAMP", "MANAGER", compositorSelection.c_str(), settingsSelection.c_str(), "_XSETTINGS_SETTINGS",
      "_NET_WORKAREA", "_NET_CURRENT_DESKTOP"};
  XInternAtoms(dpy_, const_cast<char**>(kAtomNames), A_COUNT, False, atoms_.data());

  InitPixelFormat();

  // Xlib only learns of a new keyboard layout when asked to listen for it.
  int xkbOpcode, xkbEvent, xkbError, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
  if (XkbQueryExtension(dpy_, &xkbOpcode, &xkbEvent, &xkbError, &xkbMajor, &xkbMinor)) {
    xkbEventBase_ = xkbEvent;
    XkbSelectEvents(dpy_, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
  }

  XGCValues gcv{};
  gcv.graphics_exposures = False;
  gc_ = XCreateGC(dpy_, root_, GCGraphicsExposures, &gcv);

  // The group leader holds what belongs to the application as a whole. Where the window manager
  // keeps an iconic window out of sight, it is mapped iconic and is the one task-bar entry.
  XSetWindowAttributes attrs{};
  attrs.colormap = colormap_;
  attrs.event_mask = StructureNotifyMask | PropertyChangeMask;
  leader_ = XCreateWindow(dpy_, root_, 0, 0, 1, 1, 0, depth_, InputOutput, visual_, CWColormap | CWEventMask,
                          &attrs);
  SetCommonProperties(leader_);
  XSetWMProtocols(dpy_, leader_, &atoms_[A_WM_DELETE_WINDOW], 1);
  SetAtomList(leader_, atoms_[A_NET_WM_WINDOW_TYPE], {atoms_[A_NET_WM_WINDOW_TYPE_NORMAL]});
  XSizeHints* leaderSize = XAllocSizeHints();
  leaderSize->flags = PMinSize | PMaxSize;
  leaderSize->min_width = leaderSize->max_width = leaderSize->min_height = leaderSize->max_height = 1;
  XSetWMNormalHints(dpy_, leader_, leaderSize);
  XFree(leaderSize);

  // A manager that starts later announces itself on the root; one that ends takes its check
  // window with it. Both are followed by events, so showing a window costs no round trip.
  // A compositing manager that starts announces itself to the root's structure listeners.
  XSelectInput(dpy_, root_, PropertyChangeMask | StructureNotifyMask);
  WatchWindowManager();
  // The root's events are asked for first, so that no change of its resources is missed.
  WatchDensity();
  InstallSignalPipe();
  XFlush(dpy_);
}

X11Backend::~X11Backend() {
  RemoveSignalPipe();
  ReleaseAllPixels();
  ReleaseShm();
  if (!dead_) {
    for (auto& [id, w] : windows_) {
      XDestroyWindow(dpy_, id);
      if (w.blankCursor) XFreeCursor(dpy_, w.blankCursor);
    }
    for (Window box : doomedBoxes_) XDestroyWindow(dpy_, box);
    XDestroyWindow(dpy_, leader_);
    ReleasePixelFormat();
  }
  // Also on a lost connection: Xlib then drops the request and frees its side.
  XFreeGC(dpy_, gc_);
  XCloseDisplay(dpy_);
}

TSize X11Backend::ScreenSize() const {
  return {DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_)};
}

int X11Backend::ScreenDepth() const { return depth_; }

int64_t X11Backend::Now() { return MonotonicMs() - start_; }

FrameInsets X11Backend::Insets(FrameKind kind) const {
  if (kind == FrameKind::Borderless || kind == FrameKind::Popup) return {};
  if (frameInsetsKnown_) return frameInsets_;
  return wm_ ? kGuessedWmInsets : FrameInsets{};
}

Window X11Backend::DetectWindowManager() {
  if (dead_) return 0;
  auto checkWindow = [&](Window w) -> Window {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window result = 0;
    if (XGetWindowProperty(dpy_, w, atoms_[A_NET_SUPPORTING_WM_CHECK], 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success && data) {
      if (type == XA_WINDOW && format == 32 && count == 1) result = Window(reinterpret_cast<unsigned long*>(data)[0]);
      XFree(data);
    }
    return result;
  };
  // A window manager that died leaves the root property behind; its check window then is gone.
  Window check = checkWindow(root_);
  return check != 0 && checkWindow(check) == check ? check : 0;
}

void X11Backend::WatchWindowManager() {
  wmCheck_ = DetectWindowManager();
  wm_ = wmCheck_ != 0;
  // Should it be gone already, the error is ignored and the root's property tells of the next.
  if (wmCheck_) XSelectInput(dpy_, wmCheck_, StructureNotifyMask);
}

// What the server has already sent about a manager coming or going is taken into account before a
// window is shown; nothing is asked, the events stay in the queue for the loop.
void X11Backend::CatchUpWithWindowManager() {
  if (dead_ || XEventsQueued(dpy_, QueuedAfterReading) == 0) return;
  struct Look {
    Window root, check;
    Atom atom;
    bool changed;
  } look{root_, wmCheck_, atoms_[A_NET_SUPPORTING_WM_CHECK], false};
  XEvent unused;
  XCheckIfEvent(
      dpy_, &unused,
      [](Display*, XEvent* e, XPointer arg) -> Bool {
        auto* l = reinterpret_cast<Look*>(arg);
        if (e->type == PropertyNotify && e->xproperty.window == l->root && e->xproperty.atom == l->atom) l->changed = true;
        if (e->type == DestroyNotify && l->check && e->xdestroywindow.window == l->check) l->changed = true;
        return False;
      },
      reinterpret_cast<XPointer>(&look));
  if (look.changed) WatchWindowManager();
}

std::string X11Backend::WindowManagerName() {
  std::string name;
  if (dead_ || !wm_) return name;
  std::vector<long> check;
  if (!ReadCardinals(root_, atoms_[A_NET_SUPPORTING_WM_CHECK], check)) return name;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy_, Window(check[0]), atoms_[A_NET_WM_NAME], 0, 256, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success && data && format == 8)
    name.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return name;
}

bool X11Backend::WmSupports(Atom atom) {
  std::vector<long> supported;
  if (!wm_ || dead_) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(dpy_, root_, atoms_[A_NET_SUPPORTED], 0, 4096, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success && data && format == 32) {
    const long* atoms = reinterpret_cast<const long*>(data);
    found = std::find(atoms, atoms + count, long(atom)) != atoms + count;
  }
  if (data) XFree(data);
  return found;
}

Time X11Backend::ServerTime() {
  if (dead_) return CurrentTime;
  // An empty append changes nothing but makes the server stamp a PropertyNotify with its time.
  XChangeProperty(dpy_, leader_, atoms_[A_VINDARA_TIME], XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
  XSync(dpy_, False);
  XEvent xe;
  auto isStamp = [](Display*, XEvent* e, XPointer arg) -> int {
    auto* self = reinterpret_cast<X11Backend*>(arg);
    return e->type == PropertyNotify && e->xproperty.window == self->leader_ &&
           e->xproperty.atom == self->atoms_[A_VINDARA_TIME];
  };
  if (XCheckIfEvent(dpy_, &xe, isStamp, reinterpret_cast<XPointer>(this))) return xe.xproperty.time;
  return lastUserTime_ ? lastUserTime_ : CurrentTime;
}

void X11Backend::SetUserTime(Window w, Time time) {
  if (dead_ || time == CurrentTime) return;
  long value = long(time);
  XChangeProperty(dpy_, w, atoms_[A_NET_WM_USER_TIME], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
}

// openbox, xfwm4, fluxbox and icewm keep an iconic-mapped window out of sight and list it in their
// task bars; others (mutter, tiling managers, XWayland's) put it on the screen as an empty window.
// Where the manager is not known to hide it, the form in front carries the entry instead.
void X11Backend::DecideTaskbarEntry() {
  if (entry_ != Entry::Undecided || dead_) return;
  entry_ = Entry::Form;
  if (!wm_) return;
  wmName_ = WindowManagerName();
  wmKeepsFocus_ = wmName_ == "Weston WM";
  std::string name = wmName_;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* hiding : {"openbox", "xfwm4", "fluxbox", "icewm"})
    if (name.rfind(hiding, 0) == 0) entry_ = Entry::Leader;
  if (entry_ != Entry::Leader) return;
  XWMHints* hints = XGetWMHints(dpy_, leader_);
  if (hints) {
    hints->flags |= StateHint;
    hints->initial_state = IconicState;
    XSetWMHints(dpy_, leader_, hints);
    XFree(hints);
  }
  // A click on the entry reaches us only as the leader being restored; whether it should minimise
  // depends on which window was active before the manager made the leader so. The client list
  // tells when the manager has let go of a withdrawn leader. Both come with the root's property
  // events, selected from the start.
}

// The entry is there while a window of ours is: a task bar that lists a program none of whose
// windows can be found is lying. Iconic windows and open boxes count as there.
void X11Backend::SyncLeader() {
  if (entry_ != Entry::Leader || dead_) return;
  bool wanted = std::any_of(windows_.begin(), windows_.end(), [](const auto& w) { return !w.second.hiddenByUs; });
  if (wanted && leaderState_ == LeaderState::Withdrawn) {
    // WM_HINTS still ask for the iconic state: a manager reads them anew at every map.
    XMapWindow(dpy_, leader_);
    leaderState_ = LeaderState::Mapped;
    leaderSeenIconic_ = false;
    leaderListed_ = false;
  } else if (!wanted && leaderState_ == LeaderState::Mapped) {
    XWithdrawWindow(dpy_, leader_, screen_);
    leaderState_ = LeaderState::Withdrawing;
  }
}

bool X11Backend::ProgramActive() {
  NativeWindow* w = Find(NativeHandle(lastActive_));
  return w && !w->hiddenByUs && !w->iconic;
}

void X11Backend::UpdateTaskbarEntry() {
  NativeWindow* front = nullptr;
  if (entry_ == Entry::Form)
    for (auto& [id, w] : windows_)
      if (!w.hiddenByUs && w.frame != FrameKind::Notice && (!front || w.shownAt > front->shownAt)) front = &w;
  // The old carrier gives its entry up before the new one takes it: never two at once.
  for (auto& [id, w] : windows_)
    if (&w != front && w.frame != FrameKind::Notice) SetInTaskbar(w, false);
  if (front) SetInTaskbar(*front, true);
}

void X11Backend::SetInTaskbar(NativeWindow& w, bool inTaskbar) {
  if (w.inTaskbar == inTaskbar || dead_) return;
  w.inTaskbar = inTaskbar;
  bool managed = !w.hiddenByUs && &w != showing_;
  // A mapped window's state belongs to the window manager, which takes changes as requests; one
  // that does not know these states leaves the property to us.
  if (!managed) {
    // Withdrawn, the property is ours; a window being shown gets it written right after.
    if (&w != showing_) WriteNetState(w);
    return;
  }
  ChangeNetState(w, !inTaskbar, atoms_[A_NET_WM_STATE_SKIP_TASKBAR], atoms_[A_NET_WM_STATE_SKIP_PAGER]);
  if (!WmSupports(atoms_[A_NET_WM_STATE_SKIP_TASKBAR])) WriteNetState(w);
}

void X11Backend::WriteNetState(NativeWindow& w) {
  std::vector<Atom> state;
  if (w.maximized) state.push_back(atoms_[A_NET_WM_STATE_FULLSCREEN]);
  if (w.frame == FrameKind::Notice) state.push_back(atoms_[A_NET_WM_STATE_MODAL]);
  if (!w.inTaskbar) {
    state.push_back(atoms_[A_NET_WM_STATE_SKIP_TASKBAR]);
    state.push_back(atoms_[A_NET_WM_STATE_SKIP_PAGER]);
  }
  SetAtomList(w.id, atoms_[A_NET_WM_STATE], state);
}

void X11Backend::ChangeNetState(NativeWindow& w, bool add, Atom first, Atom second) {
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = w.id;
  message.xclient.message_type = atoms_[A_NET_WM_STATE];
  message.xclient.format = 32;
  message.xclient.data.l[0] = add ? 1 : 0;
  message.xclient.data.l[1] = long(first);
  message.xclient.data.l[2] = long(second);
  message.xclient.data.l[3] = 1;  // source indication: an application
  XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
}

NativeWindow* X11Backend::Find(NativeHandle handle) {
  auto it = windows_.find(Window(handle));
  return it == windows_.end() ? nullptr : &it->second;
}

void X11Backend::SetAtomList(Window w, Atom property, const std::vector<Atom>& atoms) {
  if (atoms.empty()) {
    XDeleteProperty(dpy_, w, property);
    return;
  }
  XChangeProperty(dpy_, w, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
}

bool X11Backend::ReadCardinals(Window w, Atom property, std::vector<long>& values, long maxLength) {
  values.clear();
  if (dead_) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy_, w, property, 0, maxLength, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success)
    return false;
  if (data && format == 32) {
    const long* longs = reinterpret_cast<const long*>(data);
    values.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return !values.empty();
}

// What every window of ours carries, the group leader included.
void X11Backend::SetCommonProperties(Window w) {
  char name[] = "vindara", cls[] = "Vindara";
  XClassHint classHint{name, cls};
  XSetClassHint(dpy_, w, &classHint);

  XWMHints hints{};
  hints.flags = InputHint | StateHint | WindowGroupHint;
  hints.input = True;
  hints.initial_state = NormalState;
  hints.window_group = leader_ ? leader_ : w;
  XSetWMHints(dpy_, w, &hints);

  Window leader = leader_ ? leader_ : w;
  XChangeProperty(dpy_, w, atoms_[A_WM_CLIENT_LEADER], XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&leader), 1);
  long pid = getpid();
  XChangeProperty(dpy_, w, atoms_[A_NET_WM_PID], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  // _NET_WM_PID means something only together with the machine it belongs to.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0])
    XChangeProperty(dpy_, w, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host), int(std::strlen(host)));
  SetIconProperty(w);
}

void X11Backend::SetTitleProperties(Window w, const std::string& utf8) {
  std::string latin1 = Utf8ToLatin1(utf8);
  auto latin = reinterpret_cast<const unsigned char*>(latin1.data());
  auto text = reinterpret_cast<const unsigned char*>(utf8.data());
  XChangeProperty(dpy_, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace, latin, int(latin1.size()));
  XChangeProperty(dpy_, w, XA_WM_ICON_NAME, XA_STRING, 8, PropModeReplace, latin, int(latin1.size()));
  XChangeProperty(dpy_, w, atoms_[A_NET_WM_NAME], atoms_[A_UTF8_STRING], 8, PropModeReplace, text, int(utf8.size()));
  XChangeProperty(dpy_, w, atoms_[A_NET_WM_ICON_NAME], atoms_[A_UTF8_STRING], 8, PropModeReplace, text,
                  int(utf8.size()));
}

void X11Backend::SetIconProperty(Window w) {
  if (icon_.empty()) return;
  XChangeProperty(dpy_, w, atoms_[A_NET_WM_ICON], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(icon_.data()), int(icon_.size()));
}

void X11Backend::SetAppTitle(const std::string& utf8) {
  if (dead_) return;
  SetTitleProperties(leader_, utf8);
}

void X11Backend::SetAppIcon(const uint32_t* argb, int width, int height) {
  if (width <= 0 || height <= 0 || !argb) return;
  // Format-32 properties travel as longs in Xlib, whatever their width on the wire.
  icon_.assign(size_t(width) * height + 2, 0);
  icon_[0] = width;
  icon_[1] = height;
  for (size_t i = 0; i < size_t(width) * height; ++i) icon_[i + 2] = long(argb[i]);
  if (dead_) return;
  SetIconProperty(leader_);
  for (auto& [id, w] : windows_) SetIconProperty(id);
}

void X11Backend::SetSizeHints(const NativeWindow& w, int x, int y, unsigned width, unsigned height) {
  // NorthWest gravity with a program-given position: the window manager puts its frame's outer
  // corner at (x, y) and the client area inside it.
  XSizeHints* size = XAllocSizeHints();
  size->flags = USPosition | PPosition | PSize | PWinGravity;
  size->x = x;
  size->y = y;
  size->width = int(width);
  size->height = int(height);
  size->win_gravity = NorthWestGravity;
  if (w.frame != FrameKind::Borderless || w.maximized) {
    size->flags |= PMinSize | PMaxSize;
    size->min_width = size->max_width = int(width);
    size->min_height = size->max_height = int(height);
  }
  XSetWMNormalHints(dpy_, w.id, size);
  XFree(size);
}

NativeHandle X11Backend::CreateWindow(const WindowParams& params) {
  if (dead_) return 0;
  NativeWindow nw;
  nw.frame = params.frame;
  nw.maximized = params.maximized;
  nw.outerPos = params.outerPos;
  int x = params.outerPos.X, y = params.outerPos.Y;
  nw.client = params.client;
  if (params.maximized) {
    // Screen geometry makes it cover the screen without a window manager; the fullscreen state
    // below does the same with one.
    x = y = 0;
    nw.client = ScreenSize();
  }
  if (params.frame == FrameKind::Popup) {
    Window popup = CreatePopup(params, nw);
    if (popup) windows_[popup] = nw;
    return NativeHandle(popup);
  }
  unsigned width = unsigned(std::max(1, nw.client.cx)), height = unsigned(std::max(1, nw.client.cy));

  XSetWindowAttributes attrs{};
  attrs.background_pixmap = 0;  // no background: the first present paints it, without a flash before
  attrs.border_pixel = 0;
  attrs.bit_gravity = NorthWestGravity;
  attrs.colormap = colormap_;
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                     FocusChangeMask | StructureNotifyMask | PropertyChangeMask;
  Window win = XCreateWindow(dpy_, root_, x, y, width, height, 0, depth_, InputOutput, visual_,
                             CWBackPixmap | CWBorderPixel | CWBitGravity | CWColormap | CWEventMask, &attrs);
  if (!win) return 0;
  nw.id = win;

  // WM_TAKE_FOCUS: managers that hand out the focus by message (XWayland's among them) ask us to
  // take it, with a time that makes the server accept it.
  Atom protocols[2] = {atoms_[A_WM_DELETE_WINDOW], atoms_[A_WM_TAKE_FOCUS]};
  XSetWMProtocols(dpy_, win, protocols, 2);
  SetCommonProperties(win);
  SetTitleProperties(win, params.caption);

  SetSizeHints(nw, x, y, width, height);

  long motif[5] = {0, 0, 0, 0, 0};
  if (params.frame == FrameKind::Borderless) {
    motif[0] = kMwmHintsDecorations;
  } else {
    motif[0] = kMwmHintsFunctions | kMwmHintsDecorations;
    motif[1] = kMwmFuncMove | kMwmFuncClose;
    // Exactly what the frame has: a menu decoration would be drawn as an icon, and some managers
    // then add minimise and maximise boxes besides.
    motif[2] = kMwmDecorBorder | kMwmDecorTitle;
  }
  XChangeProperty(dpy_, win, atoms_[A_MOTIF_WM_HINTS], atoms_[A_MOTIF_WM_HINTS], 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), 5);

  SetAtomList(win, atoms_[A_NET_WM_WINDOW_TYPE],
              {atoms_[params.frame == FrameKind::Borderless ? A_NET_WM_WINDOW_TYPE_NORMAL : A_NET_WM_WINDOW_TYPE_DIALOG]});

  // No window has an entry of its own until it carries the application's (UpdateTaskbarEntry).
  std::vector<Atom> state;
  if (params.maximized) state.push_back(atoms_[A_NET_WM_STATE_FULLSCREEN]);
  if (params.frame == FrameKind::Notice) {
    // Transient for the root window means: for the whole group, when no owner is named. Weston's
    // window manager drops the position of a window transient for another and puts it at random;
    // for the whole group, it keeps the position, and activation brings it in front all the same.
    bool ownerKept = params.transientFor && wmName_ != "Weston WM";
    XSetTransientForHint(dpy_, win, ownerKept ? Window(params.transientFor) : root_);
    state.push_back(atoms_[A_NET_WM_STATE_MODAL]);
  }
  state.push_back(atoms_[A_NET_WM_STATE_SKIP_TASKBAR]);
  state.push_back(atoms_[A_NET_WM_STATE_SKIP_PAGER]);
  SetAtomList(win, atoms_[A_NET_WM_STATE], state);

  // Ask the window manager for its frame size early, so notice boxes can be centred before any
  // framed window was shown.
  if (wm_ && !frameInsetsKnown_ && params.frame != FrameKind::Borderless) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = win;
    request.xclient.message_type = atoms_[A_NET_REQUEST_FRAME_EXTENTS];
    request.xclient.format = 32;
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  }

  windows_[win] = nw;
  return NativeHandle(win);
}

// Menus are no business of the window manager's: override-redirect, placed and stacked by us. As
// every X11 menu does, one that shows grabs the pointer and the keyboard, so that a press anywhere,
// in another program too, reaches it (and closes it) and keys do not go elsewhere meanwhile.
Window X11Backend::CreatePopup(const WindowParams& params, NativeWindow& nw) {
  XSetWindowAttributes attrs{};
  attrs.background_pixmap = 0;
  attrs.border_pixel = 0;
  attrs.colormap = colormap_;
  attrs.override_redirect = True;
  attrs.save_under = True;
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                     StructureNotifyMask;
  Window win = XCreateWindow(dpy_, root_, params.outerPos.X, params.outerPos.Y,
                             unsigned(std::max(1, params.client.cx)), unsigned(std::max(1, params.client.cy)), 0,
                             depth_, InputOutput, visual_,
                             CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWSaveUnder | CWEventMask,
                             &attrs);
  if (!win) return 0;
  nw.id = win;
  char name[] = "vindara", cls[] = "Vindara";
  XClassHint classHint{name, cls};
  XSetClassHint(dpy_, win, &classHint);
  // Compositing managers read the type of override-redirect windows to draw them as menus.
  SetAtomList(win, atoms_[A_NET_WM_WINDOW_TYPE], {atoms_[A_NET_WM_WINDOW_TYPE_POPUP_MENU]});
  if (params.transientFor) XSetTransientForHint(dpy_, win, Window(params.transientFor));
  return win;
}

void X11Backend::ShowPopup(NativeWindow& w) {
  XMapRaised(dpy_, w.id);
  // Without the grabs (another client holds one) the menu still works within the program: the
  // keys come to the active window and a press on one of ours closes it.
  XGrabPointer(dpy_, w.id, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
               GrabModeAsync, None, None, CurrentTime);
  XGrabKeyboard(dpy_, w.id, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  XFlush(dpy_);
}

void X11Backend::HidePopup(NativeWindow& w) {
  XUngrabPointer(dpy_, CurrentTime);
  XUngrabKeyboard(dpy_, CurrentTime);
  XUnmapWindow(dpy_, w.id);
  XFlush(dpy_);
}

TPoint X11Backend::ClientToScreen(NativeHandle window, TPoint client) {
  NativeWindow* w = Find(window);
  if (!w || dead_) return client;
  int x = client.X, y = client.Y;
  Window child;
  XTranslateCoordinates(dpy_, w->id, root_, client.X, client.Y, &x, &y, &child);
  return {x, y};
}

void X11Backend::DestroyWindow(NativeHandle window) {
  NativeWindow* w = Find(window);
  if (!w) return;
  if (!dead_) {
    // A box closed in this pass stays on the screen until the pass is over (HideWindow).
    auto withdrawing = std::find(closingBoxes_.begin(), closingBoxes_.end(), w->id);
    if (withdrawing != closingBoxes_.end()) {
      closingBoxes_.erase(withdrawing);
      doomedBoxes_.push_back(w->id);
    } else {
      XDestroyWindow(dpy_, w->id);
    }
    if (w->blankCursor) XFreeCursor(dpy_, w->blankCursor);
  }
  if (focused_ == w->id) focused_ = 0;
  std::erase_if(queue_, [&](const Event& e) { return e.window == window; });
  windows_.erase(w->id);
}

void X11Backend::SetCaption(NativeHandle window, const std::string& utf8) {
  NativeWindow* w = Find(window);
  if (!w || dead_) return;
  SetTitleProperties(w->id, utf8);
}

void X11Backend::ShowWindow(NativeHandle window) {
  NativeWindow* w = Find(window);
  if (!w || dead_) return;
  // A menu stays out of what the window manager and the task bar see: hiddenByUs stays set.
  if (w->frame == FrameKind::Popup) {
    ShowPopup(*w);
    return;
  }
  CatchUpWithWindowManager();
  DecideTaskbarEntry();
  w->shownAt = ++showCount_;
  std::erase(closingBoxes_, w->id);
  w->hiddenByUs = false;
  w->everShown = true;
  // Until it is mapped, its state is ours to write; a manager may have dropped it at the hide.
  showing_ = w;
  UpdateTaskbarEntry();
  showing_ = nullptr;
  SyncLeader();
  WriteNetState(*w);
  // A window the user's action brought up: focus-stealing prevention must let it have the focus.
  // Without a manager nobody reads the time, and asking the server for it is a round trip.
  if (wm_) SetUserTime(w->id, ServerTime());
  XMapRaised(dpy_, w->id);
  // The map must not wait in Xlib's buffer behind the first paint.
  XFlush(dpy_);
  if (wm_) {
    // The window manager maps it later; activation is asked for once it is there.
    w->focusOnMap = true;
  } else {
    // Without a window manager the map is done before the next request, and nobody else gives
    // out the focus or installs colormaps.
    if (ownColormap_) XInstallColormap(dpy_, colormap_);
    XSetInputFocus(dpy_, w->id, RevertToParent, CurrentTime);
  }
}

void X11Backend::HideWindow(NativeHandle window) {
  NativeWindow* w = Find(window);
  if (!w || dead_) return;
  if (w->frame == FrameKind::Popup) {
    HidePopup(*w);
    return;
  }
  MeasureInsets(*w);
  w->hiddenByUs = true;
  w->focusOnMap = false;
  w->iconic = false;
  w->requestedState = 0;
  // A box that goes away while it has the focus makes the manager hand the focus back to the
  // window behind it; a window shown right after, in the same handler, then asks in vain under
  // managers that keep the focus with a full-screen window (fluxbox), and stays behind. Left on
  // the screen until the pass is over, the box gives the focus to the new window instead.
  if (w->frame == FrameKind::Notice && wm_) closingBoxes_.push_back(w->id);
  else XWithdrawWindow(dpy_, w->id, screen_);
  UpdateTaskbarEntry();
}

void X11Backend::EndPass() {
  SendPendingActivation();
  if (dead_) {
    closingBoxes_.clear();
    doomedBoxes_.clear();
    boxesAwait_ = 0;
    return;
  }
  // The window the pass showed after closing its boxes must have the focus before they go: the
  // manager takes in our requests after its own work, so a box withdrawn as soon as the new
  // window's map went out is often seen to go while it still had the focus, and the focus then
  // goes back to the window behind the box, which fluxbox raises above the new one for good.
  if (!boxesAwait_ && (!closingBoxes_.empty() || !doomedBoxes_.empty())) {
    const NativeWindow* shown = nullptr;
    for (const auto& [id, w] : windows_)
      if (w.focusOnMap && !w.hiddenByUs && (!shown || w.shownAt > shown->shownAt)) shown = &w;
    if (shown) {
      boxesAwait_ = shown->id;
      boxesDeadline_ = Now() + kBoxesAwaitMs;
    }
  }
  if (!boxesAwait_) ReleaseBoxes();
  // Judged only now, so a handler that hides one window and shows the next leaves the entry be.
  SyncLeader();
}

void X11Backend::ReleaseBoxesWhenDue() {
  if (!boxesAwait_) return;
  const NativeWindow* w = Find(NativeHandle(boxesAwait_));
  if (w && !w->hiddenByUs && focused_ != boxesAwait_ && Now() < boxesDeadline_) return;
  boxesAwait_ = 0;
  if (dead_) return;
  ReleaseBoxes();
  XFlush(dpy_);
}

void X11Backend::ReleaseBoxes() {
  for (Window box : closingBoxes_) XWithdrawWindow(dpy_, box, screen_);
  for (Window box : doomedBoxes_) XDestroyWindow(dpy_, box);
  closingBoxes_.clear();
  doomedBoxes_.clear();
}

void X11Backend::RequestActivation(NativeWindow& w) {
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = w.id;
  message.xclient.message_type = atoms_[A_NET_ACTIVE_WINDOW];
  message.xclient.format = 32;
  message.xclient.data.l[0] = 1;  // source indication: an application
  // A request without a time, or with an old one, is taken for focus stealing and refused.
  message.xclient.data.l[1] = long(ServerTime());
  message.xclient.data.l[2] = long(focused_);
  XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
}

void X11Backend::ActivateWindow(NativeHandle window) {
  if (Find(window) && !dead_) pendingActivation_ = Window(window);
}

void X11Backend::SendPendingActivation() {
  NativeWindow* w = Find(NativeHandle(pendingActivation_));
  pendingActivation_ = 0;
  if (!w || dead_ || w->hiddenByUs) return;
  // A window on its way to the screen asks for itself once it is there.
  if (w->focusOnMap) return;
  if (wm_) RequestActivation(*w);
  XRaiseWindow(dpy_, w->id);
  if (w->mapped && !wmKeepsFocus_) {
    if (!wm_ && ownColormap_) XInstallColormap(dpy_, colormap_);
    XSetInputFocus(dpy_, w->id, RevertToParent, CurrentTime);
  }
}

void X11Backend::SetWindowEnabled(NativeHandle window, bool enabled) {
  // The gui layer drops input to disabled windows; nothing to tell the server.
  if (NativeWindow* w = Find(window)) w->enabled = enabled;
}

void X11Backend::SetMinimized(NativeHandle window, bool minimized) {
  NativeWindow* w = Find(window);
  if (!w || dead_) return;
  if (w->hiddenByUs) {
    w->iconic = minimized;
    return;
  }
  if (minimized && w->frame == FrameKind::Notice) {
    // A box that waits for the user stays on the screen and takes input; the application is no
    // longer minimised, whatever it asked for.
    Event e;
    e.type = EventType::Restore;
    e.window = NativeHandle(w->id);
    queue_.push_back(e);
    return;
  }
  if (w->iconic == minimized) return;
  // Noted first, so the confirmation that comes back is not reported as news.
  w->iconic = minimized;
  w->requestedState = minimized ? IconicState : NormalState;
  w->requestSerial = NextRequest(dpy_);
  if (minimized) {
    if (wm_) XIconifyWindow(dpy_, w->id, screen_);
    else XUnmapWindow(dpy_, w->id);
  } else {
    XMapRaised(dpy_, w->id);
  }
}

void X11Backend::SetCursor(NativeHandle window, CursorKind cursor) {
  NativeWindow* w = Find(window);
  if (!w || dead_) return;
  if (cursor != kBlankCursor) {
    XUndefineCursor(dpy_, w->id);
    return;
  }
  if (!w->blankCursor) {
    static const char kEmpty[1] = {0};
    Pixmap empty = XCreateBitmapFromData(dpy_, w->id, kEmpty, 1, 1);
    XColor black{};
    w->blankCursor = XCreatePixmapCursor(dpy_, empty, empty, &black, &black, 0, 0);
    XFreePixmap(dpy_, empty);
  }
  XDefineCursor(dpy_, w->id, w->blankCursor);
}

}  // namespace x11

std::unique_ptr<Backend> CreateX11Backend() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) throw EStartupError("Cannot open display: DISPLAY is not set");
  Display* dpy = XOpenDisplay(name);
  if (!dpy) throw EStartupError("Cannot open display '" + std::string(name) + "'");
  if (!x11::VisualSupported(dpy)) {
    XCloseDisplay(dpy);
    throw EStartupError("Display '" + std::string(name) +
                        "' is not supported: it needs a TrueColor or an 8-bit PseudoColor visual");
  }
  return std::make_unique<x11::X11Backend>(dpy);
}

}  // namespace gui
