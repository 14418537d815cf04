#pragma once
// Waiting until the server has read what the program's backend presented, as a bare put's XSync
// waits for its put: the program's present returns before that, so it is timed up to it.
#include "gui/platform/backend.h"

namespace bench {

void AwaitPresented(gui::Backend& backend);

}  // namespace bench
