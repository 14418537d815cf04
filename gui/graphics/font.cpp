#include "gui/graphics/font.h"

#include <climits>
#include <cmath>

#include "gui/graphics/fontengine.h"

namespace {
// |Height|. The most negative int has no positive counterpart; no font is that large anyway.
int Magnitude(int height) { return height >= 0 ? height : height == INT_MIN ? INT_MAX : -height; }
}  // namespace

int TFont::Size() const {
  int h = Magnitude(Height);
  return int(std::lround(h * 72.0 / PixelsPerInch));
}

void TFont::SetSize(int points) { Height = -int(std::lround(points * PixelsPerInch / 72.0)); }

int TFont::EmPixels() const {
  // A positive height includes the internal leading; our faces have little, so both mean an em.
  int h = Magnitude(Height);
  return h > 0 ? h : 11;
}

const gui::FontFace& TFont::Face() const {
  return gui::GetFontFace(Name, EmPixels(), (Style & fsBold) != 0, (Style & fsItalic) != 0);
}

void TFont::Assign(const TFont& other) { *this = other; }
