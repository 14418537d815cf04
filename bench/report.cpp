/*
 * Turns the raw samples of a benchmark run into one Markdown text, returned as a string; nothing
 * is written to disk here. The set of section names in the results decides which tables appear,
 * and inside them samples are looked up by program label, reduced to medians and passed through
 * small formatters that build the cells. A figure that is NaN travels through the arithmetic
 * unchanged and ends as a dash, both in its own cell and in the verdict. Verdicts compare the
 * unrounded numbers, so a printed ratio can look equal to its limit and still miss it. Machine,
 * clock and load are read during the call, so it belongs after the measurements.
 */
#include "bench/report.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "bench/stats.h"

namespace bench {

namespace {

// NaN stands for "not measured" and becomes a dash, which keeps "nan" out of the tables. Otherwise
// the value is rounded to `decimals` places: 12.34 gives "12.3", and with 0 decimals "12".
std::string Fmt(double v, int decimals = 1) {
  if (std::isnan(v)) return "–";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// A zero divisor gives a dash as well as a NaN on either side, so no "inf" reaches a cell.
// Example: 3 against 2 gives "1.50x".
std::string Ratio(double a, double b) {
  if (std::isnan(a) || std::isnan(b) || b == 0) return "–";
  return Fmt(a / b, 2) + "x";
}

// `known` has to be tested first: a comparison with NaN is false, so a figure that was never
// measured would otherwise be printed as a missed goal.
std::string Met(bool known, bool met) { return !known ? "–" : met ? "yes" : "**no**"; }

// Returns a reference, so a missing key needs an object that outlives the call; the static empty
// vector serves for that. The map is const and is not given a new entry by the lookup.
const std::vector<double>& Samples(const std::map<std::string, std::vector<double>>& m, const std::string& key) {
  static const std::vector<double> none;
  auto it = m.find(key);
  return it == m.end() ? none : it->second;
}

double MedianOf(const std::map<std::string, std::vector<double>>& m, const std::string& key) {
  return Median(Samples(m, key));
}

// Value of the first line that starts with `key`, as in /proc files of the form "key : value".
// "MemTotal:  16384 kB" gives "16384 kB". A file that cannot be opened and a key that is not found
// both give "?".
std::string FirstLine(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) {
      // Without a colon, find returns npos and adding 1 wraps to 0, so the whole line is taken.
      std::string v = line.substr(line.find(':') + 1);
      v.erase(0, v.find_first_not_of(" \t"));
      return v;
    }
  return "?";
}

// Each part falls back by itself when its source is unreadable: the names to "?", the memory to 0
// GiB because atof finds no number in "?".
std::string Machine() {
  std::string os = "?";
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);)
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      // 12 is the length of "PRETTY_NAME="; the value after it is usually quoted, and the quotes
      // are cut off next.
      os = line.substr(12);
      if (os.size() >= 2 && os.front() == '"') os = os.substr(1, os.size() - 2);
    }
  std::string mem = FirstLine("/proc/meminfo", "MemTotal");
  // /proc/meminfo counts in kB, and 1048576 of those are one GiB. atof stops at the unit, so
  // "16384000 kB" becomes 15.6 and is printed as 16.
  double memGiB = std::atof(mem.c_str()) / 1048576.0;
  utsname u{};
  uname(&u);
  std::ostringstream out;
  out << FirstLine("/proc/cpuinfo", "model name") << ", " << sysconf(_SC_NPROCESSORS_ONLN) << " cores, "
      << Fmt(memGiB, 0) << " GiB; " << os << ", Linux " << u.release;
  return out.str();
}

// Takes just the first field, the 1-minute average, to match the figure saved before the run. If
// the file cannot be read the result is "0.00".
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return Fmt(one, 2);
}

// gmtime, not localtime, because the format string itself promises UTC.
std::string Today() {
  std::time_t now = std::time(nullptr);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  return buf;
}

// Picks one of the two counters out of each sample and widens it to double, the type the medians
// work on.
std::vector<double> Field(const std::vector<IdleSample>& v, bool voluntary) {
  std::vector<double> out;
  for (const IdleSample& s : v) out.push_back(double(voluntary ? s.voluntary : s.involuntary));
  return out;
}

