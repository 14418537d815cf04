#pragma once
// The Linux face lookup: fontconfig, whose answers are kept between starts.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/graphics/fontengine_lookup.h"

namespace gui {

// A lookup that can say what its answers depend on, so that they can be kept between starts.
class ProvableFaceLookup : public FaceLookup {
 public:
  // Every file and folder whose content decides the answers (configuration, font and cache
  // folders), including those that are not there but would count if they appeared.
  virtual std::vector<std::string> ProofPaths() = 0;
};

// Where the system lookup keeps its answers: $XDG_CACHE_HOME/vindara/, else ~/.cache/vindara/;
// empty when neither is known.
std::string SystemFaceCacheFile();

// fontconfig with the configuration in `configFile` instead of the system's, for tests.
std::unique_ptr<ProvableFaceLookup> CreateFontconfigLookup(const std::string& configFile);

// Answers from `cacheFile` while the proof kept there holds and `context` (the environment and
// library version) is the one it was written under; makes the real lookup with `open` only for
// what the file cannot answer, then rewrites the file. `open` runs at most once.
std::unique_ptr<FaceLookup> CreateCachedFaceLookup(std::string cacheFile, std::string context,
                                                   std::function<std::unique_ptr<ProvableFaceLookup>()> open);

}  // namespace gui
