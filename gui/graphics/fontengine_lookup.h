#pragma once
// Where the font engine finds a family's face file: one of the two parts of it that differ
// between systems (the other is fontengine_source.h), each system's in gui/platform/<name>/.
// fontconfig answers on Linux; on Windows the fonts folder and the program's own folder are
// searched by file name (fontengine_folders.h), as the web build searches its shipped faces.
#include <memory>
#include <optional>
#include <string>

#include "gui/graphics/fontengine.h"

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
  // The font the system draws its own message boxes in at `ppi` pixels per inch, where it names
  // one (Windows); nullopt where it names none.
  virtual std::optional<SystemFont> MessageFont(int ppi) { return std::nullopt; }
};

// This system's lookup; throws EOutOfResources when it cannot be set up.
std::unique_ptr<FaceLookup> CreateSystemFaceLookup();

}  // namespace gui
