#pragma once
// Glyphs through FreeType. A family is the named one wherever the system has it, else the
// first of Vindara's substitutes that is there ("MS Sans Serif" -> Liberation Sans, then DejaVu
// Sans; "Verdana" -> DejaVu Sans; the message font is DejaVu Sans where the system names none of
// its own), so the look does not depend on what else is installed. Where the files lie is the
// system's business (fontengine_lookup.h).
#include <cstdint>
#include <memory>
#include <optional>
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

class FaceLookup;

// A font the system names for a purpose of its own, as a LOGFONT gives it.
struct SystemFont {
  std::string family;  // UTF-8
  int height = 0;      // as TFont::Height: below 0, the em in pixels
  bool bold = false, italic = false;
};

// Faces cached per file and size, found through one lookup. The program has one for the life of
// the process (GetFontFace); tests make their own over fonts of their choosing.
class FontEngine {
 public:
  explicit FontEngine(std::unique_ptr<FaceLookup> lookup);
  ~FontEngine();
  FontEngine(const FontEngine&) = delete;
  FontEngine& operator=(const FontEngine&) = delete;

  // `emPixels` is the em size in pixels (Font.Height -11 -> 11). The reference stays valid as
  // long as the engine. Throws EOutOfResources when no face at all can be had.
  const FontFace& Get(const std::string& family, int emPixels, bool bold, bool italic = false);
  // The lookup's FaceLookup::MessageFont.
  std::optional<SystemFont> MessageFont(int ppi);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// From the system's fonts; faces are cached for the life of the process.
const FontFace& GetFontFace(const std::string& family, int emPixels, bool bold, bool italic = false);

// The system's own message font at `ppi` pixels per inch, where the system names one (Windows:
// its non-client metrics' lfMessageFont), which the notice and error boxes are drawn in, as the
// system's own message boxes are; nullopt elsewhere, where they use kMessageFontName. Throws
// EOutOfResources as GetFontFace does.
std::optional<SystemFont> SystemMessageFont(int ppi);

}  // namespace gui
