// vindara-bench [--runs N] [--idle-seconds S] [--paint-rounds N] [--only LIST] [--work DIR] [--bin DIR]:
// Vindara's benchmarks beside its peers (xmessage, zenity) and its floors (bare XShmPutImage,
// bare libjpeg), on a private Xvfb of 1920x1080x24. Prints the tables of BENCHMARKS.md and keeps
// them in DIR/last-run.md with the logs, raw times, callgrind files and window pictures of the run.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/report.h"
#include "bench/sections.h"
#include "bench/watcher.h"
#include "bench/xvfb.h"

namespace {

const char kSections[] = "startup,instructions,sequence,peers,memory,paint,decode";

int Usage() {
  std::fprintf(stderr,
               "usage: vindara-bench [--runs N] [--idle-seconds S] [--paint-rounds N] [--only SECTION,...]\n"
               "                     [--work DIR] [--bin DIR]\n"
               "sections: %s\n",
               kSections);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Config config;
  config.binDir = VINDARA_BINARY_DIR;
  config.sourceDir = VINDARA_SOURCE_DIR;
  config.workDir = config.binDir + "/bench-run";
  std::string only = kSections;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    if (a == "--runs") config.runs = std::atoi(argv[++i]);
    else if (a == "--idle-seconds") config.idleMs = std::atof(argv[++i]) * 1000;
    else if (a == "--paint-rounds") config.paintRounds = std::atoi(argv[++i]);
    else if (a == "--only") only = argv[++i];
    else if (a == "--work") config.workDir = argv[++i];
    else if (a == "--bin") config.binDir = argv[++i];
    else return Usage();
  }
  if (config.runs < 1 || config.idleMs <= 0 || config.paintRounds < 1) return Usage();
  mkdir(config.workDir.c_str(), 0755);
  // Every Vindara started here keeps its font face cache in the work directory, never the
  // user's, and each run of the harness begins without one (the first start writes it).
  std::string fontCache = config.workDir + "/font-cache";
  std::filesystem::remove_all(fontCache);
  setenv("XDG_CACHE_HOME", fontCache.c_str(), 1);
  {
    std::ifstream load("/proc/loadavg");
    load >> config.loadBefore;
  }

  bench::Results results;
  std::istringstream list(only);
  for (std::string s; std::getline(list, s, ',');) {
    if ((std::string(",") + kSections + ",").find("," + s + ",") == std::string::npos) return Usage();
    results.ran.insert(s);
  }

  try {
    bench::Xvfb server(1920, 1080, 24);
    config.display = server.Display();
    std::fprintf(stderr, "bench: Xvfb on %s, work files in %s\n", config.display.c_str(), config.workDir.c_str());
    bench::Watcher watcher(config.display);
    // Cheap and steady first, the long runs on the real clock last.
    if (results.ran.count("decode")) results.decode = bench::MeasureDecode(config);
    if (results.ran.count("paint"))
      for (int round = 0; round < config.paintRounds; ++round) {
        // Each round with a server of its own, as a separate invocation would have. Both sides
        // under SCHED_FIFO: at the ordinary priority the other work on a busy machine decides
        // when the server and the painter run, and rounds differ by 2x; so they agree within a
        // few per cent, about as a quiet machine would show them.
        bench::Xvfb own(1920, 1080, 24);
        bench::RealTime server(own.Pid()), harness;
        results.paintRealTime = server.Ok() && harness.Ok();
        bench::Config roundConfig = config;
        roundConfig.display = own.Display();
        results.paint.push_back(bench::MeasurePaint(roundConfig));
        setenv("DISPLAY", config.display.c_str(), 1);
      }
    if (results.ran.count("instructions")) bench::MeasureInstructions(config, watcher, results.startup);
    // Watching from outside on the real clock: the watcher must see each event when it comes.
    bench::RealTime realTime;
    results.realTime = realTime.Ok();
    results.roundTripMs = watcher.RoundTripMs();
    if (results.ran.count("startup")) bench::MeasureStartup(config, watcher, results.startup);
    if (results.ran.count("peers")) bench::MeasurePeersIdle(config, watcher, results.sequence);
    if (results.ran.count("sequence")) bench::MeasureSequence(config, watcher, results.sequence);
    if (results.ran.count("memory")) bench::MeasureMemory(config, results.memory);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vindara-bench: %s\n", e.what());
    return 1;
  }

  std::string report = bench::Report(config, results);
  std::cout << report;
  std::ofstream(config.workDir + "/last-run.md") << report;
  return results.sequence.failedRuns ? 1 : 0;
}
