#pragma once
// Pictures of what the bench saw, so a reader can check that the peers showed comparable windows.
// Kept apart from watcher.h: the class library's headers and Xlib's macros must not meet.
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// `pixels` are 0x00RRGGBB, row after row.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels);

}  // namespace bench
