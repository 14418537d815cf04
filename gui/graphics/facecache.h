#pragma once
// The remembered answers of the face lookup, as kept in a small file between starts, with what
// proves they still hold: the state of every file and folder the answers depend on. Only the
// file's form lives here; when and how it is trusted is the Linux lookup's business
// (gui/platform/linux/facelookup_cached.cpp).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace gui {

// What stat() says of a path, in the parts that change when its content does. A file replaced
// by a package keeps its old modification time but gets a new inode and change time.
struct PathState {
  bool exists = false;
  uint64_t inode = 0, size = 0;
  uint64_t modifiedNs = 0, changedNs = 0;  // since the epoch
  bool operator==(const PathState&) const = default;
};

struct PathStamp {
  std::string path;
  PathState state;
  bool operator==(const PathStamp&) const = default;
};

struct FaceQuery {
  bool anySans = false;  // the system's sans-serif face, not a family (`family` is then empty)
  std::string family;
  int em = 0;
  bool bold = false, italic = false;
  auto Key() const { return std::tie(anySans, family, em, bold, italic); }
  bool operator<(const FaceQuery& o) const { return Key() < o.Key(); }
  bool operator==(const FaceQuery& o) const { return Key() == o.Key(); }
};

struct FaceAnswer {
  bool found = false;  // false: the family is not installed (worth remembering too)
  std::string path;
  int index = 0;
  bool embolden = false, oblique = false;
  PathState file;  // the face file as it was when the answer was given
  bool operator==(const FaceAnswer&) const = default;
};

struct FaceCache {
  // The environment and library version the answers were given under; any difference and none
  // of them counts.
  std::string context;
  std::vector<PathStamp> proof;
  std::map<FaceQuery, FaceAnswer> answers;
};

// Limits a file of ours never comes near; anything beyond them is refused as foreign.
inline constexpr size_t kFaceCacheMaxBytes = 256 * 1024;
inline constexpr size_t kFaceCacheMaxString = 4096;
inline constexpr size_t kFaceCacheMaxProof = 2048;
inline constexpr size_t kFaceCacheMaxAnswers = 256;

// One canonical form: FormatFaceCache(*ParseFaceCache(text)) == text for whatever parses, and
// ParseFaceCache(FormatFaceCache(cache)) reads back whatever FaceCacheFitsLimits accepts (within
// kFaceCacheMaxBytes).
std::string FormatFaceCache(const FaceCache& cache);
bool FaceCacheFitsLimits(const FaceCache& cache);
// nullopt for anything but a complete file in that form (truncated, foreign, out of limits).
std::optional<FaceCache> ParseFaceCache(std::string_view text);

}  // namespace gui
