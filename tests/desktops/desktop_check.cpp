// The real program under one desktop, driven by keys and clicks as a user would and seen from
// outside as a task bar, a screen reader of pixels and the user's eyes see it.
//   vindara-desktop-check --wait-wm
//       waits until a window manager has taken $DISPLAY's screen
//   vindara-desktop-check [options] PROGRAM PICTURE.jpg
//       --input-display D   where keys and clicks go (a nested compositor's outer server);
//                           default $DISPLAY
//       --free-position     the manager places dialogs itself: report where, do not require it
//       --leader-entry      the task-bar entry is the application window "Vindara"
//       --shots DIR         the whole screen as the user sees it, at the intro and at the
//                           sit-still notice: DIR/intro.png, DIR/notice.png
//       --minimize          iconify the progress window at 5 s, as its title-bar button would,
//                           and dismiss the sit-still notice with Return at 8.5 s
//       --close             close the progress window as the manager's close would: no entry
//                           while no window shows, the sequence runs on; end by SIGTERM
//       --panel             a tint2 panel of --panel-config's colours runs: count its task buttons
//       --panel-actions     minimise, restore and close the program from the panel's one button
//   vindara-desktop-check --panel-config FILE
//       writes the tint2 configuration whose colours --panel counts
// Every wait is for a condition, with a generous limit; nothing is timed by sleeping.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/snapshot.h"
#include "properties.h"
#include "tests/support/reference_jpeg.h"
#include "xserver.h"

extern char** environ;

namespace {

constexpr const char* kIntroTitle = "Vindara 1.0";
constexpr const char* kProgressTitle = "Form2";
constexpr const char* kCaptureTitle = "fotografering p\xC3\xA5g\xC3\xA5r!";
constexpr const char* kAppTitle = "Vindara";
constexpr int kIntroLeft = 192, kIntroTop = 114;
// Client coordinates of the intro's start button and the progress window's quit button.
constexpr int kStartX = 168, kStartY = 276;
constexpr int kQuitX = 68, kQuitY = 420;
// The picture frame shows picture columns 120.. and rows 16.. at client (0, 84), 313 square.
constexpr int kFrameX = 0, kFrameY = 84, kFrameSize = 313, kPictureX = 120, kPictureY = 16;
constexpr int kWaitMs = 15000;
// The panel: full width at the bottom, task buttons of fixed width, each state a solid colour of
// its own and the text fully transparent, so a row of pixels tells how many buttons there are.
constexpr int kPanelHeight = 30, kTaskWidth = 100;
constexpr uint32_t kPanelColour = 0x102030;
constexpr uint32_t kTaskColours[3] = {0x20C040, 0xC04020, 0x4020C0};  // normal, active, iconified

Display* dpy;    // where the program runs
Display* input;  // where the user's keys and clicks go in
int failures = 0;

void Fail(const std::string& what) {
  std::printf("FAIL: %s\n", what.c_str());
  ++failures;
}
void Note(const std::string& what) { std::printf("  %s\n", what.c_str()); }

Atom Intern(const char* name) { return XInternAtom(dpy, name, False); }

std::string TextProperty(Window w, Atom property) { return ::TextProperty(dpy, w, property); }
std::vector<unsigned long> ListProperty(Window w, Atom property) { return ::ListProperty(dpy, w, property); }

bool Has(const std::vector<unsigned long>& list, Atom atom) {
  for (unsigned long a : list)
    if (a == atom) return true;
  return false;
}

std::string Title(Window w) {
  std::string utf8 = TextProperty(w, Intern("_NET_WM_NAME"));
  return utf8.empty() ? TextProperty(w, XA_WM_NAME) : utf8;
}

std::string ClassOf(Window w) {
  XClassHint hint{};
  std::string cls;
  if (XGetClassHint(dpy, w, &hint)) {
    if (hint.res_class) cls = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  return cls;
}

bool Viewable(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
}

// The program's top-level client windows, below the root or inside manager frames.
void CollectClients(Window w, int depth, std::vector<Window>& out) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) {
    if (ClassOf(children[i]) == kAppTitle) out.push_back(children[i]);
    else if (depth < 3) CollectClients(children[i], depth + 1, out);
  }
  if (children) XFree(children);
}

std::vector<Window> Clients() {
  std::vector<Window> out;
  CollectClients(DefaultRootWindow(dpy), 0, out);
  return out;
}

Window FindViewable(const std::string& title, bool transient = false) {
  for (Window w : Clients()) {
    Window owner = 0;
    bool isTransient = XGetTransientForHint(dpy, w, &owner);
    if (Title(w) == title && Viewable(w) && isTransient == transient) return w;
  }
  return 0;
}

Window TopLevel(Window w) { return ::TopLevel(dpy, w); }

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  std::string Text() const {
    return std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
  }
};

Rect OuterRect(Window w) {
  Window root;
  Rect r;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(dpy, TopLevel(w), &root, &r.x, &r.y, &width, &height, &border, &depth);
  r.w = int(width + 2 * border);
  r.h = int(height + 2 * border);
  return r;
}

