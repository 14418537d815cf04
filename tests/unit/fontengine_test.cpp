#include "gui/graphics/fontengine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/fontengine_lookup.h"

namespace {

using gui::FontFace;
using gui::GetFontFace;

constexpr uint32_t kSentinel = 0x123456;

std::string FileName(const FontFace& face) { return std::filesystem::path(face.FilePath()).filename().string(); }

void Fill(TBitmap& bitmap, uint32_t rgb) {
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) bitmap.Row32(y)[x] = rgb;
}

// One character drawn black on white, as the pixels it leaves.
std::vector<uint32_t> Picture(const FontFace& face, char32_t c) {
  TBitmap bitmap(3 * face.Height(), face.Height());
  Fill(bitmap, 0xFFFFFF);
  face.DrawText(bitmap, face.Height(), 0, std::u32string(1, c), 0x000000, {0, 0, bitmap.Width(), bitmap.Height()});
  std::vector<uint32_t> pixels;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) pixels.push_back(bitmap.PixelRGB(x, y));
  return pixels;
}

TEST(FontEngine, SubstituteListPicksTheExpectedFaceFiles) {
  struct Case {
    const char* family;
    bool bold, italic;
    const char* file;
  };
  // Windows has its own bitmap MS Sans Serif, with an em of 11, thickened and slanted by FreeType.
#ifdef _WIN32
  auto msSansSerif = [](const char*) { return "sserife.fon"; };
#else
  auto msSansSerif = [](const char* substitute) { return substitute; };
#endif
  const Case cases[] = {
      {"MS Sans Serif", false, false, msSansSerif("LiberationSans-Regular.ttf")},
      {"MS Sans Serif", true, false, msSansSerif("LiberationSans-Bold.ttf")},
      {"MS Sans Serif", false, true, msSansSerif("LiberationSans-Italic.ttf")},
      {"MS Sans Serif", true, true, msSansSerif("LiberationSans-BoldItalic.ttf")},
      {"ms sans serif", false, false, msSansSerif("LiberationSans-Regular.ttf")},
      {"Verdana", false, false, "DejaVuSans.ttf"},
      {"Verdana", true, false, "DejaVuSans-Bold.ttf"},
      {"Verdana", false, true, "DejaVuSans-Oblique.ttf"},
      {gui::kMessageFontName, false, false, "DejaVuSans.ttf"},
      {gui::kMessageFontName, true, false, "DejaVuSans-Bold.ttf"},
#ifndef _WIN32
      // Windows knows faces by file name, and only those of Vindara's own families.
      {"Liberation Serif", false, false, "LiberationSerif-Regular.ttf"},
      {"DejaVu Sans Mono", true, false, "DejaVuSansMono-Bold.ttf"},
#endif
      // fontconfig itself answers Arial with its metric twin Liberation Sans; the list wants the
      // named family or DejaVu Sans, nothing in between.
      {"Arial", false, false, "DejaVuSans.ttf"},
      {"No Such Family", false, false, "DejaVuSans.ttf"},
      {"", true, false, "DejaVuSans-Bold.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
    EXPECT_EQ(FileName(GetFontFace(c.family, 11, c.bold, c.italic)), c.file);
  }
}

TEST(FontEngine, FacesAreSharedPerFileAndSize) {
  const FontFace& dejavu = GetFontFace("DejaVu Sans", 11, false);
  EXPECT_EQ(&GetFontFace("Verdana", 11, false), &dejavu);
  EXPECT_EQ(&GetFontFace(gui::kMessageFontName, 11, false), &dejavu);
  EXPECT_NE(&GetFontFace("Verdana", 12, false), &dejavu);
  EXPECT_NE(&GetFontFace("Verdana", 11, true), &dejavu);
}

TEST(FontEngine, ClassicFontsAtEm11HaveTheClassicLineHeight) {
  for (const char* family : {"MS Sans Serif", "Verdana"}) {
    for (bool bold : {false, true}) {
      SCOPED_TRACE(std::string(family) + (bold ? " bold" : ""));
      const FontFace& face = GetFontFace(family, 11, bold);
      EXPECT_GE(face.Height(), 12);
      EXPECT_LE(face.Height(), 13);
      EXPECT_GT(face.Descent(), 0);
      EXPECT_GT(face.Ascent(), 2 * face.Descent());
    }
  }
  // Metrics follow the em, not a fixed line.
  EXPECT_GE(GetFontFace("MS Sans Serif", 99, true).Height(), 99);
}

TEST(FontEngine, WidthIsStableAndAdditive) {
  const std::u32string a = U"Kontrollerar din hårdvara", b = U"... PÅBÖRJA FOTOGRAFERING!!!";
  for (const char* family : {"MS Sans Serif", "Verdana"}) {
    for (bool bold : {false, true}) {
      SCOPED_TRACE(std::string(family) + (bold ? " bold" : ""));
      const FontFace& face = GetFontFace(family, 11, bold);
      const int wa = face.TextWidth(a);
      EXPECT_GT(wa, 0);
      EXPECT_EQ(face.TextWidth(U""), 0);
      EXPECT_EQ(face.TextWidth(a + b), wa + face.TextWidth(b));
      TBitmap bitmap(400, 20);
      face.DrawText(bitmap, 0, 0, a, 0, {0, 0, 400, 20});
      EXPECT_EQ(face.TextWidth(a), wa);  // drawing fills the cache; the measure stays the same
    }
  }
}

TEST(FontEngine, BoldIsWiderThanRegular) {
  for (const char* family : {"MS Sans Serif", "Verdana"}) {
    SCOPED_TRACE(family);
    const std::u32string text = U"PÅBÖRJA FOTOGRAFERING!!!";
    EXPECT_GT(GetFontFace(family, 11, true).TextWidth(text), GetFontFace(family, 11, false).TextWidth(text));
  }
}

TEST(FontEngine, DrawingTouchesOnlyPixelsInsideTheClip) {
  constexpr int kW = 60, kH = 24;
  struct Case {
    const char* name;
    TRect clip;
    int x, y;
    bool inkExpected;
  } cases[] = {
      {"clip inside, text from left of the bitmap", {10, 3, 40, 15}, -5, 0, true},
      {"clip beyond the bitmap, text over top-left corner", {-100, -100, 1000, 1000}, -7, -6, true},
      {"text runs off the right and bottom edges", {0, 0, kW, kH}, kW - 12, kH - 8, true},
      {"text far off to the left", {0, 0, kW, kH}, -100000, 2, false},
      {"empty clip", {20, 5, 20, 15}, 0, 0, false},
      {"inverted clip", {40, 15, 10, 3}, 0, 0, false},
      {"clip outside the bitmap", {kW, 0, kW + 50, kH}, 0, 0, false},
  };
  const std::u32string text = U"WÅÄÖ gjp WWWWWW WWWWWW";
  for (const char* family : {"MS Sans Serif", "Verdana"}) {
    const FontFace& face = GetFontFace(family, 11, true);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(family) + ": " + c.name);
      TBitmap bitmap(kW, kH);
      Fill(bitmap, kSentinel);
      face.DrawText(bitmap, c.x, c.y, text, 0xFFFFFF, c.clip);
      const TRect area = c.clip.Intersect({0, 0, kW, kH});
      int changed = 0, strays = 0;
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          if (bitmap.PixelRGB(x, y) == kSentinel) continue;
          // Nothing left of the pen either: a write past a row's end would show up on the next row's left.
          if (area.Contains({x, y}) && x >= c.x - 2) ++changed;
          else ++strays;
        }
      }
      EXPECT_EQ(strays, 0);
      if (c.inkExpected) EXPECT_GT(changed, 0);
      else EXPECT_EQ(changed, 0);
    }
  }
}

