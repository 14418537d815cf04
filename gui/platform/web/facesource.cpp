// Face files in the web build, opened by name as FreeType does by itself: they are in the
// program's memory either way, and a stream there has not been measured.
#include "gui/graphics/fontengine_source.h"

namespace gui {
namespace {

class NamedFaceSource final : public FaceSource {
 public:
  FT_Error Open(FT_Library library, const std::string& path, int index, FT_Face* face) override {
    return FT_New_Face(library, path.c_str(), index, face);
  }
};

}  // namespace

std::unique_ptr<FaceSource> CreateFaceSource() { return std::make_unique<NamedFaceSource>(); }

}  // namespace gui
