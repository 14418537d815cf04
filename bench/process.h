#pragma once
// Child processes and what /proc tells about them: context switches, peak and current memory and
// where that memory lies.
#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// While it lives, this process (or `pid`) runs under SCHED_FIFO, so that it reads an event from
// the X server the moment it arrives instead of when a busy core has time for it; the programs it
// starts get the normal policy. Ok() is false when the system does not allow it.
class RealTime {
 public:
  explicit RealTime(pid_t pid = 0);
  ~RealTime();
  RealTime(const RealTime&) = delete;
  RealTime& operator=(const RealTime&) = delete;
  bool Ok() const { return ok_; }

 private:
  pid_t pid_ = 0;
  bool ok_ = false;
};

// CLOCK_MONOTONIC in milliseconds.
double NowMs();
void SleepMs(double ms);

// Starts argv[0] (searched in PATH) with the current environment plus `env` ("NAME=value");
// stdout and stderr go to `log` (appended) or /dev/null. Throws std::runtime_error on failure.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            const std::string& log = "");
// Waits up to `timeoutMs` for the child to end; returns its exit status as waitpid gives it, or
// -1 when it is still running.
int WaitExit(pid_t pid, double timeoutMs);
// SIGTERM, a grace period, then SIGKILL; always reaps.
void Stop(pid_t pid, double graceMs = 2000);

struct ProcStatus {
  long voluntarySwitches = 0;
  long involuntarySwitches = 0;
  long hwmKb = 0;       // VmHWM: peak resident set
  long rssKb = 0;       // VmRSS
  long rssAnonKb = 0;   // private memory: heap, backing bitmaps
  long rssFileKb = 0;   // mapped files: the program, libraries, fonts
  long rssShmemKb = 0;  // shared memory: the MIT-SHM segment for presenting
};
bool ReadStatus(pid_t pid, ProcStatus& status);
// Minor page faults so far (/proc/PID/stat), -1 when the process is gone.
long ReadMinorFaults(pid_t pid);
// Time spent on a CPU so far in ms (/proc/PID/schedstat, nanoseconds), -1 when the process is gone.
double ReadCpuMs(pid_t pid);

// Resident memory by what it holds, from /proc/PID/smaps.
struct MemoryMap {
  long programKb = 0;     // the executable itself
  long librariesKb = 0;   // shared libraries
  long fontsKb = 0;       // font files and fontconfig caches mapped in
  long sharedKb = 0;      // System V shared memory (the present segment)
  long largeAnonKb = 0;   // anonymous blocks of 1 MiB and more: pixel buffers
  long heapKb = 0;        // the rest of the private memory: heap, small blocks
  long stackKb = 0;
  long otherKb = 0;
  long TotalKb() const {
    return programKb + librariesKb + fontsKb + sharedKb + largeAnonKb + heapKb + stackKb + otherKb;
  }
};
bool ReadMemoryMap(pid_t pid, MemoryMap& map);

}  // namespace bench
