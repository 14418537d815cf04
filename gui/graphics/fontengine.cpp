#include "gui/graphics/fontengine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BITMAP_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_WINFONTS_H
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gui/base/ansistring.h"
#include "gui/base/exceptions.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/codepage.h"
#include "gui/graphics/fontengine_lookup.h"
#include "gui/graphics/fontengine_source.h"

// Everything here runs on the one GUI thread; the caches are not locked.

namespace gui {
namespace {

struct Glyph {
  int advance = 0;        // whole pixels
  int left = 0, top = 0;  // ink box: left of the pen, top above the baseline
  int width = 0, rows = 0;
  std::vector<uint8_t> coverage;  // width * rows, 0..255
  bool inked = false;             // false: only the advance is known yet
  bool shown = true;              // false: the face has no glyph of its own for the character
};

uint32_t Blend(uint32_t dst, uint32_t src, unsigned a) {
  if (a == 255) return src;
  unsigned inv = 255 - a;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    unsigned s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= uint32_t((s * a + d * inv + 127) / 255) << shift;
  }
  return out;
}

const unsigned char* BitmapRow(const FT_Bitmap& b, unsigned y) {
  // A negative pitch means the rows are stored bottom first.
  return b.pitch >= 0 ? b.buffer + size_t(y) * b.pitch : b.buffer + size_t(b.rows - 1 - y) * size_t(-b.pitch);
}

int RoundScaled(long fontUnits, int em, int unitsPerEm) {
  return int(std::lround(double(fontUnits) * em / unitsPerEm));
}

// An opened face file, shared by every size and style that is drawn from it: what FreeType keeps
// of a face (the tables it copied out, the autohinter's analysis of the font) is the same at every
// size, and each size of its own is only its scale.
struct OpenFile {
  OpenFile(FT_Face face, std::unique_ptr<FaceSource> source, int codePage)
      : face(face), source(std::move(source)), codePage(codePage) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { FT_Done_Face(face); }
  FT_Face face;
  std::unique_ptr<FaceSource> source;  // outlives the face: FT_Done_Face runs in the body
  int codePage;                        // 0: the face's charmap is Unicode
};

bool HasBitmapsAt(FT_Face face, int em) {
  for (int i = 0; i < face->num_fixed_sizes; ++i)
    if (face->available_sizes[i].y_ppem == FT_Pos(em) * 64) return true;
  return false;
}

// How a face knows its glyphs: by Unicode (0), or, a Windows bitmap font (FNT), only by the bytes
// of its character set's code page, in the one charmap FreeType gives it, of encoding "none",
// which FreeType does not select by itself. nullopt for a face that cannot be given text at all
// (no Unicode charmap and no code page we know).
std::optional<int> CharCodesOf(FT_Face face) {
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) return 0;
  FT_WinFNT_HeaderRec header;
  if (face->num_charmaps != 1 || FT_Get_WinFNT_Header(face, &header) != 0) return std::nullopt;
  const int codePage = CodePageOfCharset(header.charset);
  if (!codePage || FT_Set_Charmap(face, face->charmaps[0]) != 0) return std::nullopt;
  return codePage;
}

class FtFace final : public FontFace {
 public:
  // `size` is one of the face's, set to this em.
  FtFace(FT_Library library, std::shared_ptr<OpenFile> file, FT_Size size, const FaceFile& what, int em)
      : library_(library), file_(std::move(file)), face_(file_->face), size_(size), path_(what.path),
        codePage_(file_->codePage), embolden_(what.embolden), oblique_(what.oblique),
        // Thickening widens the advance; a tricky font is hinted by its own program, not the
        // autohinter whose advances the quick path gives; a glyph of a bitmap the face has for
        // this em advances by the bitmap's own metrics.
        quickAdvances_(FT_IS_SCALABLE(face_) && !FT_IS_TRICKY(face_) && !what.embolden && !HasBitmapsAt(face_, em)) {
    FT_Activate_Size(size_);
    ComputeMetrics(em);
  }
  ~FtFace() override { FT_Done_Size(size_); }

