// Section 1: start-up, from exec to the first window mapped and its text painted, for Vindara and
// its peers in turn; and the instructions that start-up costs, counted by callgrind.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bench/process.h"
#include "bench/sections.h"
#include "bench/snapshot.h"
#include "bench/watcher.h"

namespace bench {

namespace {

// The intro memo's lines as the window description stores them ('text'#228'text' pieces), in
// Windows-1252, so the peers show exactly the text Vindara shows.
std::string IntroText(const std::string& sourceDir) {
  std::ifstream in(sourceDir + "/windows/unit1.dfm");
  if (!in) throw std::runtime_error("cannot read windows/unit1.dfm");
  std::string line, text;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside) {
      inside = line.find("Lines.Strings = (") != std::string::npos;
      continue;
    }
    size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos || (line[i] != '\'' && line[i] != '#')) break;
    while (i < line.size() && (line[i] == '\'' || line[i] == '#')) {
      if (line[i] == '#') {
        size_t end = line.find_first_not_of("0123456789", i + 1);
        text += char(std::stoi(line.substr(i + 1, end - i - 1)));
        i = end;
      } else {
        for (++i; i < line.size(); ++i) {
          if (line[i] == '\'' && i + 1 < line.size() && line[i + 1] == '\'') text += '\'', ++i;
          else if (line[i] == '\'') break;
          else text += line[i];
        }
        ++i;
      }
    }
    // Trailing blanks of a stored line are not seen; a peer would only wrap on them.
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += '\n';
    if (line.find(')', i) != std::string::npos) break;
  }
  return text;
}

std::string Latin1ToUtf8(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) out += char(c);
    else out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
  }
  return out;
}

pid_t Start(const Config& config, const Program& p, const std::vector<std::string>& prefix = {}) {
  if (!p.coldCache.empty()) std::filesystem::remove_all(p.coldCache);
  std::vector<std::string> argv = prefix;
  argv.insert(argv.end(), p.argv.begin(), p.argv.end());
  std::vector<std::string> env = p.env;
  env.push_back("DISPLAY=" + config.display);
  return Spawn(argv, env, config.workDir + "/" + p.label + ".log");
}

// What the settled window shows: the number of ink pixels that count as "the text is there".
struct Calibration {
  int darkPixels = 0;
};

Calibration Calibrate(const Config& config, Watcher& watcher, const Program& p) {
  watcher.Reset();
  pid_t pid = Start(config, p);
  Window w = watcher.WaitMappedNamed(p.windowName, NowMs() + 30000);
  if (!w) {
    Stop(pid);
    throw std::runtime_error(p.label + ": no window named \"" + p.windowName + "\" appeared");
  }
  watcher.WaitQuiet(w, 1000, NowMs() + 15000);
  const TopLevel* t = watcher.Find(w);
  Pixels pixels;
  watcher.Capture(w, 0, 0, t->width, t->height, pixels);
  WritePng(config.workDir + "/" + p.label + ".png", pixels.width, pixels.height, pixels.data);
  Stop(pid);
  watcher.Pump(50);
  Calibration c;
  c.darkPixels = CountDark(pixels);
  if (c.darkPixels < 50) throw std::runtime_error(p.label + ": its window shows no text");
  return c;
}

bool Painted(const Pixels& pixels, const Calibration& c) { return CountDark(pixels) * 10 >= c.darkPixels * 9; }

long ReadInstructions(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  long summary = -1, totals = -1;
  while (std::getline(in, line)) {
    if (line.rfind("summary:", 0) == 0) summary = std::stol(line.substr(8));
    else if (line.rfind("totals:", 0) == 0) totals = std::stol(line.substr(7));
  }
  return summary >= 0 ? summary : totals;
}

}  // namespace

std::vector<Program> StartupPrograms(const Config& config) {
  std::string text = IntroText(config.sourceDir);
  std::string textFile = config.workDir + "/intro-text.txt";
  std::ofstream(textFile, std::ios::binary) << text;  // Latin-1, as xmessage's fixed font wants
  return {
      {"Vindara", {config.binDir + "/vindara"}, {}, "Vindara 1.0"},
      {"xmessage", {"xmessage", "-title", "xmessage", "-file", textFile}, {}, "xmessage"},
      // No accessibility bridge: a bare Xvfb has no session bus for it. Leaving it out can only
      // make zenity quicker, so the comparison is no kinder to Vindara for it.
      {"zenity", {"zenity", "--info", "--title=zenity info", "--text=" + Latin1ToUtf8(text)}, {"NO_AT_BRIDGE=1"},
       "zenity info"},
  };
}

