#pragma once
// The face lookup by file name, as Windows keeps its fonts: one file per face in a fonts folder,
// named by a short convention ("Verdana" bold is verdanab.ttf). Folders are searched in the
// order given, so the system's own copy of a face comes before the one shipped with the program.
#include <filesystem>
#include <vector>

#include "gui/graphics/fontengine_lookup.h"

namespace gui {

class FolderFaceLookup final : public FaceLookup {
 public:
  explicit FolderFaceLookup(std::vector<std::filesystem::path> folders) : folders_(std::move(folders)) {}

  // Only the families Vindara names and their substitutes are known by file name.
  std::optional<FaceFile> Find(const std::string& family, int em, bool bold, bool italic) override;
  // Arial, which every Windows has.
  std::optional<FaceFile> AnySans(int em, bool bold, bool italic) override;

 private:
  std::vector<std::filesystem::path> folders_;
};

}  // namespace gui
