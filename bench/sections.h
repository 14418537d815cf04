#pragma once
// The bench's measurements, one function per section of BENCHMARKS.md. Each returns raw samples;
// report.cpp turns them into medians, ratios and the tables.
#include <map>
#include <string>
#include <vector>

#include "bench/process.h"

namespace bench {

class Watcher;

struct Config {
  std::string binDir;     // where vindara and vindara-scenario are
  std::string sourceDir;  // the repository, for picture/orangutan.jpg
  std::string workDir;    // logs, callgrind files, texts for the peers, screenshots
  std::string display;    // ":N" of our Xvfb
  int runs = 15;
  double idleMs = 10000;
  // The paint section again on a fresh server, as that many invocations in a row: single ones
  // differ by 2x on a busy machine, so its goals are judged on the median of the rounds.
  int paintRounds = 3;
  std::string loadBefore;  // the 1-minute load average when the run began
};

// A program we start and watch: Vindara or one of its peers.
struct Program {
  std::string label;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string windowName;  // the top-level window that counts as "the window"
  // Removed before every start: Vindara's font face cache, for a start that finds none.
  std::string coldCache;
};
// Vindara, xmessage and zenity, the peers showing the intro text.
std::vector<Program> StartupPrograms(const Config& config);
// Vindara as a first start after installation sees it: without its font face cache file.
Program ColdStart(const Config& config);

struct StartupResult {
  std::map<std::string, std::vector<double>> paintedMs;  // exec to window mapped and text painted
  std::map<std::string, std::vector<double>> mappedMs;   // exec to window mapped
  std::map<std::string, std::vector<double>> instructions;  // callgrind, by program
  std::map<std::string, std::vector<double>> minorFaults;   // from exec to the text painted
  std::map<std::string, std::vector<double>> cpuMs;         // the same, time on a CPU
};
void MeasureStartup(const Config& config, Watcher& watcher, StartupResult& result);
void MeasureInstructions(const Config& config, Watcher& watcher, StartupResult& result);

struct IdleSample {
  long voluntary = 0, involuntary = 0;
};
struct TimingEvent {
  std::string what;
  double nominalMs = 0;
  std::vector<double> errorMs;  // measured minus nominal, one per run
  // The same from the user's action that started the count: the start button's click (the
  // progress window's timers start in the handler of that click, before the window is on the
  // screen) or D.
  std::vector<double> fromActionMs;
};
struct SequenceResult {
  std::map<std::string, std::vector<IdleSample>> idle;  // "Vindara intro", "Vindara final", peers
  std::map<std::string, std::vector<double>> peakKb;    // VmHWM, by program
  std::vector<double> finalRssKb;                       // Vindara's VmRSS in the final state
  std::vector<TimingEvent> timing;
  std::vector<double> dismissLagMs;  // key press to the notice's unmap, as seen from outside
  std::vector<double> showLagMs;     // the start button's click to the progress window's map
  MemoryMap peakMap;                 // Vindara at the completion notice, last run
  MemoryMap finalMap;                // Vindara in the final state, last run
  std::map<std::string, MemoryMap> peerMaps;
  int failedRuns = 0;
  std::vector<std::string> failures;
};
// Vindara's whole sequence under the real clock, driven through XTest; idle, memory and timing.
void MeasureSequence(const Config& config, Watcher& watcher, SequenceResult& result);
// The peers' windows: idle switches and peak memory.
void MeasurePeersIdle(const Config& config, Watcher& watcher, SequenceResult& result);

// Vindara's whole sequence, a few times, on a private Xvfb of each size: its peak and final memory.
struct MemoryResult {
  struct Screen {
    int width = 0, height = 0;
    int ppi = 96;  // the server's Xft.dpi
    SequenceResult runs;  // peakKb["Vindara"] and finalRssKb are what counts
    std::vector<std::string> failures;
  };
  std::vector<Screen> screens;
};
void MeasureMemory(const Config& config, MemoryResult& result);

struct PaintResult {
  std::vector<double> repaintMs;    // Form3: invalidate all, paint, present (steady state)
  std::vector<double> paintMs;      // of which PaintInvalid itself: painting, and the put handed over
  std::vector<double> presentMs;    // the present alone
  std::vector<double> firstShowMs;  // Show right after a hide: pixels handed over, painted, presented
  std::vector<double> freshShowMs;  // Show after the loop went idle: fresh pixels, painted, presented
  std::vector<double> floorMs;      // bare XShmPutImage of the same size, synced
  std::vector<double> floorAfterWaitMs;  // the same after the 2 ms wait that precedes each showing
  std::vector<double> fillMs;       // one colour written over a buffer of that size
  // The floor's two steps one after the other, as a repaint takes them: one colour over the
  // floor's own segment, then its put, synced; and the fill alone in that sequence, over pixels
  // the server read last, as a painting's are.
  std::vector<double> fillThenPutMs;
  std::vector<double> fillAfterPutMs;
  int width = 0, height = 0;
};
PaintResult MeasurePaint(const Config& config);

struct DecodeResult {
  int ppi = 96;                     // the screen density the picture is drawn at
  int scaleEighths = 8;             // libjpeg's scale at that density, N/8
  std::vector<double> jpegImageMs;  // TJPEGImage's first Draw (decode and blit)
  std::vector<double> blitMs;       // its second Draw: the blit alone
  std::vector<double> bareMs;       // libjpeg alone, same bytes and settings, at that scale
  int width = 0, height = 0;
  size_t bytes = 0;
};
// At 96 ppi first, then at 120, 144, 192 (libjpeg's own scales) and 288 ppi (16/8 and a filter).
std::vector<DecodeResult> MeasureDecode(const Config& config);

}  // namespace bench