  int Ascent() const override { return ascent_; }
  int Descent() const override { return descent_; }

  int TextWidth(std::u32string_view text) const override {
    int64_t width = 0;
    for (char32_t c : text) width += GlyphFor(c, false).advance;
    return int(width);
  }

  void DrawText(TBitmap& target, int x, int y, std::u32string_view text, uint32_t rgb,
                const TRect& clip) const override {
    if (target.PixelFormat() != pf32bit) throw EInvalidOperation("Text can only be drawn on a 32-bit bitmap");
    const TRect area = clip.Intersect({0, 0, target.Width(), target.Height()});
    if (area.IsEmpty()) return;
    const uint32_t colour = rgb & 0xFFFFFF;
    // 64-bit so that far-off positions and long lines cannot wrap into the visible area.
    const int64_t baseline = int64_t(y) + ascent_;
    int64_t pen = x;
    for (char32_t c : text) {
      const Glyph& g = GlyphFor(c, true);
      const int64_t gx = pen + g.left, gy = baseline - g.top;
      pen += g.advance;
      const int64_t x0 = std::max<int64_t>(gx, area.Left), x1 = std::min<int64_t>(gx + g.width, area.Right);
      const int64_t y0 = std::max<int64_t>(gy, area.Top), y1 = std::min<int64_t>(gy + g.rows, area.Bottom);
      if (x0 >= x1 || y0 >= y1) continue;
      for (int64_t py = y0; py < y1; ++py) {
        const uint8_t* cov = g.coverage.data() + size_t(py - gy) * g.width + size_t(x0 - gx);
        uint32_t* dst = target.Row32(int(py)) + x0;
        for (int64_t px = x0; px < x1; ++px, ++cov, ++dst) {
          if (*cov) *dst = Blend(*dst, colour, *cov);
        }
      }
    }
  }

  std::string FilePath() const override { return path_; }

  // 0, or the code page that is all this face can spell (CharCodesOf).
  int CodePage() const { return codePage_; }
  bool Shows(std::u32string_view text) const {
    for (char32_t c : text)
      if (!GlyphFor(c, false).shown) return false;
    return true;
  }

 private:
  // The classic platform's text height for its sans fonts at an em of 11 is 13; its ascent and
  // descent come from the font's Windows ascent and descent (usWinAscent/usWinDescent), which the
  // font makers set to cover the accented capitals. We take the same values, scaled to the em and
  // rounded each on its own: at em 11 that is 10 + 2 = 12 for Liberation Sans and 10 + 3 = 13 for
  // DejaVu Sans, and the hinted Å, Ä, Ö stay inside the line but for a faint trace. At some
  // other sizes the hinter lifts an accent a row above a rounded-down ascent, which a box exactly
  // Height() tall cuts off; rounding up instead would make DejaVu Sans 14 at em 11. Fonts
  // without an OS/2 table fall back to hhea's ascender/descender, bitmap-only faces (the
  // classic .fon files among them) to their size's metrics.
  void ComputeMetrics(int em) {
    const int upem = FT_IS_SCALABLE(face_) ? face_->units_per_EM : 0;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    if (upem > 0 && os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
      ascent_ = RoundScaled(os2->usWinAscent, em, upem);
      descent_ = RoundScaled(os2->usWinDescent, em, upem);
    } else if (upem > 0) {
      ascent_ = RoundScaled(face_->ascender, em, upem);
      descent_ = RoundScaled(-face_->descender, em, upem);
    } else {
      ascent_ = int((face_->size->metrics.ascender + 32) >> 6);
      descent_ = int((-face_->size->metrics.descender + 32) >> 6);
    }
  }