TEST(FontEngine, BlendsTheColourIntoEachChannel) {
  const FontFace& face = GetFontFace("Verdana", 11, false);
  TBitmap bitmap(200, 15);
  Fill(bitmap, 0xFFFFFF);
  face.DrawText(bitmap, 0, 0, U"Kalibrerar kontrastfilter", 0xFF0000, {0, 0, 200, 15});
  bool solid = false, smooth = false;
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 200; ++x) {
      uint32_t p = bitmap.PixelRGB(x, y);
      if (p == 0xFFFFFF) continue;
      ASSERT_EQ(p >> 16, 0xFFu) << x << "," << y;                 // red stays full
      ASSERT_EQ((p >> 8) & 0xFF, p & 0xFF) << x << "," << y;       // green and blue fade alike
      solid |= (p & 0xFF) == 0;
      smooth |= (p & 0xFF) != 0;
    }
  }
  EXPECT_TRUE(solid);
  EXPECT_TRUE(smooth);  // grayscale anti-aliasing, not a bilevel mask

  TBitmap rgb(20, 15, pf24bit);
  EXPECT_THROW(face.DrawText(rgb, 0, 0, U"x", 0, {0, 0, 20, 15}), EInvalidOperation);
}

TEST(FontEngine, SwedishLettersHaveTheirOwnGlyphsAndMissingOnesAreHarmless) {
  // None of these is in either family: they draw the face's .notdef, or nothing.
  const std::u32string missing = {char32_t(0x10FFFD), char32_t(0xD800), char32_t(0x110000), char32_t(0xFFFFFFFF)};
  const std::pair<char32_t, char32_t> letters[] = {{U'å', U'a'}, {U'ä', U'a'}, {U'ö', U'o'},
                                                   {U'Å', U'A'}, {U'Ä', U'A'}, {U'Ö', U'O'}};
  for (const char* family : {"MS Sans Serif", "Verdana"}) {
    for (bool bold : {false, true}) {
      SCOPED_TRACE(std::string(family) + (bold ? " bold" : ""));
      const FontFace& face = GetFontFace(family, 11, bold);
      const std::vector<uint32_t> notdef = Picture(face, missing[0]);
      for (char32_t c : missing) {
        EXPECT_GE(face.TextWidth(std::u32string(1, c)), 0);
        EXPECT_EQ(Picture(face, c), notdef);
      }
      for (auto [letter, base] : letters) {
        const std::vector<uint32_t> picture = Picture(face, letter);
        EXPECT_NE(picture, notdef) << "U+" << std::hex << uint32_t(letter);
        EXPECT_NE(picture, Picture(face, base)) << "U+" << std::hex << uint32_t(letter);
      }
    }
  }
}

