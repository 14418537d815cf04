#pragma once
// Pictures of what the bench saw, so a reader can check that the peers showed comparable windows.
#include <string>

#include "bench/watcher.h"

namespace bench {

bool WritePng(const std::string& path, const Pixels& pixels);

}  // namespace bench