  // Measuring needs no pixels, and rendering only to measure costs seconds and gigabytes for a
  // caption in a font thousands of pixels high; so the ink waits until the glyph is drawn.
  const Glyph& GlyphFor(char32_t c, bool ink) const {
    auto it = glyphs_.find(c);
    if (it != glyphs_.end() && (it->second.inked || !ink)) return it->second;
    return glyphs_.insert_or_assign(c, Render(c, ink)).first->second;
  }

  // Index 0 is the face's .notdef, which is what a missing character shows.
  Glyph Render(char32_t c, bool ink) const {
    Glyph g;
    g.inked = ink;  // a glyph that cannot be loaded is not tried again
    FT_UInt index = 0;
    if (!codePage_) index = c <= 0x10FFFF ? FT_Get_Char_Index(face_, FT_ULong(c)) : 0;
    else if (const int byte = ByteInCodePage(codePage_, c); byte >= 0) index = FT_Get_Char_Index(face_, FT_ULong(byte));
    g.shown = index != 0;
    // Light hinting leaves advances as the font has them, scaled and rounded to the pixel, so
    // FreeType reads them from the font's metrics without loading and hinting the outline (and
    // without setting up the autohinter for the face at all, for text that is measured at
    // start-up but shown later, if ever). The 16.16 value is rounded to 26.6 first, as a loaded
    // glyph's advance is.
    FT_Activate_Size(size_);  // the face's other sizes may have drawn since
    FT_Fixed advance = 0;
    if (!ink && quickAdvances_ && FT_Get_Advance(face_, index, kLoadFlags, &advance) == 0) {
      g.advance = int((((advance + 512) >> 10) + 32) >> 6);
      return g;
    }
    if (FT_Load_Glyph(face_, index, kLoadFlags) != 0) return g;
    FT_GlyphSlot slot = face_->glyph;
    if (oblique_) FT_GlyphSlot_Oblique(slot);
    if (embolden_) FT_GlyphSlot_Embolden(slot);
    // Whole-pixel advances, as the classic platform lays text out; no kerning either.
    g.advance = int((slot->advance.x + 32) >> 6);
    if (!ink || FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0) return g;

    // One 8-bit coverage layout whatever the face delivers (embedded mono strikes included).
    FT_Bitmap gray;
    FT_Bitmap_Init(&gray);
    if (FT_Bitmap_Convert(library_, &slot->bitmap, &gray, 1) == 0 && gray.width > 0 && gray.rows > 0) {
      const unsigned levels = gray.num_grays > 1 ? gray.num_grays - 1 : 1;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = int(gray.width);
      g.rows = int(gray.rows);
      g.coverage.resize(size_t(g.width) * g.rows);
      for (unsigned y = 0; y < gray.rows; ++y) {
        const unsigned char* src = BitmapRow(gray, y);
        uint8_t* dst = g.coverage.data() + size_t(y) * g.width;
        for (unsigned x = 0; x < gray.width; ++x) dst[x] = uint8_t(std::min(255u, src[x] * 255u / levels));
      }
    }
    FT_Bitmap_Done(library_, &gray);
    return g;
  }

  FT_Library library_;
  std::shared_ptr<OpenFile> file_;
  FT_Face face_;
  FT_Size size_;
  std::string path_;
  int codePage_;
  static constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;
  bool embolden_, oblique_;
  bool quickAdvances_;
  int ascent_ = 0, descent_ = 0;
  mutable std::unordered_map<char32_t, Glyph> glyphs_;
};

// A face that knows only a code page's characters is unusable for a text its code page cannot
// spell, as it is at a size it lacks: that text is the next candidate's, on the same baseline.
// The next candidate is looked for only when such a text comes.
class CodePageChain final : public FontFace {
 public:
  CodePageChain(const FtFace& face, std::function<const FontFace*()> next) : face_(face), next_(std::move(next)) {}