// Measuring takes a glyph's advance from the font's metrics without loading its outline; drawing
// loads and hints it. The two must agree to the pixel, or a line laid out by the one would be
// drawn wider or narrower by the other. Each face here is measured first in an engine of its own,
// then drawn, then measured again.
TEST(FontEngine, AdvancesMeasuredWithoutTheOutlineAreThoseOfTheDrawnGlyph) {
  std::u32string text;
  for (char32_t c = 0x20; c < 0x250; ++c) text += c;
  for (char32_t c : {U'\u2013', U'\u2014', U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2026', U'\u20AC'}) text += c;
  // Windows' Tahoma, its message font under Wine, has bitmaps of its own for the ems 8 to 16.
  std::vector<const char*> families = {"MS Sans Serif", "Verdana"};
#ifdef _WIN32
  families.push_back("Tahoma");
#endif
  for (const char* family : families) {
    for (bool bold : {false, true}) {
      for (bool italic : {false, true}) {
        for (int em : {7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 21, 32, 64}) {
          gui::FontEngine engine(gui::CreateSystemFaceLookup());
          const FontFace& face = engine.Get(family, em, bold, italic);
          std::vector<int> measured, drawn;
          for (char32_t c : text) measured.push_back(face.TextWidth(std::u32string(1, c)));
          TBitmap bitmap(8, 8);
          for (char32_t c : text) face.DrawText(bitmap, 0, 0, std::u32string(1, c), 0, {0, 0, 8, 8});
          for (char32_t c : text) drawn.push_back(face.TextWidth(std::u32string(1, c)));
          for (size_t i = 0; i < text.size(); ++i)
            EXPECT_EQ(measured[i], drawn[i]) << FileName(face) << " em " << em << " U+" << std::hex << uint32_t(text[i]);
        }
      }
    }
  }
}

// The ems of one font file are drawn from one opened face, each at a size of its own. Whichever em
// was used last, each must measure and draw as it does in an engine where it is the only one.
TEST(FontEngine, EmsOfOneFileMeasureAndDrawAsIfEachWereAlone) {
  const std::u32string text = U"Inväntar data... PÅBÖRJA FOTOGRAFERING!!!";
  // Sizes that Windows' bitmap MS Sans Serif lacks, so that an outline face draws them there too.
  const int ems[] = {12, 22, 33};
  for (const char* family : {"MS Sans Serif", "Verdana"}) {
    SCOPED_TRACE(family);
    struct Seen {
      int width = 0;
      std::vector<std::vector<uint32_t>> pictures;
    };
    auto look = [&](const FontFace& face, Seen& seen) {
      seen.width = face.TextWidth(text);
      for (char32_t c : text) seen.pictures.push_back(Picture(face, c));
    };
    Seen alone[3], together[3];
    for (int i = 0; i < 3; ++i) {
      gui::FontEngine engine(gui::CreateSystemFaceLookup());
      look(engine.Get(family, ems[i], false, false), alone[i]);
    }
    gui::FontEngine engine(gui::CreateSystemFaceLookup());
    const FontFace* faces[3];
    for (int i = 0; i < 3; ++i) faces[i] = &engine.Get(family, ems[i], false, false);
    ASSERT_EQ(faces[0]->FilePath(), faces[2]->FilePath());
    // The largest was opened last; the smallest goes first, then the largest, then the middle.
    for (int i : {0, 2, 1}) look(*faces[i], together[i]);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(ems[i]);
      EXPECT_EQ(together[i].width, alone[i].width);
      for (size_t k = 0; k < text.size(); ++k)
        EXPECT_TRUE(together[i].pictures[k] == alone[i].pictures[k]) << "U+" << std::hex << uint32_t(text[k]);
    }
  }
}

#ifndef _WIN32
// Runs in a fresh process (threadsafe style re-executes the binary), so fontconfig starts there
// with a configuration that lists no font directory at all.
TEST(FontEngineDeathTest, NoFontAtAllIsAnErrorNotACrash) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string conf = testing::TempDir() + "vindara-no-fonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  EXPECT_EXIT(
      {
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        try {
          GetFontFace("MS Sans Serif", 11, false);
        } catch (const EOutOfResources& e) {
          std::fprintf(stderr, "%s\n", e.what());
          std::exit(3);
        }
        std::exit(0);
      },
      testing::ExitedWithCode(3), "No usable font for \"MS Sans Serif\"");
}

#endif  // _WIN32

}  // namespace
