// The installed program started the way a desktop starts it, and seen the way a task bar sees it.
//   vindara-launch-check DESKTOP_ID PROGRAM
// Starts its own Xvfb with openbox, looks DESKTOP_ID up along $XDG_DATA_DIRS, launches it with
// `gio launch`, waits until openbox manages the window "Vindara 1.0", checks the properties a task
// bar groups and draws by (one entry: the application window "Vindara"), closes the window and
// requires exit code 0. PROGRAM is the executable
// the entry must have started (the installed one, found through $PATH).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/mainicon.h"
#include "xserver.h"

extern char** environ;

namespace {

constexpr const char* kTitle = "Vindara 1.0";
constexpr const char* kAppTitle = "Vindara";
constexpr const char* kInstance = "vindara";
constexpr int kStartTimeoutMs = 20000;
// The smoke test holds the program to one second; here the point is that it ends, and how.
constexpr int kExitTimeoutMs = 5000;

Display* dpy;

Atom Intern(const char* name) { return XInternAtom(dpy, name, False); }

std::string Hex(unsigned long id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// ---- the desktop side: where a menu finds the entry and what it reads from it

std::vector<std::string> DataDirs() {
  const char* env = std::getenv("XDG_DATA_DIRS");
  std::string dirs = env && *env ? env : "/usr/local/share:/usr/share";
  std::vector<std::string> result;
  std::stringstream stream(dirs);
  for (std::string dir; std::getline(stream, dir, ':');)
    if (!dir.empty()) result.push_back(dir);
  return result;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first directory on the search path that holds it wins, as in a desktop's menu.
std::string FindInDataDirs(const std::string& relative) {
  for (const std::string& dir : DataDirs())
    if (IsFile(dir + "/" + relative)) return dir + "/" + relative;
  return {};
}

// The unlocalised keys of the [Desktop Entry] group.
std::map<std::string, std::string> ReadDesktopEntry(const std::string& path) {
  std::map<std::string, std::string> keys;
  std::ifstream in(path);
  bool inEntry = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    size_t eq = line.find('=');
    if (!inEntry || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (key.find('[') == std::string::npos) keys[key] = value;
  }
  return keys;
}

// ---- the window system side: properties as a task bar reads them

std::string TextProperty(Window w, Atom property, Atom wantType) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(dpy, w, property, 0, 1024, False, wantType, &type, &format, &count, &after, &data) ==
          Success && data && type == wantType && format == 8)
    text.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return text;
}

// Format-32 lists (windows, atoms, cardinals), as the longs Xlib hands them out in.
std::vector<unsigned long> ListProperty(Window w, Atom property, Atom wantType) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(dpy, w, property, 0, 1 << 20, False, wantType, &type, &format, &count, &after, &data) ==
          Success && data && type == wantType && format == 32) {
    auto longs = reinterpret_cast<unsigned long*>(data);
    values.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return values;
}

std::vector<Window> ClientList() {
  std::vector<Window> clients;
  for (unsigned long id : ListProperty(DefaultRootWindow(dpy), Intern("_NET_CLIENT_LIST"), XA_WINDOW))
    clients.push_back(Window(id));
  return clients;
}

std::string Title(Window w) {
  std::string utf8 = TextProperty(w, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"));
  return utf8.empty() ? TextProperty(w, XA_WM_NAME, XA_STRING) : utf8;
}

// The 32x32 image of a _NET_WM_ICON (width, height, pixels, repeated for each size); empty
// when there is none or the list is malformed.
std::vector<uint32_t> Icon32(Window w) {
  std::vector<unsigned long> list = ListProperty(w, Intern("_NET_WM_ICON"), XA_CARDINAL);
  for (size_t at = 0; at + 2 <= list.size();) {
    unsigned long width = list[at], height = list[at + 1];
    if (width == 0 || height == 0 || width * height > list.size() - at - 2) break;
    if (width == 32 && height == 32) {
      std::vector<uint32_t> pixels;
      for (size_t i = 0; i < 32 * 32; ++i) pixels.push_back(uint32_t(list[at + 2 + i]));
      return pixels;
    }
    at += 2 + width * height;
  }
  return {};
}

// Empty when the window shows MAINICON at 32x32, otherwise what is wrong.
std::string IconFault(Window w) {
  std::vector<uint32_t> got = Icon32(w), want = vindara::MainIconArgb();
  if (got.empty()) return "no 32x32 image in _NET_WM_ICON";
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "_NET_WM_ICON pixel (%zu,%zu) is %08x, MAINICON has %08x", i % 32, i / 32,
                    got[i], want[i]);
      return text;
    }
  return {};
}

