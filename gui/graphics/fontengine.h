#pragma once
// Glyphs through fontconfig and FreeType. Families are resolved through Vindara's substitute
// list ("MS Sans Serif" -> Liberation Sans, then DejaVu Sans; "Verdana" -> DejaVu Sans; the
// message font -> DejaVu Sans), so the look does not depend on what else is installed.
#include <cstdint>
#include <string>
#include <string_view>

#include "gui/base/types.h"

class TBitmap;

namespace gui {

// The family name the notice and error boxes use.
inline constexpr const char* kMessageFontName = "Message Font";

class FontFace {
 public:
  virtual ~FontFace() = default;
  // Pixel metrics of a line: baseline at Ascent() below the line's top; Height() is the text
  // height the classic platform reports (ascent + descent, no external leading).
  virtual int Ascent() const = 0;
  virtual int Descent() const = 0;
  int Height() const { return Ascent() + Descent(); }
  // Sum of the glyph advances, in pixels.
  virtual int TextWidth(std::u32string_view text) const = 0;
  // Blends `text` in colour `rgb` (0x00RRGGBB) over a pf32bit bitmap with the line's top-left at
  // (x, y); only pixels inside `clip` (and the bitmap) are touched.
  virtual void DrawText(TBitmap& target, int x, int y, std::u32string_view text, uint32_t rgb,
                        const TRect& clip) const = 0;
  // The file actually used, for tests and the README.
  virtual std::string FilePath() const = 0;
};

// `emPixels` is the em size in pixels (Font.Height -11 -> 11). Faces are cached for the life of
// the process; the reference stays valid.
const FontFace& GetFontFace(const std::string& family, int emPixels, bool bold, bool italic = false);

}  // namespace gui
