// Sections 2, 3 and 6: Vindara's whole sequence on the real clock, driven as a user would (XTest
// clicks and keys), watched from outside: idle wake-ups on the intro window and in the final
// state, peak memory, and the times of the markers and notices. The peers' windows get the same
// idle and memory readings. Peak memory is also taken on screens of three sizes, and on the largest
// at 192 ppi as well.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "bench/process.h"
#include "bench/sections.h"
#include "bench/snapshot.h"
#include "bench/watcher.h"
#include "bench/xvfb.h"

namespace bench {

namespace {

// Layout from windows/unit1.dfm and unit2.dfm (96 ppi, no window manager, so the client area is
// the whole window); on a denser screen each is scaled as the forms are.
constexpr int kStartButtonX = 168, kStartButtonY = 276;  // Form1.Button1's centre
constexpr int kQuitButtonX = 68, kQuitButtonY = 420;     // Form2.Button1's centre
constexpr int kMarkerX = 176, kMarkerWidth = 21, kMarkerHeight = 13, kMarkerPitch = 16;
constexpr int kPictureX = 0, kPictureY = 84, kPictureSize = 313;  // Form2.Panel1

const char kIntroName[] = "Vindara 1.0";
const char kProgressName[] = "Form2";
const char kCaptureName[] = "fotografering p\xC3\xA5g\xC3\xA5r!";
const char kNoticeName[] = "Vindara";  // the application title

IdleSample Idle(Watcher& watcher, pid_t pid, double ms) {
  ProcStatus before, after;
  ReadStatus(pid, before);
  // Keep reading our own connection (nothing goes to the program), so that nothing piles up.
  double end = NowMs() + ms;
  while (NowMs() < end) watcher.Pump(end - NowMs());
  ReadStatus(pid, after);
  return {after.voluntarySwitches - before.voluntarySwitches,
          after.involuntarySwitches - before.involuntarySwitches};
}

bool IsNotice(const TopLevel& t, double after) {
  return t.name == kNoticeName && t.width > 1 && t.mapTime > after;
}

// What RunSequence times, in its order.
std::vector<TimingEvent> TimedEvents() {
  std::vector<TimingEvent> events;
  for (auto [what, nominal] : {std::pair<const char*, double>{"first marker", 4000}, {"second marker", 7000},
                               {"third marker", 8000}, {"sit-still notice", 8000},
                               {"completion notice (from D)", 5000}}) {
    TimingEvent e;
    e.what = what;
    e.nominalMs = nominal;
    events.push_back(e);
  }
  return events;
}

// The server's Xft.dpi, which Vindara lays its forms out by; false when the server was not there.
bool SetServerDpi(const std::string& display, int ppi) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  std::string resources = "Xft.dpi:\t" + std::to_string(ppi) + "\n";
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
  XCloseDisplay(d);
  return true;
}

// One whole sequence; false (with the reason in `why`) when something did not come. `ppi` is the
// server's Xft.dpi.
bool RunSequence(const Config& config, Watcher& watcher, SequenceResult& result, bool last, std::string& why,
                 int ppi = 96) {
  auto fail = [&](std::string reason) {
    why = std::move(reason);
    return false;
  };
  auto at = [ppi](int designLength) { return int(std::lround(double(designLength) * ppi / 96)); };
  watcher.Reset();
  pid_t pid = Spawn({config.binDir + "/vindara"}, {"DISPLAY=" + config.display}, config.workDir + "/Vindara.log");
  struct Guard {
    pid_t pid;
    ~Guard() { Stop(pid); }
  } guard{pid};

  Window intro = watcher.WaitMappedNamed(kIntroName, NowMs() + 30000);
  if (!intro) return fail("no intro window");
  watcher.WaitQuiet(intro, 500, NowMs() + 10000);
  result.idle["Vindara intro"].push_back(Idle(watcher, pid, config.idleMs));

  double clicked = watcher.Click(intro, at(kStartButtonX), at(kStartButtonY));
  Window progress = watcher.WaitMappedNamed(kProgressName, NowMs() + 5000);
  if (!progress) return fail("no progress window after the start button");
  double shown = watcher.Find(progress)->mapTime;

  // Markers: the red of "OK!" appearing in each marker's box.
  const double nominal[3] = {4000, 7000, 8000};
  double markers[3];
  for (int i = 0; i < 3; ++i) {
    markers[i] = watcher.WaitPixels(
        progress, at(kMarkerX), at(i * kMarkerPitch), at(kMarkerWidth), at(kMarkerHeight),
        [](const Pixels& p) { return CountRed(p) >= 5; }, shown + nominal[i] + 2000, 1.0);
    if (markers[i] < 0) return fail("marker " + std::to_string(i + 1) + " never appeared");
  }
  Window notice = watcher.WaitMapped([&](const TopLevel& t) { return IsNotice(t, shown); }, shown + 10000);
  if (!notice) return fail("no sit-still notice");
  double noticeAt = watcher.Find(notice)->mapTime;

  // The user reads for a moment, then dismisses the notice with Enter: that is D.
  watcher.Pump(300);
  const TopLevel* n = watcher.Find(notice);
  watcher.MovePointer(notice, n->width / 2, n->height / 2);
  watcher.Pump(20);
  double dismissed = watcher.Key("Return");
  double noticeGone = watcher.WaitUnmapped(notice, dismissed + 3000);
  if (noticeGone < 0) return fail("the sit-still notice did not close on Return");
  Window capture = watcher.WaitMappedNamed(kCaptureName, dismissed + 3000);
  if (!capture) return fail("no capture window");
  Window completion =
      watcher.WaitMapped([&](const TopLevel& t) { return IsNotice(t, dismissed); }, dismissed + 8000);
  if (!completion) return fail("no completion notice");
  double completionAt = watcher.Find(completion)->mapTime;

  // Everything Vindara ever holds is alive now: two full-screen windows and a notice.
  if (last) ReadMemoryMap(pid, result.peakMap);

  watcher.Pump(300);
  const TopLevel* c = watcher.Find(completion);
  watcher.MovePointer(completion, c->width / 2, c->height / 2);
  watcher.Pump(20);
  double closedAt = watcher.Key("Return");
  if (watcher.WaitUnmapped(completion, closedAt + 3000) < 0) return fail("the completion notice did not close");
  if (watcher.WaitUnmapped(capture, closedAt + 3000) < 0) return fail("the capture window did not close");
  watcher.WaitQuiet(progress, 500, NowMs() + 10000);

  Pixels picture;
  watcher.Capture(progress, at(kPictureX), at(kPictureY), at(kPictureSize), at(kPictureSize), picture);
  std::set<uint32_t> colours(picture.data.begin(), picture.data.end());
  if (colours.size() < 100) return fail("the result picture is not shown");
  if (last) {
    Pixels whole;
    watcher.Capture(progress, 0, 0, at(640), at(480), whole);
    WritePng(config.workDir + "/Vindara-final.png", whole.width, whole.height, whole.data);
  }

  result.idle["Vindara final"].push_back(Idle(watcher, pid, config.idleMs));
  ProcStatus status;
  ReadStatus(pid, status);
  result.peakKb["Vindara"].push_back(double(status.hwmKb));
  result.finalRssKb.push_back(double(status.rssKb));
  if (last) ReadMemoryMap(pid, result.finalMap);

  watcher.Click(progress, at(kQuitButtonX), at(kQuitButtonY));
  int exit = WaitExit(pid, 5000);
  guard.pid = 0;
  if (exit == -1) {
    Stop(pid);
    return fail("the quit button did not end the program");
  }

  const double seen[4] = {markers[0], markers[1], markers[2], noticeAt};
  for (int i = 0; i < 4; ++i) {
    result.timing[size_t(i)].errorMs.push_back(seen[i] - shown - result.timing[size_t(i)].nominalMs);
    result.timing[size_t(i)].fromActionMs.push_back(seen[i] - clicked - result.timing[size_t(i)].nominalMs);
  }
  result.timing[4].errorMs.push_back(completionAt - dismissed - 5000);
  result.timing[4].fromActionMs.push_back(completionAt - dismissed - 5000);
  result.dismissLagMs.push_back(noticeGone - dismissed);
  result.showLagMs.push_back(shown - clicked);

  // Every moment of the run, from the progress window's map, for a closer look.
  const TopLevel* introSeen = watcher.Find(intro);
  std::FILE* raw = std::fopen((config.workDir + "/sequence-times.csv").c_str(), "a");
  if (raw) {
    std::fprintf(raw, "%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f\n", clicked - shown,
                 introSeen->unmapTime - shown, 0.0, markers[0] - shown, markers[1] - shown, markers[2] - shown,
                 noticeAt - shown, dismissed - shown, noticeGone - shown, watcher.Find(capture)->mapTime - shown,
                 completionAt - shown);
    std::fclose(raw);
  }
  return true;
}

}  // namespace

