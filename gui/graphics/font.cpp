#include "gui/graphics/font.h"

#include <cmath>

#include "gui/graphics/fontengine.h"

int TFont::Size() const {
  int h = Height < 0 ? -Height : Height;
  return int(std::lround(h * 72.0 / PixelsPerInch));
}

void TFont::SetSize(int points) { Height = -int(std::lround(points * PixelsPerInch / 72.0)); }

int TFont::EmPixels() const {
  // A positive height includes the internal leading; our faces have little, so both mean an em.
  int h = Height < 0 ? -Height : Height;
  return h > 0 ? h : 11;
}

const gui::FontFace& TFont::Face() const {
  return gui::GetFontFace(Name, EmPixels(), (Style & fsBold) != 0, (Style & fsItalic) != 0);
}

void TFont::Assign(const TFont& other) { *this = other; }