  int Ascent() const override { return face_.Ascent(); }
  int Descent() const override { return face_.Descent(); }
  int TextWidth(std::u32string_view text) const override { return For(text).TextWidth(text); }
  void DrawText(TBitmap& target, int x, int y, std::u32string_view text, uint32_t rgb,
                const TRect& clip) const override {
    const FontFace& face = For(text);
    // Far off, a pixel or two of shift is not seen; wrapping around would be.
    const int64_t top = int64_t(y) + face_.Ascent() - face.Ascent();
    face.DrawText(target, x, int(std::clamp<int64_t>(top, INT_MIN, INT_MAX)), text, rgb, clip);
  }
  std::string FilePath() const override { return face_.FilePath(); }

 private:
  // With no other face to be had, the code page's face draws what it can.
  const FontFace& For(std::u32string_view text) const {
    if (face_.Shows(text)) return face_;
    if (next_) {
      nextFace_ = next_();
      next_ = nullptr;
    }
    return nextFace_ ? *nextFace_ : face_;
  }

  const FtFace& face_;
  mutable std::function<const FontFace*()> next_;
  mutable const FontFace* nextFace_ = nullptr;
};

}  // namespace

class FontEngine::Impl {
 public:
  explicit Impl(std::unique_ptr<FaceLookup> lookup) : lookup_(std::move(lookup)) {
    if (FT_Error err = FT_Init_FreeType(&library_))
      throw EOutOfResources("The font renderer (FreeType) could not be started (error " +
                            std::to_string(err) + ").");
  }
  ~Impl() {
    chains_.clear();
    faces_.clear();
    outlines_.clear();
    FT_Done_FreeType(library_);
  }

  std::optional<SystemFont> MessageFont(int ppi) { return lookup_->MessageFont(ppi); }

  const FontFace& Get(const std::string& family, int em, bool bold, bool italic) {
    auto key = std::make_tuple(family, em, bold, italic);
    auto it = requests_.find(key);
    if (it != requests_.end()) return *it->second;

    auto candidates = std::make_shared<const std::vector<std::string>>(Candidates(AnsiToUtf8(family)));
    if (const FontFace* face = FirstFrom(candidates, 0, em, bold, italic)) return *(requests_[key] = face);

    std::string list;
    for (const std::string& t : *candidates) list += (list.empty() ? "" : ", ") + t;
    throw EOutOfResources(Utf8ToAnsi("No usable font for \"" + AnsiToUtf8(family) + "\" (tried " + list +
                                     " and the system's sans-serif font)."));
  }

 private:
  // The face of the first of `candidates` from `from` on that can be had; not even DejaVu Sans:
  // rather any text than none, so whatever the system calls sans. nullptr: nothing at all.
  const FontFace* FirstFrom(const std::shared_ptr<const std::vector<std::string>>& candidates, size_t from, int em,
                            bool bold, bool italic) {
    for (size_t i = from; i < candidates->size(); ++i)
      if (auto file = lookup_->Find((*candidates)[i], em, bold, italic))
        if (const FtFace* face = Open(*file, em, bold, italic)) {
          if (!face->CodePage()) return face;
          auto next = [this, candidates, i, em, bold, italic] { return FirstFrom(candidates, i + 1, em, bold, italic); };
          return chains_.emplace_back(std::make_unique<CodePageChain>(*face, std::move(next))).get();
        }
    if (auto file = lookup_->AnySans(em, bold, italic)) return Open(*file, em, bold, italic);
    return nullptr;
  }

  // The named family first, wherever it is installed; then Vindara's substitutes, so that the
  // look does not depend on what else the system has.
  static std::vector<std::string> Candidates(const std::string& family) {
    auto is = [&](const char* name) { return strcasecmp(family.c_str(), name) == 0; };
    if (is("MS Sans Serif")) return {family, "Liberation Sans", "DejaVu Sans"};
    if (is(kMessageFontName) || family.empty() || is("DejaVu Sans")) return {"DejaVu Sans"};
    return {family, "DejaVu Sans"};
  }