Program ColdStart(const Config& config) {
  Program p = StartupPrograms(config).front();
  p.label = "Vindara cold";
  // Only Vindara's own folder goes: fontconfig may keep its caches beside it, and a start
  // without those would measure fontconfig scanning font folders, which no real first start does.
  p.env.push_back("XDG_CACHE_HOME=" + config.workDir + "/font-cache-cold");
  p.coldCache = config.workDir + "/font-cache-cold/vindara";
  return p;
}

void MeasureStartup(const Config& config, Watcher& watcher, StartupResult& result) {
  std::vector<Program> programs = StartupPrograms(config);
  programs.insert(programs.begin() + 1, ColdStart(config));
  std::map<std::string, Calibration> calibration;
  // The calibration run also warms the page cache and fontconfig's caches for every program.
  for (const Program& p : programs) calibration[p.label] = Calibrate(config, watcher, p);

  for (int run = 0; run < config.runs; ++run) {
    for (const Program& p : programs) {
      watcher.Reset();
      double start = NowMs();
      pid_t pid = Start(config, p);
      Window w = watcher.WaitMappedNamed(p.windowName, start + 30000);
      double painted = -1;
      if (w) {
        const TopLevel* t = watcher.Find(w);
        double mapped = t->mapTime;
        int width = t->width, height = t->height;
        // DAMAGE events trigger the reads, 2 ms apart at the closest; the 10 ms fallback only
        // guards against a missed one without loading the server with reads of the whole window.
        painted = watcher.WaitPixels(
            w, 0, 0, width, height, [&](const Pixels& px) { return Painted(px, calibration[p.label]); },
            start + 30000, 10, 2);
        // Read at once: from here on the program only waits, and a waiting program takes no faults.
        long faults = ReadMinorFaults(pid);
        double cpu = ReadCpuMs(pid);
        result.mappedMs[p.label].push_back(mapped - start);
        if (painted >= 0) result.paintedMs[p.label].push_back(painted - start);
        if (painted >= 0 && faults >= 0) result.minorFaults[p.label].push_back(double(faults));
        if (painted >= 0 && cpu >= 0) result.cpuMs[p.label].push_back(cpu);
      }
      Stop(pid);
      watcher.Pump(20);
      if (painted < 0) std::fprintf(stderr, "bench: %s run %d: window not painted\n", p.label.c_str(), run);
    }
    std::fprintf(stderr, "\rbench: start-up run %d/%d", run + 1, config.runs);
  }
  std::fprintf(stderr, "\n");
}

void MeasureInstructions(const Config& config, Watcher& watcher, StartupResult& result) {
  std::vector<Program> programs = StartupPrograms(config);
  programs.insert(programs.begin() + 1, ColdStart(config));
  std::string script = config.workDir + "/close-form1.txt";
  std::ofstream(script) << "close Form1\n";
  // One start of each unmeasured, as the start-up section's calibration does: it leaves the font
  // face caches the counted starts find (vindara-scenario keeps a file of its own).
  {
    watcher.Reset();
    pid_t pid = Start(config, programs.front());
    if (Window w = watcher.WaitMappedNamed(programs.front().windowName, NowMs() + 30000))
      watcher.WaitQuiet(w, 200, NowMs() + 15000);
    Stop(pid);
    watcher.Pump(20);
    pid = Spawn({config.binDir + "/vindara-scenario", script}, {}, config.workDir + "/scenario.log");
    if (WaitExit(pid, 60000) == -1) Stop(pid);
  }
  for (int run = 0; run < config.runs; ++run) {
    for (const Program& p : programs) {
      std::string out = config.workDir + "/callgrind." + p.label;
      std::remove(out.c_str());
      watcher.Reset();
      pid_t pid = Start(config, p, {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out});
      Window w = watcher.WaitMappedNamed(p.windowName, NowMs() + 120000);
      // Once the window has shown its text and gone quiet, the program only waits: stopping it
      // then adds what it does on SIGTERM (Vindara: its orderly shutdown; the peers: nothing).
      if (w) watcher.WaitQuiet(w, 500, NowMs() + 60000);
      Stop(pid, 60000);
      watcher.Pump(20);
      long count = ReadInstructions(out);
      if (w && count > 0) result.instructions[p.label].push_back(double(count));
    }
    std::string out = config.workDir + "/callgrind.scenario";
    std::remove(out.c_str());
    pid_t pid = Spawn({"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                       config.binDir + "/vindara-scenario", script},
                      {}, config.workDir + "/scenario.log");
    if (WaitExit(pid, 120000) == -1) Stop(pid);
    long count = ReadInstructions(out);
    if (count > 0) result.instructions["Vindara headless"].push_back(double(count));
    std::fprintf(stderr, "\rbench: callgrind run %d/%d", run + 1, config.runs);
  }
  std::fprintf(stderr, "\n");
}

}  // namespace bench