Rect ClientRect(Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(dpy, w, &a);
  Rect r;
  Window child;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &r.x, &r.y, &child);
  r.w = a.width;
  r.h = a.height;
  return r;
}

// The frame as the user sees it: the client with the extents the manager reports. Some managers
// wrap it in a larger window with invisible borders, so the frame window's geometry is not it.
Rect VisibleFrame(Window w) {
  std::vector<unsigned long> extents = ListProperty(w, Intern("_NET_FRAME_EXTENTS"));
  if (extents.size() != 4) return OuterRect(w);
  Rect c = ClientRect(w);
  int left = int(extents[0]), right = int(extents[1]), top = int(extents[2]), bottom = int(extents[3]);
  return {c.x - left, c.y - top, c.w + left + right, c.h + top + bottom};
}

int ScreenW() { return DisplayWidth(dpy, DefaultScreen(dpy)); }
int ScreenH() { return DisplayHeight(dpy, DefaultScreen(dpy)); }

// ---- the program as a child process

pid_t program = -1;
int exitStatus = -1;

bool Running() {
  if (program <= 0) return false;
  int status;
  if (waitpid(program, &status, WNOHANG) == program) {
    exitStatus = status;
    program = -1;
    return false;
  }
  return true;
}

// Polls `done` until it holds or `ms` have passed; the program ending early stops the wait.
bool WaitFor(const std::function<bool()>& done, int ms = kWaitMs, bool needProgram = true) {
  int64_t end = NowMs() + ms;
  for (;;) {
    XSync(dpy, False);
    if (done()) return true;
    if ((needProgram && !Running()) || NowMs() >= end) return false;
    poll(nullptr, 0, 50);
  }
}

// ---- input, sent where the user's devices are

void Key(KeySym keysym) {
  KeyCode code = XKeysymToKeycode(input, keysym);
  XTestFakeKeyEvent(input, code, True, CurrentTime);
  XTestFakeKeyEvent(input, code, False, CurrentTime);
  XSync(input, False);
}

// A nested compositor moves its pointer by the outer pointer's motion: come from a known place
// in small steps, so the inner pointer ends where the outer one does.
void MoveTo(int x, int y) {
  XTestFakeMotionEvent(input, -1, 0, 0, CurrentTime);
  XSync(input, False);
  poll(nullptr, 0, 30);
  for (int i = 1; i <= 10; ++i) {
    XTestFakeMotionEvent(input, -1, x * i / 10, y * i / 10, CurrentTime);
    XSync(input, False);
    poll(nullptr, 0, 15);
  }
}

// A press and release where the pointer is.
void PressButton(unsigned button = 1) {
  XTestFakeButtonEvent(input, button, True, CurrentTime);
  XTestFakeButtonEvent(input, button, False, CurrentTime);
  XSync(input, False);
}

void Click(int x, int y, unsigned button = 1) {
  MoveTo(x, y);
  PressButton(button);
}

// The top-level windows over a point, the topmost first, each with the title of the client it
// frames: where a click there goes, for a report.
std::string StackAt(int x, int y) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return "?";
  std::string out;
  for (unsigned i = count; i-- > 0;) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
    if (x < a.x || y < a.y || x >= a.x + a.width + 2 * a.border_width || y >= a.y + a.height + 2 * a.border_width)
      continue;
    std::vector<Window> inside;
    CollectClients(children[i], 1, inside);
    char text[200];
    std::snprintf(text, sizeof text, "%s0x%lx %dx%d+%d+%d%s \"%s\"", out.empty() ? "" : ", ", children[i], a.width,
                  a.height, a.x, a.y, a.override_redirect ? " override-redirect" : "",
                  Title(inside.empty() ? children[i] : inside[0]).c_str());
    out += text;
  }
  if (children) XFree(children);
  return out;
}

// Whether another client holds the pointer, for a report; a grab of ours is let go at once.
std::string PointerGrab() {
  int status = XGrabPointer(input, DefaultRootWindow(input), False, 0, GrabModeAsync, GrabModeAsync, None, None,
                            CurrentTime);
  if (status == GrabSuccess) XUngrabPointer(input, CurrentTime);
  XSync(input, False);
  switch (status) {
    case GrabSuccess: return "the pointer is free";
    case AlreadyGrabbed: return "another client holds the pointer";
    case GrabFrozen: return "the pointer is frozen by another client's grab";
    default: return "pointer grab status " + std::to_string(status);
  }
}

// Keys go to `w`: it has the X input focus, and the manager, where it names its active window,
// names this one (under XWayland the compositor's choice decides where keys arrive).
bool Focused(Window w) {
  Window focus = 0;
  int revert;
  XGetInputFocus(dpy, &focus, &revert);
  if (focus != w) return false;
  std::vector<unsigned long> active = ListProperty(DefaultRootWindow(dpy), Intern("_NET_ACTIVE_WINDOW"));
  return active.empty() || active[0] == w || active[0] == 0;
}