  // nullptr when FreeType cannot use the file at this size (a broken file, or a bitmap font
  // without this size: the next substitute looks better than a scaled bitmap).
  const FtFace* Open(const FaceFile& file, int em, bool bold, bool italic) {
    auto key = std::make_tuple(file.path, file.index, em, bold, italic);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second.get();
    std::shared_ptr<OpenFile> opened = OpenAt(file, em);
    FT_Size size = nullptr;
    if (!opened || FT_New_Size(opened->face, &size) != 0) return nullptr;
    if (FT_Activate_Size(size) != 0 || FT_Set_Pixel_Sizes(opened->face, 0, FT_UInt(em)) != 0) {
      FT_Done_Size(size);
      return nullptr;
    }
    auto owned = std::make_unique<FtFace>(library_, std::move(opened), size, file, em);
    return (faces_[key] = std::move(owned)).get();
  }

  // An outline face is opened once for all its sizes; a bitmap font file holds one face per
  // size, so there the one with this em is looked for, and kept by that size alone.
  std::shared_ptr<OpenFile> OpenAt(const FaceFile& file, int em) {
    auto key = std::make_pair(file.path, file.index);
    if (auto it = outlines_.find(key); it != outlines_.end()) return it->second;
    FT_Face face = nullptr;
    std::unique_ptr<FaceSource> source = CreateFaceSource();
    if (source->Open(library_, file.path, file.index, &face) != 0) return nullptr;
    for (FT_Long next = 0; FT_Set_Pixel_Sizes(face, 0, FT_UInt(em)) != 0;) {
      const FT_Long count = FT_IS_SCALABLE(face) ? 0 : face->num_faces;
      FT_Done_Face(face);
      face = nullptr;
      if (next == file.index) ++next;
      if (next >= count || source->Open(library_, file.path, int(next++), &face) != 0) return nullptr;
    }
    const std::optional<int> codePage = CharCodesOf(face);
    if (!codePage) {
      FT_Done_Face(face);
      return nullptr;
    }
    auto opened = std::make_shared<OpenFile>(face, std::move(source), *codePage);
    if (FT_IS_SCALABLE(face)) outlines_[key] = opened;
    return opened;
  }

  std::unique_ptr<FaceLookup> lookup_;
  FT_Library library_ = nullptr;
  std::map<std::pair<std::string, int>, std::shared_ptr<OpenFile>> outlines_;
  std::map<std::tuple<std::string, int, int, bool, bool>, std::unique_ptr<FtFace>> faces_;
  std::vector<std::unique_ptr<CodePageChain>> chains_;
  std::map<std::tuple<std::string, int, bool, bool>, const FontFace*> requests_;
};

FontEngine::FontEngine(std::unique_ptr<FaceLookup> lookup) : impl_(std::make_unique<Impl>(std::move(lookup))) {}
FontEngine::~FontEngine() = default;

const FontFace& FontEngine::Get(const std::string& family, int emPixels, bool bold, bool italic) {
  // FreeType renders no em above 0xFFFF pixels (FT_Set_Pixel_Sizes clamps to that), so the
  // metrics are taken at the same size; a larger em would also overflow ascent + descent.
  return impl_->Get(family, std::clamp(emPixels, 1, 0xFFFF), bold, italic);
}

std::optional<SystemFont> FontEngine::MessageFont(int ppi) { return impl_->MessageFont(ppi); }

namespace {
FontEngine& SystemEngine() {
  // Never destroyed: faces are handed out as references for the life of the process, and a
  // static object drawing during exit must not find FreeType already gone.
  static FontEngine* engine = nullptr;
  if (!engine) engine = new FontEngine(CreateSystemFaceLookup());  // a failed start throws and is retried on the next call
  return *engine;
}
}  // namespace

const FontFace& GetFontFace(const std::string& family, int emPixels, bool bold, bool italic) {
  return SystemEngine().Get(family, emPixels, bold, italic);
}

std::optional<SystemFont> SystemMessageFont(int ppi) { return SystemEngine().MessageFont(ppi); }

}  // namespace gui