void MeasureMemory(const Config& config, MemoryResult& result) {
  // Memory does not depend on the clock: a few runs, no idle periods.
  Config quick = config;
  quick.idleMs = 0;
  // Their logs and times apart from the timed runs'.
  quick.workDir = config.workDir + "/memory";
  mkdir(quick.workDir.c_str(), 0755);
  const int runs = std::min(config.runs, 3);
  struct Case {
    int width, height, ppi;
  };
  for (auto [width, height, ppi] : {Case{1024, 768, 96}, Case{1920, 1080, 96}, Case{3840, 2160, 96},
                                    Case{3840, 2160, 192}}) {
    Xvfb server(width, height, 24);
    quick.display = server.Display();
    MemoryResult::Screen screen;
    screen.width = width;
    screen.height = height;
    screen.ppi = ppi;
    if (ppi != 96 && !SetServerDpi(quick.display, ppi)) screen.failures.push_back("Xft.dpi could not be set");
    Watcher watcher(quick.display);
    screen.runs.timing = TimedEvents();
    for (int run = 0; run < runs; ++run) {
      std::string why;
      if (!RunSequence(quick, watcher, screen.runs, false, why, ppi)) {
        screen.failures.push_back("run " + std::to_string(run + 1) + ": " + why);
        std::fprintf(stderr, "\nbench: memory run %d at %dx%d, %d ppi failed: %s\n", run + 1, width, height, ppi,
                     why.c_str());
      }
      std::fprintf(stderr, "\rbench: memory run %d/%d at %dx%d, %d ppi", run + 1, runs, width, height, ppi);
    }
    result.screens.push_back(std::move(screen));
  }
  std::fprintf(stderr, "\n");
}

