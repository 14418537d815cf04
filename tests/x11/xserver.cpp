/*
 * Starts a throwaway Xvfb for a test, learns which display it took, and can put openbox on it. The
 * constructor runs its steps in order: spawn Xvfb, read the display number from a pipe, spawn
 * openbox, then wait until it really manages windows. A failing step stores a message in error_
 * and returns, leaving the pids already set, so the destructor still stops what was started. The
 * startup waits are bounded by deadlines taken from NowMs.
 */
#include "xserver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The kernel names a System V mapping /SYSV followed by its key. A line starting
// 7f0000000000-7f0000060000 adds 0x60000, that is 393216 bytes. A process whose maps cannot be
// read counts as 0.
long SharedMemoryMapped(int pid) {
  std::ifstream maps(pid ? "/proc/" + std::to_string(pid) + "/maps" : std::string("/proc/self/maps"));
  long total = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/SYSV") == std::string::npos) continue;
    unsigned long start = 0, end = 0;
    char dash;
    std::istringstream(line) >> std::hex >> start >> dash >> end;
    total += long(end - start);
  }
  return total;
}

void SendDeleteWindow(Display* display, unsigned long window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever that client selected.
  XSendEvent(display, window, False, NoEventMask, &e);
  XFlush(display);
}

namespace {

constexpr int kStartTimeoutMs = 15000;

// `closeFd`: the parent's end of a pipe, which the child must not hold.
pid_t Spawn(const std::vector<std::string>& args, int closeFd, const std::vector<std::string>& env = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
  // The children must not inherit what a backend under test did to the signals.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, and Stop waits without a time limit for its
  // SIGTERM to end the child.
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // Overrides go first because getenv returns the first match when a name occurs twice.
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

void Stop(int& pid, int sig) {
  // kill with 0 or -1 would signal a whole group of processes, so an unset pid must stop here. The
  // reset at the end makes a second call do nothing.
  if (pid <= 0) return;
  kill(pid, sig);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// True once a window manager names its check window on the root window.
bool WmRunning(Display* dpy) {
  Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // A missing property also returns Success, but with no data and a count of 0.
  bool found = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format,
                                  &count, &after, &data) == Success && data && count == 1;
  if (data) XFree(data);
  return found;
}

// Waits for an event until `end`; false when none came.
bool NextEvent(Display* dpy, XEvent& event, int64_t end) {
  // XPending comes first since Xlib may already have read events into its queue, where poll on the
  // socket would not see them.
  while (!XPending(dpy)) {
    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    int64_t left = end - NowMs();
    if (left <= 0 || poll(&pfd, 1, int(left)) <= 0) return false;
  }
  XNextEvent(dpy, &event);
  return true;
}

}  // namespace

bool WaitForWindowManager(Display* dpy) {
  int64_t end = NowMs() + kStartTimeoutMs;
  Window root = DefaultRootWindow(dpy);
  // Selected before the first check, so a property set between check and wait still produces an
  // event.
  XSelectInput(dpy, root, PropertyChangeMask);
  XSync(dpy, False);
  XEvent e;
  while (!WmRunning(dpy))
    if (!NextEvent(dpy, e, end)) return false;
  XSelectInput(dpy, root, NoEventMask);

  // A probe window: once the window manager has put a frame around it, it manages windows.
  Window probe = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(dpy, probe, StructureNotifyMask);
  bool managed = false;
  while (!managed && NowMs() < end) {
    XMapWindow(dpy, probe);
    XSync(dpy, False);
    int64_t retry = std::min(end, NowMs() + 250);
    while (!managed && NextEvent(dpy, e, retry)) managed = e.type == ReparentNotify;
    // Mapping a mapped window does nothing, so it is unmapped to make the next round a fresh
    // request to the window manager.
    if (!managed) XUnmapWindow(dpy, probe);
  }
  XDestroyWindow(dpy, probe);
  XSync(dpy, True);
  return managed;
}

XServer::XServer(Wm wm, const std::string& screen, const std::vector<std::string>& options) {
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  // The read end alone is close-on-exec: Xvfb has to inherit the write end, whose number it gets
  // in -displayfd.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                "-nolisten", "tcp", "-noreset"};
  args.insert(args.end(), options.begin(), options.end());
  xvfb_ = Spawn(args, fds[0]);
  // With the parent's write end closed, read reports end of file if Xvfb exits early, instead of
  // the loop waiting out its deadline.
  close(fds[1]);
  if (xvfb_ < 0) {
    close(fds[0]);
    error_ = "cannot start Xvfb";
    return;
  }
  // Xvfb writes the display number it took once it accepts connections.
  std::string number;
  int64_t end = NowMs() + kStartTimeoutMs;
  for (;;) {
    pollfd pfd{fds[0], POLLIN, 0};
    int64_t left = end - NowMs();
    if (left <= 0 || poll(&pfd, 1, int(left)) <= 0) break;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    error_ = "Xvfb did not report a display";
    return;
  }
  name_ = ":" + number;
  if (wm == Wm::Bare) return;

  setenv("DISPLAY", name_.c_str(), 1);
  // No configuration home: openbox's own defaults, not those of whoever runs the tests.
  wm_ = Spawn({"openbox", "--sm-disable"}, -1,
              {"XDG_CONFIG_HOME=/nonexistent", "XDG_CACHE_HOME=/nonexistent", "XDG_DATA_HOME=/nonexistent"});
  if (wm_ < 0) {
    error_ = "cannot start openbox";
    return;
  }
  Display* dpy = XOpenDisplay(name_.c_str());
  if (!dpy) {
    error_ = "cannot connect to " + name_;
    return;
  }
  if (!WaitForWindowManager(dpy)) error_ = "openbox did not take the screen";
  XCloseDisplay(dpy);
}

XServer::~XServer() {
  // The window manager goes first, while its server still runs; Kill takes the opposite order, so
  // there the server vanishes under it.
  Stop(wm_, SIGTERM);
  Stop(xvfb_, SIGTERM);
}

void XServer::Kill() {
  Stop(xvfb_, SIGKILL);
  Stop(wm_, SIGKILL);
}