// Who has the keyboard instead, for a report: the focus window and the manager's active window.
std::string FocusOwner() {
  Window focus = 0;
  int revert;
  XGetInputFocus(dpy, &focus, &revert);
  std::vector<unsigned long> active = ListProperty(DefaultRootWindow(dpy), Intern("_NET_ACTIVE_WINDOW"));
  Window a = active.empty() ? 0 : Window(active[0]);
  char text[200];
  std::snprintf(text, sizeof text, "focus 0x%lx \"%s\" (%s), active 0x%lx \"%s\"", focus, Title(focus).c_str(),
                ClassOf(focus).c_str(), a, Title(a).c_str());
  return text;
}

// ---- what a task bar lists

// Clients of class "Vindara" a task bar shows: from the manager's client list where it keeps
// one, else the viewable top-level windows.
std::vector<Window> TaskbarEntries() {
  Window root = DefaultRootWindow(dpy);
  std::vector<Window> candidates;
  std::vector<unsigned long> list = ListProperty(root, Intern("_NET_CLIENT_LIST"));
  if (!list.empty()) {
    for (unsigned long w : list)
      if (ClassOf(Window(w)) == kAppTitle) candidates.push_back(Window(w));
  } else {
    for (Window w : Clients())
      if (Viewable(w)) candidates.push_back(w);
  }
  std::vector<Window> entries;
  Atom skip = Intern("_NET_WM_STATE_SKIP_TASKBAR");
  for (Window w : candidates)
    if (!Has(ListProperty(w, Intern("_NET_WM_STATE")), skip)) entries.push_back(w);
  return entries;
}

std::string Names(const std::vector<Window>& windows) {
  std::string text;
  for (Window w : windows) text += (text.empty() ? "\"" : ", \"") + Title(w) + "\"";
  return text.empty() ? "none" : text;
}

// Exactly one entry, named "Vindara" where the application window carries it.
void CheckTaskbar(const std::string& stage, bool leaderEntry, const std::string& formTitle) {
  std::string want = leaderEntry ? kAppTitle : formTitle;
  auto right = [&] {
    std::vector<Window> e = TaskbarEntries();
    return e.size() == 1 && Title(e[0]) == want;
  };
  if (WaitFor(right, 5000)) {
    Note(stage + ": one task-bar entry \"" + want + "\"");
    return;
  }
  Fail(stage + ": task-bar entries " + Names(TaskbarEntries()) + ", wanted only \"" + want + "\"");
}

// ---- the panel as the user sees it

bool WritePanelConfig(const char* path) {
  FILE* file = std::fopen(path, "w");
  if (!file) return false;
  auto background = [&](uint32_t colour) {
    std::fprintf(file, "rounded = 0\nborder_width = 0\nbackground_color = #%06X 100\nborder_color = #000000 0\n\n",
                 unsigned(colour));
  };
  background(kPanelColour);  // 1
  for (uint32_t colour : kTaskColours) background(colour);  // 2, 3, 4
  std::fprintf(file,
               "panel_items = T\npanel_position = bottom center horizontal\npanel_size = 100%% %d\n"
               "panel_margin = 0 0\npanel_padding = 0 0 0\npanel_background_id = 1\npanel_layer = top\n"
               "strut_policy = follow_size\nautohide = 0\nwm_menu = 0\nmouse_effects = 0\n\n"
               "taskbar_mode = single_desktop\ntaskbar_padding = 4 4 8\ntaskbar_background_id = 1\n"
               "taskbar_active_background_id = 1\ntaskbar_name = 0\n\n"
               // tint2 draws the text when asked for neither text nor icon; it is drawn unseen.
               "task_icon = 0\ntask_text = 1\ntask_tooltip = 0\ntask_thumbnail = 0\n"
               "task_maximum_size = %d %d\ntask_padding = 0 0 0\nurgent_nb_of_blink = 0\n"
               "task_background_id = 2\ntask_active_background_id = 3\ntask_iconified_background_id = 4\n"
               "task_urgent_background_id = 2\n",
               kPanelHeight, kTaskWidth, kPanelHeight);
  for (const char* state : {"", "active_", "iconified_", "urgent_"})
    std::fprintf(file, "task_%sfont_color = #000000 0\n", state);
  // As on other desktops: a click shows or minimises the program, the middle button closes it.
  std::fprintf(file, "\nmouse_left = toggle_iconify\nmouse_middle = close\nmouse_right = none\n"
                     "mouse_scroll_up = none\nmouse_scroll_down = none\n");
  return std::fclose(file) == 0;
}

struct PanelView {
  bool shown = false;         // the panel's own colour fills much of the row: nothing covers it
  std::vector<int> buttons;   // the middle of each task button
};

