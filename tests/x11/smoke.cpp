// Smoke checker for the real program on $DISPLAY, seen from outside as a user's desktop sees it.
//   vindara-x11-smoke --wait-wm     waits until a window manager has taken the screen
//   vindara-x11-smoke PROGRAM       starts PROGRAM, waits for its "Vindara 1.0" window, checks where
//                                   it is, closes it and requires exit code 0 within one second
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "properties.h"
#include "xserver.h"

extern char** environ;

namespace {

constexpr const char* kTitle = "Vindara 1.0";
constexpr int kClientWidth = 337, kClientHeight = 289;
constexpr int kFrameLeft = 192, kFrameTop = 114;
constexpr int kStartTimeoutMs = 20000;
constexpr int kExitTimeoutMs = 1000;

Display* dpy;

std::string Title(Window w) {
  Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
  for (Atom property : {netName, Atom(XA_WM_NAME)}) {
    std::string text = TextProperty(dpy, w, property);
    if (!text.empty()) return text;
  }
  return {};
}

// A viewable window with our title, searched below the root and below window manager frames.
Window FindWindow(Window w, int depth) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
    if (Title(children[i]) == kTitle) found = children[i];
    else if (depth < 3) found = FindWindow(children[i], depth + 1);
  }
  if (children) XFree(children);
  return found;
}

Window TopLevel(Window w) { return ::TopLevel(dpy, w); }

void DrainEvents() {
  while (XPending(dpy)) {
    XEvent e;
    XNextEvent(dpy, &e);
  }
}

int WaitForWm() {
  if (WaitForWindowManager(dpy)) return 0;
  std::fprintf(stderr, "smoke: no window manager took the screen\n");
  return 1;
}

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

int RunProgram(char** argv) {
  // SIGCHLD through a signalfd, so the wait for the window and for the exit is one poll().
  sigset_t chld;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &chld, nullptr);
  int childFd = signalfd(-1, &chld, SFD_CLOEXEC);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, &attr, argv, environ) != 0) {
    std::fprintf(stderr, "smoke: cannot start %s\n", argv[0]);
    return 1;
  }
  int status = 0;
  auto exited = [&] { return waitpid(pid, &status, WNOHANG) == pid; };
  auto fail = [&](const std::string& message) {
    std::fprintf(stderr, "smoke: %s\n", message.c_str());
    if (!exited()) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    return 1;
  };

  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask | PropertyChangeMask);
  XSync(dpy, False);
  Window window = 0;
  int64_t end = NowMs() + kStartTimeoutMs;
  while (!(window = FindWindow(DefaultRootWindow(dpy), 0))) {
    if (exited()) return fail("the program ended before showing its window: " + Describe(status));
    int64_t left = end - NowMs();
    if (left <= 0) return fail(std::string("no window \"") + kTitle + "\" appeared");
    // Root events tell of new frames and windows; the short timeout catches a client mapped
    // inside a frame, which the root does not hear about.
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {childFd, POLLIN, 0}};
    poll(fds, 2, int(std::min<int64_t>(left, 100)));
    DrainEvents();
  }

  XWindowAttributes client;
  XGetWindowAttributes(dpy, window, &client);
  Window root;
  int frameX, frameY;
  unsigned frameW, frameH, border, depth;
  XGetGeometry(dpy, TopLevel(window), &root, &frameX, &frameY, &frameW, &frameH, &border, &depth);
  std::printf("smoke: window 0x%lx client %dx%d, frame corner (%d,%d)\n", window, client.width, client.height,
              frameX, frameY);
  if (client.width != kClientWidth || client.height != kClientHeight)
    return fail("client area is " + std::to_string(client.width) + "x" + std::to_string(client.height) +
                ", wanted " + std::to_string(kClientWidth) + "x" + std::to_string(kClientHeight));
  if (frameX != kFrameLeft || frameY != kFrameTop)
    return fail("frame corner is at (" + std::to_string(frameX) + "," + std::to_string(frameY) + "), wanted (" +
                std::to_string(kFrameLeft) + "," + std::to_string(kFrameTop) + ")");

  SendDeleteWindow(dpy, window);
  int64_t sent = NowMs();
  while (!exited()) {
    int64_t left = sent + kExitTimeoutMs - NowMs();
    pollfd pfd{childFd, POLLIN, 0};
    if (left <= 0 || poll(&pfd, 1, int(left)) <= 0) return fail("the program did not end within one second");
    signalfd_siginfo info;
    ssize_t ignored = read(childFd, &info, sizeof info);
    (void)ignored;
  }
  std::printf("smoke: the program ended after %lld ms with %s\n", static_cast<long long>(NowMs() - sent),
              Describe(status).c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s --wait-wm | PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "smoke: cannot open display\n");
    return 1;
  }
  // Windows come and go while we search; a stale id is no reason to stop.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  int result = std::strcmp(argv[1], "--wait-wm") == 0 ? WaitForWm() : RunProgram(argv + 1);
  XCloseDisplay(dpy);
  return result;
}
