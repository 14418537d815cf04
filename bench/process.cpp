/*
 * Starts, watches and ends child processes, and reads the kernel's counters for them from /proc.
 * Spawn yields a pid, the readers take it while the process exists, and WaitExit or Stop reaps it;
 * the counters must be read before that, since a reaped pid has no /proc entry and may be reused.
 * Timeouts here run on the monotonic clock of NowMs, so a change of the wall clock does not
 * disturb them.
 */
#include "bench/process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace bench {

RealTime::RealTime(pid_t pid) : pid_(pid) {
  sched_param p{};
  p.sched_priority = 10;
  // A refusal is only recorded, and the destructor then leaves the policy alone.
  // SCHED_RESET_ON_FORK keeps children from inheriting the real-time policy.
  ok_ = sched_setscheduler(pid, SCHED_FIFO | SCHED_RESET_ON_FORK, &p) == 0;
}

RealTime::~RealTime() {
  if (!ok_) return;
  sched_param p{};
  // SCHED_OTHER demands priority 0, which the zeroed struct supplies.
  sched_setscheduler(pid_, SCHED_OTHER, &p);
}

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

void SleepMs(double ms) {
  if (ms <= 0) return;
  // Splits into whole seconds and nanoseconds: 2500.5 ms becomes 2 s and 500500000 ns.
  timespec ts{time_t(ms / 1000), long((ms - double(time_t(ms / 1000)) * 1000) * 1e6)};
  // An interrupted nanosleep writes the remaining time back into ts, so the loop sleeps just the
  // rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    // Names are compared up to and including the '=', so "DISPLAY=:9" replaces "DISPLAY=:0" but
    // leaves "DISPLAY_X=1" in place.
    for (const std::string& extra : env)
      if (entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0) replaced = true;
    if (!replaced) envStrings.push_back(entry);
  }
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  // These hold pointers into the strings of envStrings and argCopy, which must not change or go
  // away before the spawn.
  std::vector<char*> envp, args;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (std::string& s : argCopy) args.push_back(s.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const char* out = log.empty() ? "/dev/null" : log.c_str();
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Runs after descriptor 1 is opened, so that stderr shares the log with stdout.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error code itself, so rc is used here and not errno.
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

int WaitExit(pid_t pid, double timeoutMs) {
  double deadline = NowMs() + timeoutMs;
  for (;;) {
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child runs, which leads to the deadline test and
    // another poll.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0) return 0;  // already reaped
    if (NowMs() >= deadline) return -1;
    SleepMs(2);
  }
}

void Stop(pid_t pid, double graceMs) {
  // kill with 0 or a negative pid would signal a whole group of processes.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (WaitExit(pid, graceMs) != -1) return;
  // SIGKILL cannot be caught, and the second wait collects the child so that no zombie stays.
  kill(pid, SIGKILL);
  WaitExit(pid, 5000);
}

namespace {
long KbField(const std::string& line) {
  // For "VmRSS:   5120 kB" the stream skips the blanks and stops at the unit, giving 5120. Text
  // without a number gives 0.
  std::istringstream in(line.substr(line.find(':') + 1));
  long v = 0;
  in >> v;
  return v;
}
}  // namespace

long ReadMinorFaults(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return -1;
  // The name in parentheses may hold blanks; the fields after it are numbered from the state (3).
  size_t close = stat.rfind(')');
  // The search runs from the end because the name itself may contain a closing parenthesis.
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int n = 3; n <= 10 && fields >> field; ++n)
    if (n == 10) return std::stol(field);  // minflt
  return -1;
}

double ReadCpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  if (!(in >> ns)) return -1;
  return double(ns) / 1e6;
}

bool ReadStatus(pid_t pid, ProcStatus& s) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // The match is tied to the start of the line, so this does not also catch the nonvoluntary
    // line. A field that the kernel does not list keeps its old value.
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) s.voluntarySwitches = KbField(line);
    else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) s.involuntarySwitches = KbField(line);
    else if (line.rfind("VmHWM:", 0) == 0) s.hwmKb = KbField(line);
    else if (line.rfind("VmRSS:", 0) == 0) s.rssKb = KbField(line);
    else if (line.rfind("RssAnon:", 0) == 0) s.rssAnonKb = KbField(line);
    else if (line.rfind("RssFile:", 0) == 0) s.rssFileKb = KbField(line);
    else if (line.rfind("RssShmem:", 0) == 0) s.rssShmemKb = KbField(line);
  }
  return true;
}

// A header line sets the name and size of a mapping, and the Rss line after it is added to one
// group. The sums add to what `m` already holds, so pass a fresh one.
bool ReadMemoryMap(pid_t pid, MemoryMap& m) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  if (!in) return false;
  std::string exe;
  {
    char buf[4096];
    // readlink writes no terminating zero, hence the explicit length. If it fails, exe stays empty
    // and nothing counts as the program.
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf - 1);
    if (n > 0) exe.assign(buf, size_t(n));
  }
  std::string line, name;
  long sizeKb = 0;
  auto endsWith = [](const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
  };
  while (std::getline(in, line)) {
    // A mapping's header: "start-end perms offset dev inode [path]".
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17 &&
        line.find(':') > line.find(' ')) {
      // Lines such as "AnonHugePages:" also begin with a hex digit, but have no dash among their
      // first 17 characters.
      std::istringstream h(line);
      std::string range, perms, offset, dev, inode;
      h >> range >> perms >> offset >> dev >> inode;
      std::getline(h, name);
      // An anonymous mapping has no path, so erasing the blanks leaves the name empty.
      name.erase(0, name.find_first_not_of(' '));
      unsigned long start = std::stoul(range.substr(0, range.find('-')), nullptr, 16);
      unsigned long end = std::stoul(range.substr(range.find('-') + 1), nullptr, 16);
      sizeKb = long((end - start) / 1024);
      continue;
    }
    if (line.rfind("Rss:", 0) != 0) continue;
    long rss = KbField(line);
    // The mapping's size picks the group, but its resident part is what gets added: an unnamed
    // 2048 KiB block with 300 KiB resident adds 300 to largeAnonKb. The first matching test wins,
    // so the order matters.
    if (name.empty()) (sizeKb >= 1024 ? m.largeAnonKb : m.heapKb) += rss;
    else if (name == "[heap]") m.heapKb += rss;
    else if (name.rfind("[stack", 0) == 0) m.stackKb += rss;
    else if (name.rfind("/SYSV", 0) == 0) m.sharedKb += rss;
    else if (!exe.empty() && name == exe) m.programKb += rss;
    else if (endsWith(name, ".ttf") || endsWith(name, ".otf") || endsWith(name, ".pcf") ||
             endsWith(name, ".pcf.gz") || name.find("fontconfig") != std::string::npos ||
             name.find("/fonts/") != std::string::npos)
      m.fontsKb += rss;
    else if (name.find(".so") != std::string::npos) m.librariesKb += rss;
    else m.otherKb += rss;
  }
  return true;
}

}  // namespace bench
