#pragma once
#include <functional>
#include <string>

#include "gui/base/color.h"

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

enum TFontCharset { DEFAULT_CHARSET = 1, ANSI_CHARSET = 0 };

namespace gui {
class FontFace;
}

// A font description. Height < 0 is the character height without internal leading, in pixels:
// the em size the face is rendered at.
class TFont {
 public:
  std::string Name = "MS Sans Serif";
  int Height = -11;
  TColor Color = clWindowText;
  TFontStyles Style = 0;
  int Charset = DEFAULT_CHARSET;
  int PixelsPerInch = 96;

  // Size in points, as the classic platform derives it from Height.
  int Size() const;
  void SetSize(int points);
  int EmPixels() const;
  const gui::FontFace& Face() const;
  void Assign(const TFont& other);
  bool operator==(const TFont& o) const {
    return Name == o.Name && Height == o.Height && Color == o.Color && Style == o.Style &&
           Charset == o.Charset;
  }
};
