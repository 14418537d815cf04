#pragma once
// Start-up, loop and shutdown, shared by the real program and the scenario runner.
#include <memory>

#include "gui/platform/backend.h"

namespace vindara {

// Runs Vindara on `backend` and returns the exit code: 0 at every normal end, 1 when start-up
// fails (the message goes to stderr and into an error box).
int RunVindara(gui::Backend& backend);

}  // namespace vindara
