#pragma once
// Where the font engine finds a family's face file: the one part of it that differs between
// systems. fontconfig answers on Linux; on Windows the fonts folder and the program's own folder
// are searched by file name (fontengine_folders.h).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gui {

struct FaceFile {
  std::string path;       // UTF-8
  int index = 0;          // face within the file (a collection, or one size of a bitmap font)
  bool embolden = false;  // the family has no bold face here, so FreeType thickens the regular one
  bool oblique = false;   // nor an italic one, so FreeType slants it
};

class FaceLookup {
 public:
  virtual ~FaceLookup() = default;
  // The face of `family` itself, never a look-alike the system would offer in its place: the
  // font engine walks its own substitute list instead.
  virtual std::optional<FaceFile> Find(const std::string& family, int em, bool bold, bool italic) = 0;
  // Whatever the system calls its sans-serif face: the last resort when no listed family is there.
  virtual std::optional<FaceFile> AnySans(int em, bool bold, bool italic) = 0;
};

// This system's lookup; throws EOutOfResources when it cannot be set up.
std::unique_ptr<FaceLookup> CreateSystemFaceLookup();

#ifndef _WIN32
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
#endif

}  // namespace gui
