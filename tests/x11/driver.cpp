/*
 * Starts the program on the given X server and plays the user over a second connection to it,
 * which the tests also borrow through Connection(). Input goes out as synthetic events sent
 * straight to a window, so the real pointer never moves. Waiting rests on Await, which polls a
 * condition and gives up early once Exited finds the process gone. The process id is the shared
 * state: positive while the child is unreaped, -1 otherwise.
 */
#include "driver.h"

#include <X11/Xatom.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "xserver.h"

extern char** environ;

ProgramDriver::ProgramDriver(const std::string& display, const char* program) {
  dpy_ = XOpenDisplay(display.c_str());
  if (!dpy_) {
    error_ = "cannot open " + display;
    return;
  }
  // Windows come and go while we look at them; a stale id is no reason to stop.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  std::string variable = "DISPLAY=" + display;
  // The vector only borrows the strings, so `variable` must live until the spawn. The inherited
  // DISPLAY is left out so that the child finds just the test's server.
  std::vector<char*> envp{variable.data()};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) envp.push_back(*e);
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program), nullptr};
  if (posix_spawn(&pid_, program, nullptr, nullptr, argv, envp.data()) != 0) {
    pid_ = -1;
    error_ = std::string("cannot start ") + program;
  }
}

ProgramDriver::~ProgramDriver() {
  Kill();
  if (dpy_) XCloseDisplay(dpy_);
}

void ProgramDriver::Kill() {
  // The guard matters: kill() with -1 would signal every process the test may reach.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool ProgramDriver::Exited(int* status) {
  int s = 0;
  // Only the call that reaps the child writes `status`; later calls return true and leave it
  // alone.
  if (pid_ > 0 && waitpid(pid_, &s, WNOHANG) == pid_) {
    pid_ = -1;
    if (status) *status = s;
    return true;
  }
  return pid_ <= 0;
}

bool ProgramDriver::Await(const std::function<bool()>& done, int64_t timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  for (;;) {
    // Tested before the deadline and the exit, so even a zero timeout checks the condition once.
    if (done()) return true;
    if (NowMs() >= end || Exited()) return false;
    usleep(20000);
  }
}

namespace {
std::string Title(Display* dpy, Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string text;
  // The length counts 32-bit units, so 256 reads at most 1024 bytes of title.
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 256, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success && data && format == 8)
    text.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return text;
}
}  // namespace

Window ProgramDriver::Viewable(const std::string& title) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable && Title(dpy_, children[i]) == title)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

Window ProgramDriver::AwaitWindow(const std::string& title, int64_t timeoutMs, Window other) {
  Window w = 0;
  Await([&] { return (w = Viewable(title)) != 0 && w != other; }, timeoutMs);
  // After a timeout `w` may still hold `other`, which must not pass for a new window.
  return w != other ? w : 0;
}

void ProgramDriver::SendButton(int type, Window w, int x, int y, unsigned button, Time time) {
  XEvent e{};
  e.xbutton.type = type;
  e.xbutton.window = w;
  e.xbutton.root = DefaultRootWindow(dpy_);
  e.xbutton.time = time;
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.button = button;
  e.xbutton.same_screen = True;
  // Sent to clients that selected this mask on `w`, without propagating to its ancestors. The
  // flush is needed because no reply is awaited that would push the request out.
  XSendEvent(dpy_, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
  XFlush(dpy_);
}

void ProgramDriver::Press(Window w, int x, int y, unsigned button, Time time) { SendButton(ButtonPress, w, x, y, button, time); }

void ProgramDriver::Release(Window w, int x, int y, unsigned button, Time time) {
  SendButton(ButtonRelease, w, x, y, button, time);
}

void ProgramDriver::Click(Window w, int x, int y, unsigned button, Time time) {
  Press(w, x, y, button, time);
  Release(w, x, y, button, time);
}

void ProgramDriver::Motion(Window w, int x, int y, unsigned state, Time time) {
  XEvent e{};
  e.xmotion.type = MotionNotify;
  e.xmotion.window = w;
  e.xmotion.root = DefaultRootWindow(dpy_);
  e.xmotion.time = time;
  e.xmotion.x = x;
  e.xmotion.y = y;
  e.xmotion.state = state;
  e.xmotion.same_screen = True;
  XSendEvent(dpy_, w, False, PointerMotionMask, &e);
  XFlush(dpy_);
}

void ProgramDriver::Key(Window w, unsigned long keysym, unsigned state) {
  XEvent e{};
  e.xkey.type = KeyPress;
  e.xkey.window = w;
  e.xkey.root = DefaultRootWindow(dpy_);
  // The event carries a keycode, not the keysym, so a shifted symbol also needs its modifier in
  // `state`.
  e.xkey.keycode = XKeysymToKeycode(dpy_, KeySym(keysym));
  e.xkey.state = state;
  e.xkey.same_screen = True;
  XSendEvent(dpy_, w, False, KeyPressMask, &e);
  XFlush(dpy_);
}
