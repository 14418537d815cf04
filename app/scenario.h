#pragma once
// Runs Vindara on the headless backend from a script and writes the trace: the engine behind
// vindara-scenario, and what the tests drive the real program with.
#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "gui/platform/headless/headless.h"

namespace vindara {

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ScenarioOptions {
  gui::HeadlessOptions screen;
  // The user's own system colours, as a Windows desktop has them; none: the standard scheme.
  std::optional<TColorScheme> colors;
  // Where `shot` files go when their name is relative.
  std::string shotDir = ".";
  // Test hooks: `probe NAME` in a script calls probes[NAME] with the backend while the program runs.
  std::map<std::string, std::function<void(gui::HeadlessBackend&)>> probes;
  // The headless backend's OnWait.
  void (*onWait)() = nullptr;
};

// Returns the program's exit code; a bad script line raises ScriptError naming the line.
int RunScenario(std::istream& script, std::ostream& trace, const ScenarioOptions& options = {});
// Convenience for tests: the whole trace of `script` as one string.
std::string TraceOf(const std::string& script, const ScenarioOptions& options = {});

}  // namespace vindara
