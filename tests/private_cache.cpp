// Built into each test program that draws text or starts Vindara: the font face cache goes to a
// folder of this process's own, never the user's, so no run depends on what an earlier one left,
// and the folder goes when the process does. The program's children inherit it.
#ifndef _WIN32
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct PrivateCache {
  PrivateCache() {
    std::string t = (std::filesystem::temp_directory_path() / "vindara-test-cache.XXXXXX").string();
    if (mkdtemp(t.data())) {
      folder = t;
      setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    }
  }
  ~PrivateCache() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
} privateCache;

}  // namespace
#endif