// One row of pixels through the middle of the panel.
PanelView ReadPanel() {
  PanelView view;
  int y = ScreenH() - kPanelHeight / 2;
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), 0, y, unsigned(ScreenW()), 1, AllPlanes, ZPixmap);
  if (!image) return view;
  int panel = 0, run = 0;
  for (int x = 0; x <= ScreenW(); ++x) {
    uint32_t pixel = x < ScreenW() ? uint32_t(XGetPixel(image, x, 0)) & 0xFFFFFF : 0;
    if (pixel == kPanelColour) ++panel;
    bool task = std::find(std::begin(kTaskColours), std::end(kTaskColours), pixel) != std::end(kTaskColours);
    if (task) {
      ++run;
    } else {
      if (run >= kTaskWidth / 2) view.buttons.push_back(x - run / 2);
      run = 0;
    }
  }
  XDestroyImage(image);
  view.shown = panel >= ScreenW() / 2;
  return view;
}

// The panel shows `want` task buttons. Where a full-screen window may cover it, a covered panel
// is reported, not failed.
void CheckPanel(const std::string& stage, size_t want, bool mayBeCovered = false) {
  PanelView view;
  auto settled = [&] {
    view = ReadPanel();
    return view.shown ? view.buttons.size() == want : mayBeCovered;
  };
  bool ok = WaitFor(settled, 5000, false);
  if (!view.shown && mayBeCovered) Note(stage + ": the panel is covered");
  else if (ok) Note(stage + ": the panel shows " + std::to_string(want) + " task button" + (want == 1 ? "" : "s"));
  else if (!view.shown) Fail(stage + ": the panel is not to be seen");
  else Fail(stage + ": the panel shows " + std::to_string(view.buttons.size()) + " task buttons, wanted " +
            std::to_string(want));
}

// ---- the stages

bool CoversScreen(Window w) {
  Rect c = ClientRect(w);
  return c.x == 0 && c.y == 0 && c.w == ScreenW() && c.h == ScreenH();
}

// Stacked above `below`: later among the root's children, frames included.
bool InFrontOf(Window top, Window below) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return false;
  int a = -1, b = -1;
  Window ta = TopLevel(top), tb = TopLevel(below);
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == ta) a = int(i);
    if (children[i] == tb) b = int(i);
  }
  if (children) XFree(children);
  return a > b && b >= 0;
}

Window AwaitNotice(const std::string& which) {
  Window notice = 0;
  if (!WaitFor([&] { return (notice = FindViewable(kAppTitle, true)) != 0; })) {
    Fail("no " + which + " appeared");
    return 0;
  }
  // Centred: the frame's middle is the screen's, to the pixel that odd sizes leave over.
  auto centred = [&] {
    Rect r = VisibleFrame(notice);
    return std::abs(2 * r.x + r.w - ScreenW()) <= 1 && std::abs(2 * r.y + r.h - ScreenH()) <= 1;
  };
  if (WaitFor(centred, 3000)) Note(which + " centred at " + VisibleFrame(notice).Text());
  else Fail(which + " not centred: frame " + VisibleFrame(notice).Text());
  return notice;
}

// Presses `keysym` until `done` holds, as a user presses a key again that seemed to get lost; a
// window that stays deaf fails all three presses.
bool PressUntil(KeySym keysym, const std::function<bool()>& done, const std::string& what) {
  for (int press = 1; press <= 3; ++press) {
    Key(keysym);
    if (WaitFor(done, 5000, false)) {
      if (press > 1) Note(what + " took " + std::to_string(press) + " presses");
      return true;
    }
  }
  return false;
}

// Return in the notice once it has the keyboard focus; it must go away.
void DismissWithReturn(Window notice, const std::string& which) {
  // After a click on the window behind it, a manager may keep that one active; the box must take
  // the key all the same.
  if (!WaitFor([&] { return Focused(notice); }, 5000)) Note(which + ": the manager keeps another window active");
  if (!PressUntil(XK_Return, [&] { return !Viewable(notice); }, "Return on the " + which))
    Fail("Return did not dismiss the " + which);
}

// The revealed picture against libjpeg's own decode of the same file, pixel for pixel.
int PictureDifferences(Window progress, const Pixels& picture) {
  XImage* image = XGetImage(dpy, progress, kFrameX, kFrameY, kFrameSize, kFrameSize, AllPlanes, ZPixmap);
  if (!image) return kFrameSize * kFrameSize;
  int differ = 0;
  for (int y = 0; y < kFrameSize; ++y)
    for (int x = 0; x < kFrameSize; ++x) {
      uint32_t got = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
      if (got != picture.At(x + kPictureX, y + kPictureY)) ++differ;
    }
  XDestroyImage(image);
  return differ;
}

// The innermost window under the pointer and the top-level window holding it, for a report.
std::string UnderPointer() {
  Window root, child = DefaultRootWindow(dpy), last = 0;
  int rx, ry, wx, wy;
  unsigned mask;
  while (child && XQueryPointer(dpy, child, &root, &child, &rx, &ry, &wx, &wy, &mask)) last = child ? child : last;
  char text[160];
  std::snprintf(text, sizeof text, "0x%lx \"%s\" in 0x%lx at %d,%d", last, Title(last).c_str(), TopLevel(last), rx, ry);
  return text;
}