// "median (max)" of voluntary + involuntary switches.
std::string IdleCell(const SequenceResult& r, const std::string& key) {
  // The two counters are reduced separately, so the medians may come from different runs. Samples
  // 0+1, 2+0 and 0+0 give "0 + 0 (max 2 + 1)".
  auto it = r.idle.find(key);
  if (it == r.idle.end() || it->second.empty()) return "–";
  std::vector<double> v = Field(it->second, true), i = Field(it->second, false);
  return Fmt(Median(v), 0) + " + " + Fmt(Median(i), 0) + " (max " + Fmt(Max(v), 0) + " + " + Fmt(Max(i), 0) + ")";
}

// Stricter than the median shown in the cell: a single switch in a single run misses the goal,
// even where the median is 0. A key without an entry does not count as idle.
bool IdleZero(const SequenceResult& r, const std::string& key) {
  auto it = r.idle.find(key);
  if (it == r.idle.end()) return false;
  for (const IdleSample& s : it->second)
    if (s.voluntary || s.involuntary) return false;
  return true;
}

// Takes KiB as /proc reports them: 1536 gives "1.5".
std::string MiB(long kb) { return Fmt(double(kb) / 1024.0, 1); }

// Showing the full-screen capture window before its pixels lived in shared memory, in bare puts of
// the same size (4.4 ms, the run of 2026-12-15 in BENCHMARKS.md); the goal is half of it, as a
// ratio so that it carries over to another machine.
constexpr double kShowBeforePuts = 5.8;
// Start-up before the font face cache, in xmessage's of the same run (the measurement of
// 2026-12-15 on a fresh machine: 24.4 ms against 30.3, 51.7 million instructions against 59.8). A
// start without the cache file must not get slower than that.
constexpr double kColdMsBeforeCache = 0.81;
constexpr double kColdInstructionsBeforeCache = 0.86;

}  // namespace