// ---- processes

pid_t Spawn(std::vector<std::string> args) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  return pid;
}

std::string Executable(pid_t pid) {
  char path[4096];
  ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// The launcher forks the program off and leaves it; as subreaper this process inherits it, so
// it learns how the program ended and can make sure it does not outlive a failed check.
class Children {
 public:
  // The children there are now (the X server and openbox) stay out of the bookkeeping.
  Children() : before_(Own()) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, nullptr);
    fd_ = signalfd(-1, &chld, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  ~Children() {
    std::vector<pid_t> left = Started();
    for (pid_t pid : left) kill(pid, SIGKILL);
    for (pid_t pid : left) waitpid(pid, nullptr, 0);
  }
  int Fd() const { return fd_; }

  // Reaps what was started since and has ended, remembering how.
  void Reap() {
    signalfd_siginfo info;
    while (read(fd_, &info, sizeof info) == sizeof info) {
    }
    for (;;) {
      siginfo_t child{};
      if (waitid(P_ALL, 0, &child, WEXITED | WNOHANG | WNOWAIT) != 0 || child.si_pid == 0) return;
      if (Before(child.si_pid)) return;  // the server's business, and the end of this test anyway
      int status;
      if (waitpid(child.si_pid, &status, 0) == child.si_pid) ended_.emplace_back(child.si_pid, status);
    }
  }
  bool Ended(pid_t pid, int* status = nullptr) {
    Reap();
    for (auto& [p, s] : ended_)
      if (p == pid) {
        if (status) *status = s;
        return true;
      }
    return false;
  }
  // A started process other than `except` that has ended: 0 when none has.
  pid_t EndedOther(pid_t except, int* status) {
    Reap();
    for (auto& [p, s] : ended_)
      if (p != except) {
        *status = s;
        return p;
      }
    return 0;
  }
  // Running children started since: the launcher and, once it has let go, the program.
  std::vector<pid_t> Started() {
    std::vector<pid_t> started;
    for (pid_t pid : Own())
      if (!Before(pid)) started.push_back(pid);
    return started;
  }

 private:
  static std::vector<pid_t> Own() {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (dirent* entry = readdir(proc)) {
      pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
      std::string line;
      std::getline(stat, line);
      // pid (comm) state ppid ...: comm may hold spaces and parentheses, so start after the last ')'.
      size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 1));
      std::string state;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (ppid == getpid() && state != "Z") children.push_back(pid);
    }
    closedir(proc);
    return children;
  }
  bool Before(pid_t pid) const { return std::find(before_.begin(), before_.end(), pid) != before_.end(); }

  std::vector<pid_t> before_;
  int fd_ = -1;
  std::vector<std::pair<pid_t, int>> ended_;
};

// Waits for X events or a child's end, at most until `end`; false once it has passed.
bool WaitUntil(Children& children, int64_t end) {
  int64_t left = end - NowMs();
  if (left <= 0) return false;
  pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {children.Fd(), POLLIN, 0}};
  // The short cap catches property changes on clients, which the root does not hear about.
  poll(fds, 2, int(std::min<int64_t>(left, 100)));
  while (XPending(dpy)) {
    XEvent e;
    XNextEvent(dpy, &e);
  }
  children.Reap();
  return true;
}

class Faults {
 public:
  void Check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "launch: %s\n", what.c_str());
    ++count_;
  }
  int Count() const { return count_; }

 private:
  int count_ = 0;
};

