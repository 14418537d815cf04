#pragma once
// The tables of BENCHMARKS.md, from the raw samples: medians, the peers' figures beside
// Vindara's, ratios, and whether each goal was met.
#include <set>
#include <string>

#include "bench/sections.h"

namespace bench {

struct Results {
  std::set<std::string> ran;  // the sections that ran: startup, instructions, sequence, peers, memory, paint, decode
  StartupResult startup;
  SequenceResult sequence;
  MemoryResult memory;
  std::vector<PaintResult> paint;  // one per round
  std::vector<DecodeResult> decode;  // one per density, 96 ppi first
  bool realTime = false;  // the watcher ran under SCHED_FIFO
  bool paintRealTime = false;  // so did the paint rounds, and their servers
  double roundTripMs = -1;  // the watcher's XSync, median
};

std::string Report(const Config& config, const Results& results);

}  // namespace bench
