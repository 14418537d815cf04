// Face files on Windows. FreeType opens files by a narrow name, which is in the local code page;
// a folder named outside it (a user name with letters that page lacks) would hide the fonts there.
// So the file is read through its wide name and handed over in memory.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "gui/graphics/fontengine_source.h"

namespace gui {
namespace {

class MemoryFaceSource final : public FaceSource {
 public:
  FT_Error Open(FT_Library library, const std::string& path, int index, FT_Face* face) override {
    if (data_.empty()) {
      std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
      if (!in) return FT_Err_Cannot_Open_Resource;
      data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return FT_New_Memory_Face(library, data_.data(), FT_Long(data_.size()), index, face);
  }

 private:
  std::vector<FT_Byte> data_;
};

}  // namespace

std::unique_ptr<FaceSource> CreateFaceSource() { return std::make_unique<MemoryFaceSource>(); }

}  // namespace gui