// What a task bar sees of the running program, while its intro window is shown.
void CheckWindows(Window window, pid_t pid, const std::string& wmClass, Faults& faults) {
  // Nobody but the program makes windows on this private server (openbox lists none of its own),
  // so every managed client is one of the program's, whatever it says about itself.
  std::vector<Window> clients = ClientList();
  std::printf("launch: %zu managed window(s)\n", clients.size());
  Atom netPid = Intern("_NET_WM_PID");
  auto ofProgram = [&](Window w) {
    std::vector<unsigned long> pids = ListProperty(w, netPid, XA_CARDINAL);
    return pids.size() == 1 && pid_t(pids[0]) == pid;
  };

  auto groupOf = [](Window w) {
    XWMHints* hints = XGetWMHints(dpy, w);
    Window leader = hints && (hints->flags & WindowGroupHint) ? hints->window_group : 0;
    if (hints) XFree(hints);
    return leader;
  };
  // The intro window's group is the one the others must share.
  Window group = groupOf(window);
  Atom skipTaskbar = Intern("_NET_WM_STATE_SKIP_TASKBAR");
  std::vector<Window> inTaskbar;
  for (Window c : clients) {
    std::string name = Hex(c) + " \"" + Title(c) + "\"";
    faults.Check(ofProgram(c), name + ": _NET_WM_PID is not the program's " + std::to_string(pid));
    XClassHint hint{};
    bool hasClass = XGetClassHint(dpy, c, &hint);
    std::string instance = hasClass && hint.res_name ? hint.res_name : "";
    std::string cls = hasClass && hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    faults.Check(cls == wmClass,
                 name + ": WM_CLASS class \"" + cls + "\", the entry's StartupWMClass is \"" + wmClass + "\"");
    faults.Check(instance == kInstance,
                 name + ": WM_CLASS instance \"" + instance + "\", wanted \"" + kInstance + "\"");

    Window leader = groupOf(c);
    faults.Check(leader != 0, name + ": WM_HINTS without a window group");
    faults.Check(!leader || !group || leader == group,
                 name + ": window group " + Hex(leader) + ", \"" + kTitle + "\" has " + Hex(group));
    std::vector<unsigned long> clientLeader = ListProperty(c, Intern("WM_CLIENT_LEADER"), XA_WINDOW);
    faults.Check(clientLeader.size() == 1 && clientLeader[0] == group,
                 name + ": WM_CLIENT_LEADER is not the group leader " + Hex(group));

    std::vector<unsigned long> state = ListProperty(c, Intern("_NET_WM_STATE"), XA_ATOM);
    if (std::find(state.begin(), state.end(), skipTaskbar) == state.end()) inTaskbar.push_back(c);
  }
  // openbox keeps the iconic application window out of sight: it is the one entry, "Vindara".
  faults.Check(inTaskbar.size() == 1 && inTaskbar[0] == group,
               std::to_string(inTaskbar.size()) + " window(s) with a task-bar entry, wanted only the group leader \"" +
                   kAppTitle + "\"");

  std::string fault = IconFault(window);
  faults.Check(fault.empty(), "\"" + std::string(kTitle) + "\": " + fault);

  if (!group) return;
  std::printf("launch: group leader %s\n", Hex(group).c_str());
  faults.Check(ofProgram(group), "the group leader " + Hex(group) + " is not a window of the program");
  std::string netName = TextProperty(group, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"));
  std::string wmName = TextProperty(group, XA_WM_NAME, XA_STRING);
  faults.Check(netName == kAppTitle, "group leader: _NET_WM_NAME \"" + netName + "\", wanted \"" + kAppTitle + "\"");
  faults.Check(wmName == kAppTitle, "group leader: WM_NAME \"" + wmName + "\", wanted \"" + kAppTitle + "\"");
  fault = IconFault(group);
  faults.Check(fault.empty(), "group leader: " + fault);
}

// Starts the entry and checks the program from its first window to its end; false when it got
// nowhere near that far.
bool LaunchAndCheck(const std::string& entryPath, const std::string& program, const std::string& wmClass,
                    Faults& faults) {
  // Made after the server, so Xvfb and openbox keep the signal mask they would have anyway.
  Children children;
  pid_t launcher = Spawn({"gio", "launch", entryPath});
  if (launcher < 0) {
    std::fprintf(stderr, "launch: cannot start gio\n");
    return false;
  }

  // Managed means openbox has put it on its client list.
  Window window = 0;
  int64_t end = NowMs() + kStartTimeoutMs;
  std::string failure;
  int status = 0;
  while (!window && failure.empty()) {
    for (Window c : ClientList())
      if (Title(c) == kTitle) window = c;
    if (window) break;
    if (children.Ended(launcher, &status) && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      failure = "gio launch failed: " + Describe(status);
    else if (children.EndedOther(launcher, &status))
      failure = "the program ended before its window was managed: " + Describe(status);
    else if (!WaitUntil(children, end))
      failure = std::string("no window \"") + kTitle + "\" was managed within " +
                std::to_string(kStartTimeoutMs / 1000) + " s";
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "launch: %s\n", failure.c_str());
    return false;
  }

  // The window names its process; it must be the installed program, started through gio.
  std::vector<unsigned long> pids = ListProperty(window, Intern("_NET_WM_PID"), XA_CARDINAL);
  pid_t pid = pids.size() == 1 ? pid_t(pids[0]) : 0;
  std::vector<pid_t> started = children.Started();
  if (pid <= 0 || std::find(started.begin(), started.end(), pid) == started.end()) {
    std::fprintf(stderr, "launch: the window's _NET_WM_PID %d is no process that gio started\n", int(pid));
    return false;
  }
  std::string executable = Executable(pid);
  std::printf("launch: window %s of process %d (%s)\n", Hex(window).c_str(), int(pid), executable.c_str());
  faults.Check(executable == program, "the window's process runs \"" + executable + "\", not " + program);

  CheckWindows(window, pid, wmClass, faults);

  // The launcher has long let go of the program by now; its own exit belongs to the verdict.
  int64_t launcherEnd = NowMs() + kExitTimeoutMs;
  while (!children.Ended(launcher, &status) && WaitUntil(children, launcherEnd)) {
  }
  faults.Check(children.Ended(launcher, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0,
               "gio launch did not end with exit code 0");

  SendDeleteWindow(dpy, window);
  int64_t sent = NowMs();
  while (!children.Ended(pid, &status) && WaitUntil(children, sent + kExitTimeoutMs)) {
  }
  if (children.Ended(pid, &status)) {
    std::printf("launch: closed, the program ended after %lld ms with %s\n",
                static_cast<long long>(NowMs() - sent), Describe(status).c_str());
    faults.Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the program did not end with exit code 0");
  } else {
    faults.Check(false, "the program did not end within " + std::to_string(kExitTimeoutMs) + " ms of the close");
  }
  return true;
}

int Run(const std::string& desktopId, const std::string& program) {
  std::string entryPath = FindInDataDirs("applications/" + desktopId);
  if (entryPath.empty()) {
    std::fprintf(stderr, "launch: no applications/%s on XDG_DATA_DIRS\n", desktopId.c_str());
    return 1;
  }
  std::map<std::string, std::string> entry = ReadDesktopEntry(entryPath);
  std::string wmClass = entry["StartupWMClass"], icon = entry["Icon"];
  std::printf("launch: %s: Exec=%s Icon=%s StartupWMClass=%s\n", entryPath.c_str(), entry["Exec"].c_str(),
              icon.c_str(), wmClass.c_str());
  Faults faults;
  faults.Check(!wmClass.empty(), "the entry names no StartupWMClass, so nothing groups its windows under it");
  // A menu shows the entry with this icon; 32x32 is the size the program's own icon has.
  faults.Check(!icon.empty() && !FindInDataDirs("icons/hicolor/32x32/apps/" + icon + ".png").empty(),
               "the entry's Icon \"" + icon + "\" is not in icons/hicolor/32x32/apps on XDG_DATA_DIRS");

  XServer server(XServer::Wm::Openbox);
  if (!server.Ok()) {
    std::fprintf(stderr, "launch: %s\n", server.Error().c_str());
    return 1;
  }
  dpy = XOpenDisplay(server.Name().c_str());
  if (!dpy) {
    std::fprintf(stderr, "launch: cannot connect to %s\n", server.Name().c_str());
    return 1;
  }
  // Windows come and go while they are read; a stale id is no reason to stop.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
  XSync(dpy, False);

  bool ran = LaunchAndCheck(entryPath, program, wmClass, faults);
  XCloseDisplay(dpy);
  return ran && faults.Count() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DESKTOP_ID PROGRAM\n", argv[0]);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return Run(argv[1], argv[2]);
}