bool PointerHidden() {
  XFixesCursorImage* cursor = XFixesGetCursorImage(dpy);
  if (!cursor) return false;
  bool blank = true;
  for (int i = 0; i < cursor->width * cursor->height; ++i)
    if ((cursor->pixels[i] >> 24) & 0xFF) blank = false;
  XFree(cursor);
  return blank;
}

// The client area of `w` as its own contents (read from the window, where the program runs) and
// as the user sees it (read from the screen where the user looks: the outer server's under a
// nested compositor, whose output lies at the outer screen's origin). Empty when either cannot be
// read, as when part of the window is off the screen.
struct OwnAndSeen {
  std::vector<uint32_t> own, seen;
};
OwnAndSeen ReadOwnAndSeen(Window w) {
  Rect r = ClientRect(w);
  OwnAndSeen out;
  int screenW = DisplayWidth(input, DefaultScreen(input)), screenH = DisplayHeight(input, DefaultScreen(input));
  if (r.w <= 0 || r.h <= 0 || r.x < 0 || r.y < 0 || r.x + r.w > screenW || r.y + r.h > screenH) return out;
  auto read = [&](Display* d, Window from, int x, int y, std::vector<uint32_t>& to) {
    XImage* image = XGetImage(d, from, x, y, unsigned(r.w), unsigned(r.h), AllPlanes, ZPixmap);
    if (!image) return false;
    to.resize(size_t(r.w) * size_t(r.h));
    for (int py = 0; py < r.h; ++py)
      for (int px = 0; px < r.w; ++px) to[size_t(py) * r.w + px] = uint32_t(XGetPixel(image, px, py)) & 0xFFFFFF;
    XDestroyImage(image);
    return true;
  };
  if (!read(dpy, w, 0, 0, out.own) || !read(input, DefaultRootWindow(input), r.x, r.y, out.seen)) return {};
  return out;
}

// Whether the user sees the window's own painted pixels where it lies: painted, as text and
// controls make many pixels differ from the window's most common colour, which one flat colour
// (a window not painted yet) does not; and on the screen, all but a pointer's worth of them,
// which an empty desktop or a window still on its way through a compositor is not. Says why not.
bool OwnPixelsOnScreen(Window w, std::string& why) {
  OwnAndSeen p = ReadOwnAndSeen(w);
  if (p.own.empty()) {
    why = "its client area " + ClientRect(w).Text() + " cannot be read from the window and the screen";
    return false;
  }
  std::vector<uint32_t> sorted = p.own;
  std::sort(sorted.begin(), sorted.end());
  size_t mostCommon = 0;
  for (size_t i = 0, j; i < sorted.size(); i = j) {
    for (j = i; j < sorted.size() && sorted[j] == sorted[i]; ++j) {
    }
    mostCommon = std::max(mostCommon, j - i);
  }
  size_t painted = p.own.size() - mostCommon;
  size_t differ = 0;
  for (size_t i = 0; i < p.own.size(); ++i)
    if (p.own[i] != p.seen[i]) ++differ;
  why = std::to_string(painted) + " pixels apart from its background, " + std::to_string(differ) + " of " +
        std::to_string(p.own.size()) + " differ on the screen";
  return painted >= p.own.size() / 100 && differ <= p.own.size() / 50;
}

