// The real program's whole sequence on a private Xvfb, with the server's MIT-SHM or without it,
// driven as a user would (a click on the start button, Return on each notice, the quit button) and
// checked from outside: what the windows show, and how much shared memory the program holds.
//   vindara-x11-sequence shm|noshm PROGRAM
// The program's timers run on the wall clock, so every wait here is for a condition, polled, with
// a generous deadline.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "xserver.h"

extern char** environ;

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
// Layout from windows/unit1.dfm and unit2.dfm at 96 ppi, without a window manager.
constexpr int kStartButtonX = 168, kStartButtonY = 276;
constexpr int kQuitButtonX = 68, kQuitButtonY = 420;
constexpr int kMarkerX = 176, kMarkerWidth = 21, kMarkerHeight = 13, kMarkerPitch = 16;
constexpr int kPictureY = 84, kPictureSize = 313;
// The sit-still notice comes 8 s after the start, the completion notice 5 s after that.
constexpr int64_t kStageTimeoutMs = 20000;

Display* dpy;
pid_t pid = -1;

std::string Title(Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 256, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success && data && format == 8)
    text.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return text;
}

// A viewable top-level window with that title (there is no window manager to reparent it).
Window Viewable(const std::string& title) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && Title(children[i]) == title)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

bool Exited(int* status = nullptr) {
  int s = 0;
  if (pid > 0 && waitpid(pid, &s, WNOHANG) == pid) {
    pid = -1;
    if (status) *status = s;
    return true;
  }
  return pid <= 0;
}

// Polls `done` every 20 ms until it holds; false once `timeoutMs` have passed or the program ended.
bool Await(const std::function<bool()>& done, int64_t timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  for (;;) {
    if (done()) return true;
    if (NowMs() >= end || Exited()) return false;
    usleep(20000);
  }
}

Window AwaitWindow(const std::string& title, Window other = 0) {
  Window w = 0;
  Await([&] { return (w = Viewable(title)) != 0 && w != other; }, kStageTimeoutMs);
  return w != other ? w : 0;
}

// 0x00RRGGBB pixels of a rectangle of `w`; empty when the window is gone.
std::vector<uint32_t> Pixels(Window w, int x, int y, int width, int height) {
  std::vector<uint32_t> out;
  XImage* image = XGetImage(dpy, w, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return out;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) out.push_back(uint32_t(XGetPixel(image, i, j) & 0xFFFFFF));
  XDestroyImage(image);
  return out;
}

int CountRed(const std::vector<uint32_t>& pixels) {
  int n = 0;
  for (uint32_t p : pixels) n += (p >> 16) > 0xC0 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
  return n;
}

// How many of the four markers, from the top, show their red.
int MarkersShown(Window progress) {
  int shown = 0;
  while (shown < 4 && CountRed(Pixels(progress, kMarkerX, shown * kMarkerPitch, kMarkerWidth, kMarkerHeight)) >= 5)
    ++shown;
  return shown;
}

void Click(Window w, int x, int y) {
  for (int type : {ButtonPress, ButtonRelease}) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.window = w;
    e.xbutton.root = DefaultRootWindow(dpy);
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = Button1;
    e.xbutton.same_screen = True;
    XSendEvent(dpy, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
  }
  XFlush(dpy);
}

void PressReturn(Window w) {
  XEvent e{};
  e.xkey.type = KeyPress;
  e.xkey.window = w;
  e.xkey.root = DefaultRootWindow(dpy);
  e.xkey.keycode = XKeysymToKeycode(dpy, XK_Return);
  e.xkey.same_screen = True;
  XSendEvent(dpy, w, False, KeyPressMask, &e);
  XFlush(dpy);
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "sequence: %s\n", why.c_str());
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return 1;
}

int Run(bool shm, const char* program) {
  XServer server(XServer::Wm::Bare, std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
                 shm ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"});
  if (!server.Ok()) return Fail(server.Error());
  dpy = XOpenDisplay(server.Name().c_str());
  if (!dpy) return Fail("cannot open " + server.Name());
  // Windows come and go while we look at them; a stale id is no reason to stop.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

  std::string display = "DISPLAY=" + server.Name();
  std::vector<char*> envp{display.data()};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) envp.push_back(*e);
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program), nullptr};
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) return Fail("cannot start the program");

  Window intro = AwaitWindow("Vindara 1.0");
  if (!intro) return Fail("no intro window");
  Click(intro, kStartButtonX, kStartButtonY);
  Window progress = AwaitWindow("Form2");
  if (!progress) return Fail("no progress window after the start button");

  Window sitStill = AwaitWindow("Vindara");
  if (!sitStill) return Fail("no sit-still notice");
  if (!Await([&] { return MarkersShown(progress) == 3; }, kStageTimeoutMs))
    return Fail("the sit-still notice came without three markers");
  PressReturn(sitStill);

  Window capture = AwaitWindow("fotografering p\xC3\xA5g\xC3\xA5r!");
  if (!capture) return Fail("no capture window");
  Window completion = AwaitWindow("Vindara", sitStill);
  if (!completion) return Fail("no completion notice");
  if (!Await([&] { return Pixels(capture, kScreenWidth / 4, kScreenHeight / 4, 1, 1) == std::vector<uint32_t>{0}; },
             kStageTimeoutMs))
    return Fail("the capture window is not black");
  // The capture window covers the progress window, which holds no pixels now: one screen at most,
  // in shared memory where the server offers it, none there where it does not.
  long shared = SharedMemoryMapped(pid), screen = long(kScreenWidth) * kScreenHeight * 4;
  std::printf("sequence: %ld bytes of shared memory at the completion notice\n", shared);
  if (shm && (shared < screen || shared > screen + 4096)) return Fail("not one screen in shared memory");
  if (!shm && shared != 0) return Fail("shared memory without MIT-SHM");
  PressReturn(completion);

  if (!Await([&] { return Viewable("fotografering p\xC3\xA5g\xC3\xA5r!") == 0; }, kStageTimeoutMs))
    return Fail("the capture window did not close");
  // Uncovered, the progress window shows the picture and all four markers again.
  bool shown = Await(
      [&] {
        std::vector<uint32_t> picture = Pixels(progress, 0, kPictureY, kPictureSize, kPictureSize);
        if (std::set<uint32_t>(picture.begin(), picture.end()).size() < 100) return false;
        return MarkersShown(progress) == 4;
      },
      kStageTimeoutMs);
  if (!shown) return Fail("the result picture and the four markers are not shown");

  Click(progress, kQuitButtonX, kQuitButtonY);
  int status = 0;
  if (!Await([&] { return Exited(&status); }, kStageTimeoutMs)) return Fail("the quit button did not end the program");
  XCloseDisplay(dpy);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail("the program did not end with exit code 0");
  std::printf("sequence: the whole sequence ran %s MIT-SHM\n", shm ? "with" : "without");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "shm") != 0 && std::strcmp(argv[1], "noshm") != 0)) {
    std::fprintf(stderr, "usage: %s shm|noshm PROGRAM\n", argv[0]);
    return 2;
  }
  return Run(std::strcmp(argv[1], "shm") == 0, argv[2]);
}