void MeasureSequence(const Config& config, Watcher& watcher, SequenceResult& result) {
  if (std::FILE* raw = std::fopen((config.workDir + "/sequence-times.csv").c_str(), "w")) {
    std::fputs("click,intro unmapped,progress mapped,marker 1,marker 2,marker 3,sit-still notice,D,"
               "notice unmapped,capture mapped,completion notice\n", raw);
    std::fclose(raw);
  }
  result.timing = TimedEvents();
  for (int run = 0; run < config.runs; ++run) {
    std::string why;
    if (!RunSequence(config, watcher, result, run == config.runs - 1, why)) {
      ++result.failedRuns;
      result.failures.push_back("run " + std::to_string(run + 1) + ": " + why);
      std::fprintf(stderr, "\nbench: sequence run %d failed: %s\n", run + 1, why.c_str());
    }
    std::fprintf(stderr, "\rbench: sequence run %d/%d", run + 1, config.runs);
  }
  std::fprintf(stderr, "\n");
}

void MeasurePeersIdle(const Config& config, Watcher& watcher, SequenceResult& result) {
  std::vector<Program> programs = StartupPrograms(config);
  programs.erase(programs.begin());  // Vindara's own windows are measured in its sequence
  for (int run = 0; run < config.runs; ++run) {
    watcher.Reset();
    // Both peers idle side by side: an idle window does not disturb the other one's count.
    std::vector<pid_t> pids;
    bool ok = true;
    for (const Program& p : programs) {
      std::vector<std::string> env = p.env;
      env.push_back("DISPLAY=" + config.display);
      std::vector<std::string> argv = p.argv;
      pids.push_back(Spawn(argv, env, config.workDir + "/" + p.label + ".log"));
    }
    for (const Program& p : programs) {
      Window w = watcher.WaitMappedNamed(p.windowName, NowMs() + 30000);
      if (!w || !watcher.WaitQuiet(w, 500, NowMs() + 15000)) ok = false;
    }
    if (ok) {
      std::vector<ProcStatus> before(pids.size()), after(pids.size());
      for (size_t i = 0; i < pids.size(); ++i) ReadStatus(pids[i], before[i]);
      double end = NowMs() + config.idleMs;
      while (NowMs() < end) watcher.Pump(end - NowMs());
      for (size_t i = 0; i < pids.size(); ++i) {
        ReadStatus(pids[i], after[i]);
        result.idle[programs[i].label].push_back(
            {after[i].voluntarySwitches - before[i].voluntarySwitches,
             after[i].involuntarySwitches - before[i].involuntarySwitches});
        result.peakKb[programs[i].label].push_back(double(after[i].hwmKb));
        if (run == config.runs - 1) ReadMemoryMap(pids[i], result.peerMaps[programs[i].label]);
      }
    } else {
      std::fprintf(stderr, "\nbench: peers' idle run %d: a window did not come up\n", run + 1);
    }
    for (pid_t pid : pids) Stop(pid);
    watcher.Pump(20);
    std::fprintf(stderr, "\rbench: peers' idle run %d/%d", run + 1, config.runs);
  }
  std::fprintf(stderr, "\n");
}

}  // namespace bench