// The screen where the user looks: the outer server's under a nested compositor.
void Shot(const std::string& dir, const char* name) {
  if (dir.empty()) return;
  Window root = DefaultRootWindow(input);
  int width = DisplayWidth(input, DefaultScreen(input)), height = DisplayHeight(input, DefaultScreen(input));
  XImage* image = XGetImage(input, root, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return Fail(std::string("cannot read the screen for ") + name);
  std::vector<uint32_t> pixels(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  std::string path = dir + "/" + name;
  if (bench::WritePng(path, width, height, pixels)) Note("screen written to " + path);
  else Fail("cannot write " + path);
}

struct Options {
  bool freePosition = false, leaderEntry = false, minimize = false, close = false;
  bool panel = false, panelActions = false;
  std::string shots;
  std::string inputDisplay, program, picture;
};

// The program has ended with 0 and left nothing in the task bar.
void CheckEnd(const std::string& how, const Options& o) {
  if (!WaitFor([] { return !Running(); }, 5000, false)) return Fail(how + " did not end the program");
  if (!(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0)) return Fail("the program did not exit with 0");
  Note(how + ": exit 0");
  if (!WaitFor([] { return TaskbarEntries().empty(); }, 5000, false))
    Fail("task-bar entries left after the end: " + Names(TaskbarEntries()));
  if (o.panel) CheckPanel("after the end", 0);
}

Window AwaitCapture(const Options& o) {
  Window capture = 0;
  if (!WaitFor([&] { return (capture = FindViewable(kCaptureTitle)) != 0; })) {
    Fail("no capture window appeared");
    return 0;
  }
  if (!WaitFor([&] { return CoversScreen(capture); }, 5000))
    Fail("capture window " + ClientRect(capture).Text() + " does not cover the screen");
  CheckTaskbar("capture", o.leaderEntry, kCaptureTitle);
  if (o.panel) CheckPanel("capture", 1, true);
  // The pointer sits somewhere on the full-screen capture window.
  MoveTo(ScreenW() / 3, ScreenH() / 3);
  if (WaitFor(PointerHidden, 5000)) Note("no pointer over the capture window");
  else Fail("the pointer shows over the capture window; under it: " + UnderPointer());
  return capture;
}

// From Return on the sit-still notice to Return on the completion notice; the capture window,
// or 0 where the sequence broke off.
Window ThroughCapture(const Options& o, Window notice) {
  DismissWithReturn(notice, "sit-still notice");
  Window capture = AwaitCapture(o);
  if (!capture) return 0;
  Window done = AwaitNotice("completion notice");
  if (!done) return 0;
  DismissWithReturn(done, "completion notice");
  return capture;
}

// No entry while no window of the program shows, and none turning up a moment later; nor a
// window of ours left on the screen (a withdrawn application window kept in a frame).
void CheckNoEntry(const std::string& stage, const Options& o) {
  std::string seen;
  auto none = [&] {
    std::vector<Window> shown;
    for (Window w : Clients())
      if (Viewable(w)) shown.push_back(w);
    std::vector<Window> entries = TaskbarEntries();
    seen = "task-bar entries " + Names(entries) + ", windows on the screen " + Names(shown);
    bool panelEmpty = true;
    if (o.panel) {
      PanelView view = ReadPanel();
      seen += view.shown ? ", " + std::to_string(view.buttons.size()) + " task buttons" : ", no panel";
      panelEmpty = view.shown && view.buttons.empty();
    }
    return entries.empty() && shown.empty() && panelEmpty;
  };
  if (!WaitFor(none, 5000)) return Fail(stage + ": " + seen + "; wanted none");
  if (WaitFor([&] { return !none(); }, 1500)) return Fail(stage + ": an entry came back: " + seen);
  Note(stage + ": no task-bar entry" + (o.panel ? ", no task button" : ""));
}

// What a pager or task bar sends for its Close, and what managers do on their close key.
void RequestClose(Window w) {
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = w;
  message.xclient.message_type = Intern("_NET_CLOSE_WINDOW");
  message.xclient.format = 32;
  message.xclient.data.l[0] = CurrentTime;
  message.xclient.data.l[1] = 2;  // source indication: a pager or task bar
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
  XFlush(dpy);
}

// Closed, the progress window hides and the program runs on with nothing on the screen; its
// timers bring the notices and the capture window all the same, each with the entry back.
void CloseProgressAndFollow(const Options& o, Window progress) {
  RequestClose(progress);
  if (!WaitFor([&] { return !Viewable(progress); }, 5000))
    return Fail("a close request did not hide the progress window");
  Note("progress window closed");
  CheckNoEntry("progress window closed", o);
  if (!Running()) return Fail("a close request on the progress window ended the program");

  Window notice = AwaitNotice("sit-still notice");
  if (!notice) return;
  CheckTaskbar("sit-still notice", o.leaderEntry, kAppTitle);
  if (o.panel) CheckPanel("sit-still notice", 1);
  Window capture = ThroughCapture(o, notice);
  if (!capture) return;
  if (!WaitFor([&] { return !Viewable(capture); })) return Fail("the capture window did not close");
  if (Viewable(progress)) Fail("the closed progress window came back");
  CheckNoEntry("capture window closed", o);
  // With no window left, logging off is the user's way out.
  kill(program, SIGTERM);
  CheckEnd("SIGTERM", o);
}

// A click on the panel's one task button. A panel just uncovered may not have drawn itself yet.
bool ClickTaskButton(unsigned button, const std::string& what) {
  PanelView view;
  if (!WaitFor([&] { return (view = ReadPanel()).buttons.size() == 1; }, 5000)) {
    Fail(what + ": the panel shows " + std::to_string(view.buttons.size()) + " task buttons, wanted one to click");
    return false;
  }
  Click(view.buttons[0], ScreenH() - kPanelHeight / 2, button);
  return true;
}

// A click on the entry of the program in front minimises it; another brings it back.
bool MinimiseAndRestoreFromPanel(Window w, const std::string& stage) {
  Rect before = OuterRect(w);
  if (!ClickTaskButton(1, stage)) return false;
  if (!WaitFor([&] { return !Viewable(w); }, 5000)) {
    Fail(stage + ": a click on the task button did not minimise the program");
    return false;
  }
  CheckPanel(stage + " minimised", 1);
  if (!ClickTaskButton(1, stage)) return false;
  // Back as it was, and in front: the manager may still be drawing the way back from the panel
  // while the window is already mapped, its frame elsewhere.
  auto back = [&] {
    Rect r = OuterRect(w);
    return Viewable(w) && r.x == before.x && r.y == before.y && r.w == before.w && r.h == before.h && Focused(w);
  };
  if (!WaitFor(back, 5000)) {
    Fail(stage + ": a second click on the task button did not bring the program back; frame " + OuterRect(w).Text());
    return false;
  }
  Note(stage + ": minimised and restored from the panel");
  return true;
}

// The full-screen progress window covers the panel: minimised from the window (as the manager's
// key would), the program comes back from the panel, and the panel's Close ends it.
void PanelActionsOnProgress(const Options& o, Window progress) {
  auto iconify = [&] {
    // As a user would: once the window has come up and taken the keyboard. Sooner, the program's
    // own activation of the window it has just shown may reach the manager after the iconify.
    if (!WaitFor([&] { return Focused(progress); }, 5000)) {
      Fail("the progress window did not get the focus; " + FocusOwner());
      return false;
    }
    XIconifyWindow(dpy, progress, DefaultScreen(dpy));
    if (WaitFor([&] { return !Viewable(progress); }, 5000)) return true;
    Fail("the manager did not iconify the progress window");
    return false;
  };
  if (!iconify()) return;
  CheckPanel("progress window minimised", 1);
  if (!ClickTaskButton(1, "progress window minimised")) return;
  if (!WaitFor([&] { return Viewable(progress) && CoversScreen(progress); }, 5000))
    return Fail("a click on the task button did not bring the progress window back");
  Note("progress window restored from the panel");
  if (!iconify() || !ClickTaskButton(2, "progress window minimised")) return;
  CheckEnd("the task button's Close", o);
}

void Sequence(const Options& o) {
  Pixels picture = DecodeReferenceJpeg(o.picture);
  if (picture.width < kPictureX + kFrameSize || picture.height < kPictureY + kFrameSize)
    return Fail("cannot decode " + o.picture);

  // Intro: placed at its stored corner where the manager honours a program's position.
  Window intro = 0;
  if (!WaitFor([&] { return (intro = FindViewable(kIntroTitle)) != 0; })) return Fail("no intro window appeared");
  // A nested compositor maps the frame at the origin and moves it to its place a moment later.
  WaitFor([&] { Rect r = OuterRect(intro); return r.x != 0 || r.y != 0; }, 3000);
  Rect frame = VisibleFrame(intro);
  if (frame.x == kIntroLeft && frame.y == kIntroTop) Note("intro at its place: frame " + frame.Text());
  else if (o.freePosition) Note("intro placed by the manager: frame " + frame.Text());
  else Fail("intro frame " + frame.Text() + ", wanted its corner at 192,114");
  std::vector<unsigned long> actions = ListProperty(intro, Intern("_NET_WM_ALLOWED_ACTIONS"));
  std::string offered;
  for (const char* a : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE", "_NET_WM_ACTION_RESIZE"})
    if (Has(actions, Intern(a))) offered += std::string(offered.empty() ? "" : ", ") + (a + 15);
  Note("intro frame actions beyond move and close: " + (actions.empty() ? "not reported" : offered.empty() ? "none" : offered));
  CheckTaskbar("intro", o.leaderEntry, kIntroTitle);
  if (o.panel) CheckPanel("intro", 1);

  if (!WaitFor([&] { return Focused(intro); }, 5000)) Fail("the intro window did not get the keyboard focus; " + FocusOwner());
  // A picture of the intro must show it: a nested compositor puts the window on its screen a
  // while after the window is mapped and focused.
  std::string seen;
  if (WaitFor([&] { return OwnPixelsOnScreen(intro, seen); }, 5000)) {
    Note("intro window's own pixels on the screen: " + seen);
    Shot(o.shots, "intro.png");
  } else {
    Fail("the intro window's own pixels are not on the screen: " + seen + "; no picture taken");
  }
  if (o.panelActions && !MinimiseAndRestoreFromPanel(intro, "intro")) return;
  Rect client = ClientRect(intro);
  MoveTo(client.x + kStartX, client.y + kStartY);
  std::string clicked =
      "over the start button " + StackAt(client.x + kStartX, client.y + kStartY) + "; " + FocusOwner();
  PressButton();
  Window progress = 0;
  if (!WaitFor([&] { return (progress = FindViewable(kProgressTitle)) != 0; })) {
    Shot(o.shots, "no-progress.png");
    std::string state = "intro " + std::string(Viewable(intro) ? "viewable" : "not viewable") + ", frame " +
                        OuterRect(intro).Text() + ", " + FocusOwner() + "; over the start button " +
                        StackAt(client.x + kStartX, client.y + kStartY) + "; " + PointerGrab();
    // Whether the click was lost or the program stopped answering.
    Click(client.x + kStartX, client.y + kStartY);
    bool second = WaitFor([&] { return FindViewable(kProgressTitle) != 0; }, 3000);
    return Fail("the start button did not bring up the progress window; at the click: " + clicked + "; now: " +
                state + "; a second click " + (second ? "did" : "did not either"));
  }
  int64_t shown = NowMs();
  if (!WaitFor([&] { return CoversScreen(progress); }, 5000))
    Fail("progress window " + ClientRect(progress).Text() + " does not cover the screen");
  CheckTaskbar("progress", o.leaderEntry, kProgressTitle);
  if (o.panel) CheckPanel("progress", 1, true);
  if (o.panelActions) return PanelActionsOnProgress(o, progress);
  if (o.close) return CloseProgressAndFollow(o, progress);

  if (o.minimize) {
    WaitFor([&] { return NowMs() >= shown + 5000; }, 6000);
    XIconifyWindow(dpy, progress, DefaultScreen(dpy));
    auto iconic = [&] {
      std::vector<unsigned long> state = ListProperty(progress, Intern("WM_STATE"));
      return !state.empty() && state[0] == IconicState;
    };
    if (WaitFor(iconic, 2500)) Note("progress window iconified at 5 s");
    else Fail("the manager did not iconify the progress window");
  }

  Window notice = AwaitNotice("sit-still notice");
  if (!notice) return;
  if (!WaitFor([&] { return InFrontOf(notice, progress); }, 3000)) Fail("the sit-still notice is not in front");
  if (o.panel) CheckPanel("sit-still notice", 1, true);
  Shot(o.shots, "notice.png");
  if (o.minimize) {
    WaitFor([&] { return NowMs() >= shown + 8500; }, 9000);
  } else {
    // A click on the quit button behind the notice must do nothing: the progress window is disabled.
    Click(kQuitX, kQuitY);
    if (WaitFor([&] { return !Viewable(notice) || !Running(); }, 1500, false))
      return Fail("a click on the quit button went through the open notice");
    Note("quit button behind the notice: disabled");
  }
  Window capture = ThroughCapture(o, notice);
  if (!capture) return;

  if (!WaitFor([&] { return !Viewable(capture) && Viewable(progress); })) return Fail("the capture window did not close");
  int differ = 0;
  if (WaitFor([&] { return (differ = PictureDifferences(progress, picture)) == 0; }, 5000))
    Note("revealed picture equals libjpeg's decode");
  else Fail("revealed picture: " + std::to_string(differ) + " of 313x313 pixels differ from libjpeg's decode");
  CheckTaskbar("reveal", o.leaderEntry, kProgressTitle);
  if (o.panel) CheckPanel("reveal", 1, true);

  if (o.minimize) {
    Click(kQuitX, kQuitY);
  } else {
    if (!WaitFor([&] { return Focused(progress); }, 5000)) Fail("the progress window did not get the focus back; " + FocusOwner());
    // Its quit button has the focus.
    if (!PressUntil(XK_Return, [] { return !Running(); }, "Return on the quit button"))
      return Fail("Return did not press the quit button");
  }
  CheckEnd("the quit button", o);
}

int Run(const Options& o) {
  input = o.inputDisplay.empty() ? dpy : XOpenDisplay(o.inputDisplay.c_str());
  if (!input) {
    std::printf("FAIL: cannot open input display %s\n", o.inputDisplay.c_str());
    return 1;
  }
  int ev, err, major, minor;
  if (!XTestQueryExtension(input, &ev, &err, &major, &minor)) {
    std::printf("FAIL: no XTEST on the input display\n");
    return 1;
  }
  std::vector<char*> argv = {const_cast<char*>(o.program.c_str()), nullptr};
  if (posix_spawn(&program, o.program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    std::printf("FAIL: cannot start %s\n", o.program.c_str());
    return 1;
  }
  Sequence(o);
  if (Running()) {
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
  }
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 3 && std::strcmp(argv[1], "--panel-config") == 0) return WritePanelConfig(argv[2]) ? 0 : 1;
  dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::printf("FAIL: cannot open display\n");
    return 1;
  }
  // Windows come and go while they are read; a stale id is no reason to stop.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (argc == 2 && std::strcmp(argv[1], "--wait-wm") == 0) return WaitForWindowManager(dpy) ? 0 : 1;
  Options o;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--input-display" && i + 1 < argc) o.inputDisplay = argv[++i];
    else if (a == "--free-position") o.freePosition = true;
    else if (a == "--leader-entry") o.leaderEntry = true;
    else if (a == "--minimize") o.minimize = true;
    else if (a == "--close") o.close = true;
    else if (a == "--panel") o.panel = true;
    else if (a == "--panel-actions") o.panelActions = true;
    else if (a == "--shots" && i + 1 < argc) o.shots = argv[++i];
    else rest.push_back(a);
  }
  if (rest.size() != 2) {
    std::fprintf(stderr, "usage: %s --wait-wm | [options] PROGRAM PICTURE.jpg\n", argv[0]);
    return 2;
  }
  o.program = rest[0];
  o.picture = rest[1];
  return Run(o);
}
