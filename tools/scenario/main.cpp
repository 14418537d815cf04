// vindara-scenario [--screen WxH] [--depth 8|24] [--dpi N] [SCRIPT]: Vindara on the headless
// backend, driven by a script (or stdin), printing the trace on stdout.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "app/scenario.h"

#ifdef VINDARA_SUSPEND_AT_WAITS
#include <emscripten.h>
// Gives the event loop a turn, as the page's sleep does: the stack unwinds and comes back.
EM_ASYNC_JS(void, vindara_suspend, (), { await null; });
int suspensions = 0;
#endif

namespace {
int Usage() {
  std::fprintf(stderr, "usage: vindara-scenario [--screen WxH] [--depth 8|24] [--dpi N] [SCRIPT]\n");
  return 2;
}

// Accepts a whole decimal number from 1 to 16384 and leaves `out` alone otherwise. Trailing text
// fails, so "12x" is refused, and an overflowing number is clamped by strtol and then fails the
// range.
bool ParseInt(const char* s, int& out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end || v <= 0 || v > 16384) return false;
  out = int(v);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The trace is the same bytes on every system: no CR before each LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  vindara::ScenarioOptions options;
#ifdef VINDARA_SUSPEND_AT_WAITS
  options.onWait = [] {
    ++suspensions;
    vindara_suspend();
  };
#endif
  const char* scriptPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--screen" && i + 1 < argc) {
      std::string v = argv[++i];
      size_t x = v.find('x');
      if (x == std::string::npos || !ParseInt(v.substr(0, x).c_str(), options.screen.width) ||
          !ParseInt(v.substr(x + 1).c_str(), options.screen.height))
        return Usage();
    } else if (a == "--depth" && i + 1 < argc) {
      if (!ParseInt(argv[++i], options.screen.depth) || (options.screen.depth != 8 && options.screen.depth != 24))
        return Usage();
    } else if (a == "--dpi" && i + 1 < argc) {
      if (!ParseInt(argv[++i], options.screen.dpi)) return Usage();
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return Usage();
    } else if (!scriptPath) {
      scriptPath = argv[i];
    } else {
      return Usage();
    }
  }
  std::ifstream file;
  std::istream* script = &std::cin;
  if (scriptPath && std::strcmp(scriptPath, "-") != 0) {
    file.open(scriptPath);
    if (!file) {
      std::fprintf(stderr, "vindara-scenario: cannot read %s\n", scriptPath);
      return 2;
    }
    script = &file;
  }
  try {
    vindara::RunScenario(*script, std::cout, options);
  } catch (const vindara::ScriptError& e) {
    std::cout.flush();
    std::fprintf(stderr, "vindara-scenario: bad script %s\n", e.what());
    return 2;
  }
#ifdef VINDARA_SUSPEND_AT_WAITS
  // A run that never suspended has shown nothing of the list it was built against.
  if (suspensions == 0) {
    std::fprintf(stderr, "vindara-scenario: the program never waited, so it was never suspended\n");
    return 3;
  }
#endif
  return 0;
}