// The load before the run comes in with the config because it can't be measured any more at this
// point; the load after it is read here.
std::string Report(const Config& config, const Results& r) {
  std::ostringstream out;
  out << "Run of " << Today() << " on " << Machine() << "; load average " << config.loadBefore
      << " before, " << LoadAverage() << " after.\n"
      << "Xvfb " << "1920x1080x24, no window manager; " << config.runs << " runs per figure, medians; idle window "
      << Fmt(config.idleMs / 1000, 0) << " s; the watcher "
      << (r.realTime ? "ran under SCHED_FIFO" : "could not get SCHED_FIFO (its time stamps may lag under load)")
      << ", its round trip to the server (XSync) took " << Fmt(r.roundTripMs, 3) << " ms.\n\n";

  const StartupResult& s = r.startup;
  const SequenceResult& q = r.sequence;
  // The sequence supplies Vindara's idle and memory figures, the peers' section those of xmessage
  // and zenity. Either one is enough to print the shared rows.
  bool peers = r.ran.count("peers"), sequence = r.ran.count("sequence");
  if (r.ran.count("startup") || r.ran.count("instructions") || sequence || peers) {
    // Eight columns: a row added below must fill or leave blank eight cells, or the table shifts.
    out << "| Measure | Vindara | xmessage | zenity | Vindara / xmessage | Vindara / zenity | Goal | Met |\n"
        << "|---|---:|---:|---:|---:|---:|---|---|\n";
    if (r.ran.count("startup")) {
      double v = MedianOf(s.mappedMs, "Vindara"), x = MedianOf(s.mappedMs, "xmessage"),
             z = MedianOf(s.mappedMs, "zenity");
      out << "| 1. Start-up, exec to window mapped (ms) | " << Fmt(v) << " | " << Fmt(x) << " | " << Fmt(z) << " | "
          << Ratio(v, x) << " | " << Ratio(v, z) << " | | |\n";
      // The three variables are reused. `x` and `z` must still hold the painted medians when the
      // row for the start without a cache file is built, so that row has to stay before the loops
      // that overwrite them.
      v = MedianOf(s.paintedMs, "Vindara"), x = MedianOf(s.paintedMs, "xmessage"), z = MedianOf(s.paintedMs, "zenity");
      bool known = !std::isnan(v) && !std::isnan(x) && !std::isnan(z);
      // Both limits must hold. With xmessage at 30 ms and zenity at 80 ms they are 15 and 20 ms,
      // so 16 ms misses the goal although it beats a quarter of zenity.
      out << "| 1. Start-up, exec to text painted (ms) | " << Fmt(v) << " | " << Fmt(x) << " | " << Fmt(z) << " | "
          << Ratio(v, x) << " | " << Ratio(v, z) << " | ≤ 0.5x xmessage, ≤ 0.25x zenity | "
          << Met(known, v <= x / 2 && v <= z / 4) << " |\n";
      // Only Vindara is started cold; the peers' figures are those of their ordinary start.
      double c = MedianOf(s.paintedMs, "Vindara cold");
      out << "| 1. Start-up without the font face cache file, exec to text painted (ms) | " << Fmt(c) << " | " << Fmt(x)
          << " | " << Fmt(z) << " | " << Ratio(c, x) << " | " << Ratio(c, z) << " | ≤ " << Fmt(kColdMsBeforeCache, 2)
          << "x xmessage (before the cache) | " << Met(!std::isnan(c) && !std::isnan(x), c <= x * kColdMsBeforeCache)
          << " |\n";
      // Time on a CPU does not count the time spent waiting for one, which on a loaded machine
      // is most of the wall time. Each fresh page costs the kernel time that no instruction
      // count shows.
      for (const char* label : {"Vindara", "Vindara cold"}) {
        v = MedianOf(s.cpuMs, label), x = MedianOf(s.cpuMs, "xmessage"), z = MedianOf(s.cpuMs, "zenity");
        // The label is compared as a std::string because == on two const char pointers would
        // compare addresses, not text.
        out << "| 1. Start-up, time on a CPU to text painted" << (label == std::string("Vindara") ? "" : ", without the cache file")
            << " (ms, /proc/PID/schedstat) | " << Fmt(v) << " | " << Fmt(x) << " | " << Fmt(z) << " | " << Ratio(v, x) << " | "
            << Ratio(v, z) << " | | |\n";
      }
      for (const char* label : {"Vindara", "Vindara cold"}) {
        v = MedianOf(s.minorFaults, label), x = MedianOf(s.minorFaults, "xmessage"), z = MedianOf(s.minorFaults, "zenity");
        out << "| 1. Start-up, minor page faults to text painted" << (label == std::string("Vindara") ? "" : ", without the cache file")
            << " | " << Fmt(v, 0) << " | " << Fmt(x, 0) << " | " << Fmt(z, 0) << " | " << Ratio(v, x) << " | "
            << Ratio(v, z) << " | | |\n";
      }
    }
    if (r.ran.count("instructions")) {
      double v = MedianOf(s.instructions, "Vindara") / 1e6, x = MedianOf(s.instructions, "xmessage") / 1e6,
             z = MedianOf(s.instructions, "zenity") / 1e6, h = MedianOf(s.instructions, "Vindara headless") / 1e6;
      // zenity is left out on purpose: this goal is against xmessage alone, and a missing zenity
      // figure must not hide the verdict.
      bool known = !std::isnan(v) && !std::isnan(x);
      out << "| 1. Start-up instructions to the painted window, then SIGTERM (millions, callgrind) | " << Fmt(v)
          << " | " << Fmt(x) << " | " << Fmt(z) << " | " << Ratio(v, x) << " | " << Ratio(v, z)
          << " | ≤ 0.25x xmessage | " << Met(known, v <= x / 4) << " |\n";
      double c = MedianOf(s.instructions, "Vindara cold") / 1e6;
      out << "| 1. The same without the font face cache file (millions) | " << Fmt(c) << " | " << Fmt(x) << " | "
          << Fmt(z) << " | " << Ratio(c, x) << " | " << Ratio(c, z) << " | ≤ " << Fmt(kColdInstructionsBeforeCache, 2)
          << "x xmessage (before the cache) | " << Met(!std::isnan(c) && !std::isnan(x), c <= x * kColdInstructionsBeforeCache)
          << " |\n";
      // The headless run has no counterpart among the peers, so the cells for them, the ratios and
      // the goal stay blank.
      out << "| 1. Start-up instructions, headless (`vindara-scenario`, script `close Form1`) (millions) | "
          << Fmt(h) << " | | | | | | |\n";
    }
    if (sequence || peers) {
      std::string idle = Fmt(config.idleMs / 1000, 0) + " s";
      // The verdict depends on `sequence`, not on the peers: when only the peers ran, Vindara's
      // cell is a dash and so is the verdict.
      out << "| 2. Idle on the first window, " << idle << ": voluntary + involuntary switches | "
          << IdleCell(q, "Vindara intro") << " | " << IdleCell(q, "xmessage") << " | " << IdleCell(q, "zenity")
          << " | | | 0 | " << Met(sequence, IdleZero(q, "Vindara intro")) << " |\n";
      out << "| 2. Idle in the final state, " << idle << ": voluntary + involuntary switches | "
          << IdleCell(q, "Vindara final") << " | | | | | 0 | " << Met(sequence, IdleZero(q, "Vindara final"))
          << " |\n";
      // The samples are in KiB, so dividing by 1024 gives MiB.
      double v = MedianOf(q.peakKb, "Vindara") / 1024, x = MedianOf(q.peakKb, "xmessage") / 1024,
             z = MedianOf(q.peakKb, "zenity") / 1024;
      out << "| 3. Peak RSS, VmHWM (MiB): Vindara over the whole sequence, peers on their window | " << Fmt(v)
          << " | " << Fmt(x) << " | " << Fmt(z) << " | " << Ratio(v, x) << " | " << Ratio(v, z)
          << " | < zenity | " << Met(!std::isnan(v) && !std::isnan(z), v < z) << " |\n";
    }
    out << "\n";
  }

  if (sequence || peers) {
    out << "Resident memory by kind (MiB, from /proc/PID/smaps of the last run):\n\n"
        << "| Kind | Vindara, completion notice open | Vindara, final state | xmessage | zenity |\n"
        << "|---|---:|---:|---:|---:|\n";
    // A peer without a map yields a zeroed one, so its column shows 0.0 rather than a dash.
    auto peer = [&](const std::string& k) {
      auto it = q.peerMaps.find(k);
      return it == q.peerMaps.end() ? MemoryMap{} : it->second;
    };
    MemoryMap a = q.peakMap, b = q.finalMap, x = peer("xmessage"), z = peer("zenity");
    // The pointer to member picks the kind of memory, so one lambda prints the same field from all
    // four maps.
    auto row = [&](const char* name, long MemoryMap::*f) {
      out << "| " << name << " | " << MiB(a.*f) << " | " << MiB(b.*f) << " | " << MiB(x.*f) << " | " << MiB(z.*f)
          << " |\n";
    };
    row("pixel buffers (anonymous blocks of 1 MiB and more)", &MemoryMap::largeAnonKb);
    row("shared memory (MIT-SHM: backing bitmaps of large windows)", &MemoryMap::sharedKb);
    row("heap and small blocks", &MemoryMap::heapKb);
    row("fonts and fontconfig caches", &MemoryMap::fontsKb);
    row("shared libraries", &MemoryMap::librariesKb);
    row("the program itself", &MemoryMap::programKb);
    row("stack", &MemoryMap::stackKb);
    row("other", &MemoryMap::otherKb);
    // TotalKb adds the same eight kinds that have rows above, so each column sums to its total
    // except for rounding. A new kind needs both a row here and a term there.
    out << "| total resident | " << MiB(a.TotalKb()) << " | " << MiB(b.TotalKb()) << " | " << MiB(x.TotalKb())
        << " | " << MiB(z.TotalKb()) << " |\n\n";
  }

  if (r.ran.count("memory")) {
    out << "| 3. Screen | One screen of 32-bit pixels (MiB) | Peak RSS over the sequence, VmHWM (MiB) | "
           "RSS in the final state (MiB) | Goal: peak ≤ one screen + 10 MiB | Met |\n"
        << "|---|---:|---:|---:|---:|---|\n";
    for (const MemoryResult::Screen& m : r.memory.screens) {
      // Four bytes per pixel; the cast comes first so that the product is not computed in int.
      // 1920x1080 gives 8294400 bytes, 7.9 MiB, and thus a goal of 17.9 MiB.
      double screen = double(m.width) * m.height * 4 / 1048576.0;
      // The goal is judged on the median peak; the maximum is printed beside it for information
      // only.
      double peak = MedianOf(m.runs.peakKb, "Vindara") / 1024, settled = Median(m.runs.finalRssKb) / 1024;
      out << "| " << m.width << "x" << m.height << (m.ppi != 96 ? " at " + std::to_string(m.ppi) + " ppi" : "")
          << " | " << Fmt(screen) << " | " << Fmt(peak) << " (max "
          << Fmt(Max(Samples(m.runs.peakKb, "Vindara")) / 1024) << ") | " << Fmt(settled) << " | ≤ "
          << Fmt(screen + 10) << " | " << Met(!std::isnan(peak), peak <= screen + 10) << " |\n";
    }
    // The blank line ends the table, so that the failures below start a list of their own.
    out << "\n";
    for (const MemoryResult::Screen& m : r.memory.screens)
      for (const std::string& f : m.failures)
        out << "- failed memory run at " << m.width << "x" << m.height << ", " << m.ppi << " ppi: " << f << "\n";
  }

  if (r.ran.count("paint") || r.ran.count("decode")) {
    if (r.ran.count("paint") && !r.paint.empty())
      out << "Paint: " << r.paint.size()
          << " rounds, each on a fresh Xvfb as a separate invocation would be, "
          << (r.paintRealTime ? "the harness and the server under SCHED_FIFO"
                              : "at the ordinary priority (SCHED_FIFO was refused: expect rounds to differ)")
          << "; figures are the median of the rounds, with each round's ratio in brackets.\n\n";
    out << "| Measure | Vindara | Floor | Ratio | Goal | Met |\n|---|---:|---:|---:|---|---|\n";
    // The check for an empty vector also protects the call of front() further down.
    if (r.ran.count("paint") && !r.paint.empty()) {
      // Per round the medians of its samples and their ratio; the table gives the median of the
      // rounds, and each round's ratio beside it.
      struct Figure {
        // Parallel lists with one entry per round. The ratio shown is the median of the rounds'
        // ratios, not the ratio of the two medians: values 10, 12, 30 over floors 5, 10, 20 give
        // ratios 2.0, 1.2, 1.5 and so 1.5, whereas 12 / 10 would be 1.2. Comparing within a round
        // keeps a slow round's value against its own slow floor.
        std::vector<double> value, floor, ratio;
        double Value() const { return Median(value); }
        double Floor() const { return Median(floor); }
        double RatioMedian() const { return Median(ratio); }
        // Dividing by 1 borrows Ratio's dash and "x" suffix. Three rounds read "1.50x (2.00, 1.20,
        // 1.50)"; a single round gets no brackets, as they would only repeat it.
        std::string Ratios() const {
          std::string all = Ratio(RatioMedian(), 1);
          if (ratio.size() < 2) return all;
          all += " (";
          for (size_t i = 0; i < ratio.size(); ++i) all += (i ? ", " : "") + Fmt(ratio[i], 2);
          return all + ")";
        }
        // The only place that appends, which keeps the three lists the same length and in round
        // order.
        void Add(double v, double f) {
          value.push_back(v);
          floor.push_back(f);
          ratio.push_back(v / f);
        }
      };
      Figure repaint, sequence, present, painting, painted, paintedCold, fresh, show, showAfterWait;
      for (const PaintResult& p : r.paint) {
        // First level of the reduction: samples to one median per round. The second, over the
        // rounds, happens in Figure.
        double v = Median(p.repaintMs), f = Median(p.floorMs), fill = Median(p.fillMs), pr = Median(p.presentMs);
        // The floor is the sum of two medians timed apart: a fill of 0.8 ms and a put of 1.2 ms
        // give 2.0 ms, so a repaint of 2.2 ms has the ratio 1.10. The next figure sets the same
        // repaint against both steps timed as one.
        repaint.Add(v, fill + f);
        sequence.Add(v, Median(p.fillThenPutMs));
        present.Add(pr, f);
        // Derived by subtraction: a repaint of 3.0 ms with a present of 1.2 ms leaves 1.8 ms of
        // painting. The figure after it is timed directly and can differ.
        painting.Add(v - pr, fill);
        painted.Add(Median(p.paintMs), fill);
        paintedCold.Add(Median(p.paintMs), Median(p.fillAfterPutMs));
        fresh.Add(Median(p.freshShowMs), f);
        show.Add(Median(p.firstShowMs), f);
        // Same showing times as the line before, with another floor, so only the ratio and the
        // floor column change.
        showAfterWait.Add(Median(p.firstShowMs), Median(p.floorAfterWaitMs));
      }
      // The size in the row title is taken from the first round and stands for all of them.
      const PaintResult& first = r.paint.front();
      std::string size = std::to_string(first.width) + "x" + std::to_string(first.height);
      // `limit` decides the verdict and `goal` is only its text, so the two must be changed
      // together. A limit of 0 marks a row without a goal and leaves the last cell empty.
      auto row = [&](const std::string& what, const Figure& x, const std::string& goal, double limit) {
        bool known = !std::isnan(x.RatioMedian());
        out << "| " << what << " | " << Fmt(x.Value(), 2) << " | " << Fmt(x.Floor(), 2) << " | " << x.Ratios() << " | "
            << goal << " | " << (limit > 0 ? Met(known, x.RatioMedian() <= limit) : "") << " |\n";
      };
      row("4. Full repaint and present of the capture window, " + size +
              " (ms); floor: one colour over the pixels + bare XShmPutImage + XSync, each timed on its own",
          repaint, "≤ 1.15x", 1.15);
      row("4. The same against the floor's two steps timed together: one colour over the floor's own segment, "
          "then its put + XSync (ms)",
          sequence, "", 0);
      row("4. Present of the drawn window alone (an expose, an uncover) (ms); floor: bare XShmPutImage + XSync",
          present, "≤ 1.1x", 1.1);
      row("4. of which the painting (repaint minus present) (ms); floor: one colour over the pixels", painting, "", 0);
      row("4. the painting timed alone: `PaintInvalid` until the put is handed over (ms); floor: one colour over "
          "the pixels",
          painted, "", 0);
      row("4. the same against one colour over the floor's own segment right after the server read it, as the "
          "painting's pixels are (ms)",
          paintedCold, "", 0);
      row("4. Showing it after the loop went idle: fresh pixels, map, paint, present (ms); floor: bare XShmPutImage + "
          "XSync",
          fresh, "", 0);
      // Half of 5.8 is 2.9, used both for the text and for the verdict.
      row("4. Showing it over a window just covered or hidden: pixels handed over, map, paint, present (ms); floor: "
          "bare XShmPutImage + XSync",
          show, "≤ " + Fmt(kShowBeforePuts / 2, 1) + "x (half of " + Fmt(kShowBeforePuts, 1) + "x)",
          kShowBeforePuts / 2);
      row("4. The same against the bare put after the same 2 ms wait that comes before each showing (ms)",
          showAfterWait, "", 0);
    }
    if (r.ran.count("decode")) {
      for (const DecodeResult& d : r.decode) {
        double v = Median(d.jpegImageMs), f = Median(d.bareMs);
        // The first draw decodes and blits, the second only blits, so their difference is the
        // decode: 5.0 ms minus 0.4 ms leaves 4.6 ms to compare with bare libjpeg.
        double b = Median(d.blitMs), dec = v - b;
        // This density gets two rows, the whole first draw without a goal and the decode with one;
        // the other densities get the decode row alone.
        if (d.ppi == 96) {
          out << "| 5. TJPEGImage first draw, " << d.width << "x" << d.height << " (" << d.bytes
              << " bytes) (ms); floor: libjpeg alone, same settings | " << Fmt(v, 3) << " | " << Fmt(f, 3) << " | "
              << Ratio(v, f) << " | | |\n"
              << "| 5. of which the decode (first draw minus a second, blit-only draw) (ms) | " << Fmt(dec, 3)
              << " | " << Fmt(f, 3) << " | " << Ratio(dec, f) << " | ≤ 1.05x | "
              << Met(!std::isnan(dec), dec <= 1.05 * f) << " |\n";
          continue;
        }
        // Where libjpeg's scale is the density's, the decode is libjpeg's at that scale and no
        // more; past its largest scale a filter follows, which may cost half a decode more.
        bool exact = d.scaleEighths * 96 == 8 * d.ppi;
        // `exact` tests N/8 == ppi/96 multiplied out, so it stays in integers. 12/8 at 144 ppi
        // gives 1152 on both sides and the tight limit; 16/8 at 288 ppi gives 1536 against 2304,
        // so the filter's allowance applies.
        double limit = exact ? 1.05 : 1.5;
        out << "| 5. the decode at " << d.ppi << " ppi, " << d.width << "x" << d.height
            << (exact ? "" : ", then the filter") << " (ms); floor: libjpeg alone at " << d.scaleEighths << "/8 | "
            << Fmt(dec, 3) << " | " << Fmt(f, 3) << " | " << Ratio(dec, f) << " | ≤ " << Fmt(limit, 2) << "x | "
            << Met(!std::isnan(dec), dec <= limit * f) << " |\n";
      }
    }
    out << "\n";
  }

  if (sequence) {
    out << "| 6. Event | Nominal (ms) | Median error (ms) | Median abs. error (ms) | Max abs. error (ms) "
           "| Median error from the click / D (ms) |\n"
        << "|---|---:|---:|---:|---:|---:|\n";
    // Absolute errors of all events and runs in one pool; the goals below are judged on it, not
    // event by event.
    std::vector<double> all;
    for (const TimingEvent& e : q.timing) {
      // Signed and absolute errors answer different questions: -3, 1 and 2 ms have a median of 1,
      // a slight lateness, but a median absolute error of 2 and a maximum of 3.
      std::vector<double> abs;
      for (double v : e.errorMs) abs.push_back(std::fabs(v));
      all.insert(all.end(), abs.begin(), abs.end());
      out << "| " << e.what << " | " << Fmt(e.nominalMs, 0) << " | " << Fmt(Median(e.errorMs), 2) << " | "
          << Fmt(Median(abs), 2) << " | " << Fmt(Max(abs), 2) << " | " << Fmt(Median(e.fromActionMs), 2) << " |\n";
    }
    // Two separate verdicts: the median tolerates a few outliers, while one event more than 10 ms
    // off in one run is enough to miss the second goal.
    double med = Median(all), max = Max(all);
    out << "| **all events** | | | " << Fmt(med, 2) << " | " << Fmt(max, 2) << " | |\n\n"
        << "Goal: median abs. error ≤ 2 ms: " << Met(!std::isnan(med), med <= 2) << "; none above 10 ms: "
        << Met(!std::isnan(max), max <= 10) << ". The start button's click to the progress window's map: median "
        << Fmt(Median(q.showLagMs), 2) << " ms (max " << Fmt(Max(q.showLagMs), 2)
        << "); the key press D to the sit-still notice's unmap: median " << Fmt(Median(q.dismissLagMs), 2)
        << " ms.\n";
    // Printed below the figures so that a reader sees when some runs failed.
    if (q.failedRuns) {
      out << "\nFailed sequence runs: " << q.failedRuns << "\n";
      for (const std::string& f : q.failures) out << "- " << f << "\n";
    }
  }
  return out.str();
}

}  // namespace bench
