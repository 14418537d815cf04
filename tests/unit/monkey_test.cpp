// The monkey: random input through the real program on the headless screen. Fixed seeds, so a
// failure names a seed that shows it again. Each seed plays a few thousand commands, spread over
// as many program runs as it takes (a run ends when the monkey quits, closes the main window or
// logs off, or when its script runs out). Every run must end with exit code 0, no error box, time
// never going backwards, and never a second notice from the timer whose notice is still open.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/scenario.h"

namespace {

constexpr int kCommandsPerSeed = 3000;
// Wall-clock bound for one seed; a run that takes longer has hung.
constexpr auto kSeedDeadline = std::chrono::seconds(60);

class Monkey {
 public:
  explicit Monkey(uint64_t seed) : rng_(seed) {}

  // One run's script. A patient monkey never asks the program to end and dismisses notices
  // without Return or Space (which would press the quit button behind them once they are gone),
  // so its runs get through the whole sequence; a restless one does anything.
  std::string Script() {
    bool patient = Pick(2) == 0;
    int length = 20 + Pick(patient ? 600 : 200);
    std::string s;
    for (int i = 0; i < length; ++i) s += Command(patient) + "\n";
    return s;
  }

 private:
  int Pick(int n) { return int(rng_() % uint64_t(n)); }
  template <size_t N>
  const char* OneOf(const char* const (&items)[N]) {
    return items[Pick(int(N))];
  }

  std::string Command(bool patient) {
    static const char* const kQuietKeys[] = {"Escape", "Tab", "shift+Tab", "Up", "Down", "Left", "Right",
                                             "a", "Z", "0", "å", "Ö", "!", "+"};
    static const char* const kWaits[] = {"0", "1", "10", "250", "999", "1000", "2500", "3999",
                                         "4000", "4001", "5000", "7999", "8000", "15000"};
    int roll = Pick(1000);
    if (roll < 220) return "click " + std::to_string(Pick(1024)) + " " + std::to_string(Pick(768));
    if (roll < 250) return patient ? "click Form1.Button1" : OneOf({"click Form1.Button1", "click Form2.Button1", "click notice"});
    if (roll < 500) {
      if (!patient && Pick(4) == 0) return std::string("key ") + OneOf({"Return", "space"});
      return std::string("key ") + OneOf(kQuietKeys);
    }
    if (roll < 520) return "type " + std::string(OneOf({"hej", "å ä ö", "x"}));
    if (roll < 800) {
      if (Pick(5) == 0) return "wait " + std::to_string(Pick(20000));
      return std::string("wait ") + OneOf(kWaits);
    }
    if (roll < 880) return std::string("close ") + OneOf({"Form2", "Form3", "notice"});
    if (roll < 950) return std::string("taskbar ") + OneOf({"minimize", "restore"});
    if (patient) return "wait 100";
    if (roll < 965) return "close Form1";
    if (roll < 980) return "taskbar close";
    return "logoff";
  }

  std::mt19937_64 rng_;
};

struct Line {
  long long ms;
  std::string event;
};

std::vector<Line> Lines(const std::string& trace) {
  std::vector<Line> lines;
  std::istringstream in(trace);
  std::string text;
  while (std::getline(in, text)) {
    size_t space = text.find(' ');
    lines.push_back({std::atoll(text.substr(0, space).c_str()), space == std::string::npos ? "" : text.substr(space + 1)});
  }
  return lines;
}

// What every run's trace must show, whatever the monkey did. Returns "" or the first fault.
std::string CheckTrace(const std::string& trace, bool& revealed) {
  std::vector<Line> lines = Lines(trace);
  if (lines.empty() || lines.back().event != "exit 0") return "the trace does not end with exit 0";
  std::string lastFire;
  std::vector<std::string> openedBy;  // the open notices, innermost last
  std::map<std::string, int> openCount;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    std::string where = "line " + std::to_string(i + 1) + " (" + std::to_string(l.ms) + " " + l.event + "): ";
    if (i > 0 && l.ms < lines[i - 1].ms) return where + "time went backwards";
    if (l.event.rfind("error", 0) == 0) return where + "an error box";
    if (l.event.rfind("fire ", 0) == 0) lastFire = l.event.substr(5);
    if (l.event.rfind("jpeg decode", 0) == 0) revealed = true;
    if (l.event.rfind("notice open", 0) == 0) {
      if (++openCount[lastFire] > 1) return where + "a second notice from " + lastFire + " while its first is open";
      openedBy.push_back(lastFire);
    }
    if (l.event == "notice close") {
      if (openedBy.empty()) return where + "a notice closed that never opened";
      --openCount[openedBy.back()];
      openedBy.pop_back();
    }
  }
  return "";
}

// Counts the script lines the runner took: the rest was never reached because the program ended.
int LinesTaken(const std::string& script, std::istringstream& in) {
  std::streamoff taken = in.eof() ? std::streamoff(script.size()) : std::streamoff(in.tellg());
  int n = 0;
  for (std::streamoff i = 0; i < taken && i < std::streamoff(script.size()); ++i) n += script[size_t(i)] == '\n';
  return n;
}

// Fails the whole process when `seed` is not done by the deadline: a hung run never returns, so
// the test cannot fail it from the inside.
class Watchdog {
 public:
  explicit Watchdog(uint64_t seed) : thread_([this, seed] {
      std::unique_lock lock(mutex_);
      if (!done_cv_.wait_for(lock, kSeedDeadline, [this] { return done_; })) {
        std::fprintf(stderr, "monkey seed %llu: no end after %lld s, the program hangs\n", (unsigned long long)seed,
                     (long long)kSeedDeadline.count());
        std::abort();
      }
    }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

class MonkeyTest : public ::testing::TestWithParam<uint64_t> {};

TEST_P(MonkeyTest, EveryRunEndsCleanly) {
  uint64_t seed = GetParam();
  Watchdog watchdog(seed);
  Monkey monkey(seed);
  int commands = 0, runs = 0, revealedRuns = 0;
  while (commands < kCommandsPerSeed) {
    std::string script = monkey.Script();
    std::istringstream in(script);
    std::ostringstream trace;
    int code = vindara::RunScenario(in, trace, {});
    ++runs;
    commands += LinesTaken(script, in);
    bool revealed = false;
    std::string fault = CheckTrace(trace.str(), revealed);
    revealedRuns += revealed;
    ASSERT_EQ(code, 0) << "seed " << seed << ", run " << runs << ":\n" << script;
    ASSERT_EQ(fault, "") << "seed " << seed << ", run " << runs << "\n--- script:\n" << script << "--- trace:\n" << trace.str();
  }
  // Without this the monkey could stop reaching the end of the sequence and nobody would notice.
  EXPECT_GT(revealedRuns, 0) << "seed " << seed << ": none of " << runs << " runs reached the result picture";
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeyTest, ::testing::Values(1, 2, 3, 20240229));

}  // namespace
