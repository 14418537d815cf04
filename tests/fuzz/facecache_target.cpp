// The font face cache file: whatever reads must be in the one form the writer produces, so the
// answers and proof it holds are exactly what a start would have written.
#include <string>
#include <string_view>

#include "gui/graphics/facecache.h"
#include "tests/fuzz/targets.h"

namespace fuzz {

void FaceCacheFile(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<gui::FaceCache> cache = gui::ParseFaceCache(text);
  if (!cache) return;
  if (gui::FormatFaceCache(*cache) != text) throw FuzzFailure("a face cache file read back to other bytes");
  // The writer checks the limits instead of reading its own output back: the two must agree.
  if (!gui::FaceCacheFitsLimits(*cache)) throw FuzzFailure("a face cache file beyond the writer's limits was read");
  for (const auto& [query, answer] : cache->answers) {
    if (query.em < 1 || query.em > 0xFFFF) throw FuzzFailure("an em FreeType cannot render was accepted");
    if (answer.found && (answer.path.empty() || !answer.file.exists))
      throw FuzzFailure("a face without its file was accepted");
  }
}

}  // namespace fuzz
