#pragma once
// Where FreeType reads a face's file from: the other part of the font engine that differs between
// systems (the first is fontengine_lookup.h), each system's in gui/platform/<name>/facesource.cpp.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>

namespace gui {

// One face file. Opening another face of the same file (another size of a bitmap font) reads the
// same source again.
class FaceSource {
 public:
  virtual ~FaceSource() = default;
  // Face `index` of the file at `path` (UTF-8). The source must outlive every face opened from it:
  // FreeType may keep reading through it.
  virtual FT_Error Open(FT_Library library, const std::string& path, int index, FT_Face* face) = 0;
};

// This system's source for one face file.
std::unique_ptr<FaceSource> CreateFaceSource();

}  // namespace gui
