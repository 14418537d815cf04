// Where the font engine finds faces: the named family first wherever it is installed, then the
// substitutes; by file name in folders (as on Windows), and through fontconfig on Linux.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_WINFONTS_H
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/fontengine.h"
#include "gui/graphics/fontengine_folders.h"
#include "gui/graphics/fontengine_lookup.h"
#ifndef _WIN32
#include "gui/platform/linux/facelookup.h"
#endif

namespace fs = std::filesystem;

namespace {

using gui::FaceFile;
using gui::FolderFaceLookup;
using gui::FontEngine;

// The Debian font files the fixtures copy under the names a Windows fonts folder uses. A Windows
// build reads them through Wine's Z: drive, which is the build machine's root.
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";
const fs::path kLiberation = "/usr/share/fonts/truetype/liberation2";
// Wine's own MS Sans Serif: a Windows bitmap font with one face each for an em of 11, 13 and 16,
// whose glyphs are known only by the bytes of Windows-1252; and its Central European (1250),
// Cyrillic (1251) and Greek (1253) versions.
const fs::path kWineFonts = "/usr/share/wine/fonts";
const fs::path kBitmapFont = kWineFonts / "sserife.fon";

std::string Name(const std::string& path) { return fs::path(path).filename().string(); }

// A fonts folder and a program folder, each holding copies of Debian's fonts under given names.
class FontFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("vindara-fonts-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    system_ = root_ / "Fonts";
    program_ = root_ / "Vindara";
    fs::remove_all(root_);
    fs::create_directories(system_);
    fs::create_directories(program_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Put(const fs::path& folder, const fs::path& source, const std::string& name) {
    if (!fs::exists(source)) GTEST_SKIP() << source << " is not installed";
    fs::copy_file(source, folder / name, fs::copy_options::overwrite_existing);
  }
  // What an installation of Vindara ships beside the program.
  void ShipSubstitutes() {
    Put(program_, kLiberation / "LiberationSans-Regular.ttf", "LiberationSans-Regular.ttf");
    Put(program_, kLiberation / "LiberationSans-Bold.ttf", "LiberationSans-Bold.ttf");
    Put(program_, kDejaVu / "DejaVuSans.ttf", "DejaVuSans.ttf");
    Put(program_, kDejaVu / "DejaVuSans-Bold.ttf", "DejaVuSans-Bold.ttf");
  }
  std::unique_ptr<FolderFaceLookup> Lookup() {
    return std::make_unique<FolderFaceLookup>(std::vector<fs::path>{system_, program_});
  }

  fs::path root_, system_, program_;
};

TEST_F(FontFolders, FindsFacesByTheirWindowsFileNamesSystemFolderFirst) {
  ShipSubstitutes();
  Put(system_, kDejaVu / "DejaVuSansMono.ttf", "verdana.ttf");
  Put(system_, kDejaVu / "DejaVuSans.ttf", "DejaVuSans.ttf");
  if (HasFatalFailure() || IsSkipped()) return;
  struct Case {
    const char* family;
    bool bold, italic;
    const char* folder;  // "" for no face at all
    const char* file;
    bool embolden, oblique;
  } cases[] = {
      {"Verdana", false, false, "Fonts", "verdana.ttf", false, false},
      {"verdana", false, false, "Fonts", "verdana.ttf", false, false},
      // No verdanab.ttf or verdanai.ttf: FreeType makes them from the regular face.
      {"Verdana", true, false, "Fonts", "verdana.ttf", true, false},
      {"Verdana", true, true, "Fonts", "verdana.ttf", true, true},
      {"Liberation Sans", true, false, "Vindara", "LiberationSans-Bold.ttf", false, false},
      {"Liberation Sans", false, true, "Vindara", "LiberationSans-Regular.ttf", false, true},
      // The system's copy comes before the shipped one, but a bold face shipped beats faking it.
      {"DejaVu Sans", false, false, "Fonts", "DejaVuSans.ttf", false, false},
      {"DejaVu Sans", true, false, "Vindara", "DejaVuSans-Bold.ttf", false, false},
      {"MS Sans Serif", false, false, "", "", false, false},
      {"Comic Sans MS", false, false, "", "", false, false},
      {"", false, false, "", "", false, false},
  };
  const std::unique_ptr<FolderFaceLookup> lookup = Lookup();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
    const std::optional<FaceFile> face = lookup->Find(c.family, 11, c.bold, c.italic);
    if (!*c.folder) {
      EXPECT_FALSE(face) << face->path;
      continue;
    }
    ASSERT_TRUE(face);
    EXPECT_EQ(fs::path(face->path), (*c.folder == 'F' ? system_ : program_) / c.file);
    EXPECT_EQ(face->embolden, c.embolden);
    EXPECT_EQ(face->oblique, c.oblique);
  }
  EXPECT_FALSE(lookup->AnySans(11, false, false));  // no arial.ttf anywhere
}

TEST_F(FontFolders, TheNamedFamilyComesBeforeItsSubstitute) {
  ShipSubstitutes();
  if (IsSkipped()) return;
  {
    FontEngine engine(Lookup());
    EXPECT_EQ(Name(engine.Get("Verdana", 11, false).FilePath()), "DejaVuSans.ttf");
    EXPECT_EQ(Name(engine.Get("MS Sans Serif", 11, true).FilePath()), "LiberationSans-Bold.ttf");
  }
  // Any face but the substitutes' will do for Verdana; a proportional one, as bold widens it.
  Put(system_, kLiberation / "LiberationSerif-Regular.ttf", "verdana.ttf");
  FontEngine engine(Lookup());
  EXPECT_EQ(Name(engine.Get("Verdana", 11, false).FilePath()), "verdana.ttf");
  // Bold made from the regular face: same file, wider text (at a size where the thickening adds
  // more than half a pixel to each advance).
  const gui::FontFace& bold = engine.Get("Verdana", 30, true);
  EXPECT_EQ(Name(bold.FilePath()), "verdana.ttf");
  const std::u32string text = U"PÅBÖRJA FOTOGRAFERING";
  EXPECT_GT(bold.TextWidth(text), engine.Get("Verdana", 30, false).TextWidth(text));
  // The message font is DejaVu Sans whatever else is there.
  EXPECT_EQ(Name(engine.Get(gui::kMessageFontName, 11, false).FilePath()), "DejaVuSans.ttf");
}

// A bitmap font is used at the sizes it has and nowhere else: Liberation Sans looks better than a
// scaled bitmap.
TEST_F(FontFolders, BitmapFontServesOnlyTheEmsItHas) {
  ShipSubstitutes();
  Put(system_, kBitmapFont, "sserife.fon");
  if (IsSkipped()) return;
  FontEngine engine(Lookup());
  struct Case {
    int em;
    bool bold;
    const char* file;
    int height;  // 0: not checked
  } cases[] = {
      {11, false, "sserife.fon", 13}, {11, true, "sserife.fon", 13}, {13, false, "sserife.fon", 16},
      {16, false, "sserife.fon", 20}, {14, false, "LiberationSans-Regular.ttf", 0},
      {8, true, "LiberationSans-Bold.ttf", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("em " + std::to_string(c.em) + (c.bold ? " bold" : ""));
    const gui::FontFace& face = engine.Get("MS Sans Serif", c.em, c.bold);
    EXPECT_EQ(Name(face.FilePath()), c.file);
    if (c.height) {
      EXPECT_EQ(face.Height(), c.height);
    }
    EXPECT_GT(face.Descent(), 0);
  }
  // The bitmap glyphs draw, and bold is thickened.
  const std::u32string text = U"Kalibrerar kontrastfilter ÅÄÖ";
  EXPECT_GT(engine.Get("MS Sans Serif", 11, true).TextWidth(text), engine.Get("MS Sans Serif", 11, false).TextWidth(text));
  TBitmap bitmap(200, 13);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 200; ++x) bitmap.Row32(y)[x] = 0xFFFFFF;
  engine.Get("MS Sans Serif", 11, false).DrawText(bitmap, 0, 0, text, 0, {0, 0, 200, 13});
  int black = 0;
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 200; ++x) black += bitmap.PixelRGB(x, y) == 0;
  EXPECT_GT(black, 100);
}

void White(TBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) bitmap.Row32(y)[x] = 0xFFFFFF;
}

std::vector<uint32_t> Pixels(const TBitmap& bitmap) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) pixels.push_back(bitmap.PixelRGB(x, y));
  return pixels;
}

std::vector<uint32_t> Drawn(const gui::FontFace& face, std::u32string_view text, int width, int height) {
  TBitmap bitmap(width, height);
  White(bitmap);
  face.DrawText(bitmap, 0, 0, text, 0, {0, 0, width, height});
  return Pixels(bitmap);
}

// `bytes` as FreeType's own charmap of the bitmap font gives them, glyph by glyph: the face of
// the file that has this em, each glyph's bitmap put at the pen on the baseline its header names.
std::vector<uint32_t> DrawnByCharmap(const fs::path& file, int em, const std::string& bytes, int width, int height) {
  FT_Library library;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  TBitmap bitmap(width, height);
  White(bitmap);
  FT_Face face = nullptr;
  for (int i = 0; FT_New_Face(library, file.string().c_str(), i, &face) == 0; ++i) {
    if (face->num_fixed_sizes == 1 && face->available_sizes[0].y_ppem == em * 64) break;
    FT_Done_Face(face);
    face = nullptr;
  }
  FT_WinFNT_HeaderRec header;
  if (!face || face->num_charmaps != 1 || FT_Get_WinFNT_Header(face, &header) != 0) {
    ADD_FAILURE() << file << " has no FNT face of em " << em << " with one charmap";
  } else {
    FT_Set_Charmap(face, face->charmaps[0]);
    int pen = 0;
    for (unsigned char byte : bytes) {
      const FT_UInt index = FT_Get_Char_Index(face, byte);
      EXPECT_NE(index, 0u) << "byte " << int(byte);
      if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot slot = face->glyph;
      EXPECT_EQ(slot->bitmap.pixel_mode, FT_PIXEL_MODE_MONO);
      for (unsigned y = 0; y < slot->bitmap.rows; ++y)
        for (unsigned x = 0; x < slot->bitmap.width; ++x) {
          const int px = pen + slot->bitmap_left + int(x), py = header.ascent - slot->bitmap_top + int(y);
          if (slot->bitmap.buffer[y * slot->bitmap.pitch + x / 8] & (0x80 >> (x % 8)) && px >= 0 && px < width &&
              py >= 0 && py < height)
            bitmap.Row32(py)[px] = 0;
        }
      pen += int(slot->advance.x >> 6);
    }
  }
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return Pixels(bitmap);
}

// A Windows bitmap font has no Unicode charmap: its glyphs are the bytes of its character set's
// code page, and the text is spelt in that code page before FreeType is asked.
TEST_F(FontFolders, BitmapFontDrawsTheTextThroughItsCodePage) {
  ShipSubstitutes();
  if (IsSkipped()) return;
  struct Case {
    const char* file;  // Wine's, put where MS Sans Serif is looked for
    std::u32string text;
    std::string bytes;  // the same text in the file's code page
    std::vector<int> ems;  // those the file has
  } cases[] = {
      {"sserife.fon", U"Fotografering är klar ÅÄÖ € é", "Fotografering \xE4r klar \xC5\xC4\xD6 \x80 \xE9", {11, 13, 16}},
      {"sserifee.fon", U"Łódź Őrség", "\xA3\xF3" "d\x9F \xD5rs\xE9g", {11, 13}},
      {"sserifer.fon", U"Привет мир", "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0", {11, 13}},
      {"sserifeg.fon", U"Γειά σου", "\xC3\xE5\xE9\xDC \xF3\xEF\xF5", {11, 13}},
  };
  for (const Case& c : cases) {
    Put(system_, kWineFonts / c.file, "sserife.fon");
    if (IsSkipped()) return;
    FontEngine engine(Lookup());
    for (int em : c.ems) {
      SCOPED_TRACE(std::string(c.file) + " em " + std::to_string(em));
      const gui::FontFace& face = engine.Get("MS Sans Serif", em, false);
      ASSERT_EQ(Name(face.FilePath()), "sserife.fon");
      const int width = 16 * em, height = face.Height();
      EXPECT_EQ(Drawn(face, c.text, width, height), DrawnByCharmap(system_ / "sserife.fon", em, c.bytes, width, height));
      // Every letter its own glyph: a charmap that missed would give them all the default one.
      std::set<std::vector<uint32_t>> letters;
      std::set<char32_t> distinct;
      for (char32_t l : c.text)
        if (l != U' ' && distinct.insert(l).second) letters.insert(Drawn(face, std::u32string(1, l), em, height));
      EXPECT_EQ(letters.size(), distinct.size());
    }
  }
}

// A text the code page cannot spell is not the bitmap font's: the next candidate draws all of it,
// on the bitmap font's baseline, and measures it; the rest stays the bitmap font's.
TEST_F(FontFolders, TextOutsideTheCodePageIsTheNextCandidates) {
  ShipSubstitutes();
  Put(system_, kBitmapFont, "sserife.fon");
  if (IsSkipped()) return;
  FontEngine engine(Lookup());
  const gui::FontFace& face = engine.Get("MS Sans Serif", 11, false);
  const gui::FontFace& liberation = engine.Get("Liberation Sans", 11, false);
  ASSERT_EQ(Name(face.FilePath()), "sserife.fon");
  const std::u32string polish = U"Łódź", swedish = U"Kalibrerar kontrastfilter";
  EXPECT_EQ(face.TextWidth(polish), liberation.TextWidth(polish));
  EXPECT_NE(face.TextWidth(swedish), liberation.TextWidth(swedish));
  TBitmap expected(60, 20), drawn(60, 20);
  White(expected);
  White(drawn);
  liberation.DrawText(expected, 0, 3 + face.Ascent() - liberation.Ascent(), polish, 0, {0, 0, 60, 20});
  face.DrawText(drawn, 0, 3, polish, 0, {0, 0, 60, 20});
  EXPECT_EQ(Pixels(drawn), Pixels(expected));
}

TEST_F(FontFolders, NoFaceAnywhereIsAnErrorNamingWhatWasTried) {
  FontEngine engine(Lookup());
  try {
    engine.Get("MS Sans Serif", 11, false);
    ADD_FAILURE() << "a face out of nowhere";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(e.Message, "No usable font for \"MS Sans Serif\" (tried MS Sans Serif, Liberation Sans, DejaVu Sans "
                         "and the system's sans-serif font).");
  }
}

#ifndef _WIN32
// fontconfig with a configuration of the test's own: one folder whose DejaVu Sans Mono is
// renamed "Verdana" when fontconfig reads it, beside a plain DejaVu Sans.
TEST_F(FontFolders, FontconfigIsAskedForTheNamedFamilyFirst) {
  Put(system_, kDejaVu / "DejaVuSansMono.ttf", "DejaVuSansMono.ttf");
  Put(system_, kDejaVu / "DejaVuSans.ttf", "DejaVuSans.ttf");
  if (IsSkipped()) return;
  const fs::path conf = root_ / "fonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                      << "  <dir>" << system_.string() << "</dir>\n"
                      << "  <cachedir>" << (root_ / "cache").string() << "</cachedir>\n"
                      << "  <match target=\"scan\">\n"
                      << "    <test name=\"family\"><string>DejaVu Sans Mono</string></test>\n"
                      << "    <edit name=\"family\" mode=\"assign\"><string>Verdana</string></edit>\n"
                      << "  </match>\n</fontconfig>\n";
  FontEngine engine(gui::CreateFontconfigLookup(conf.string()));
  EXPECT_EQ(Name(engine.Get("Verdana", 11, false).FilePath()), "DejaVuSansMono.ttf");
  EXPECT_EQ(Name(engine.Get("MS Sans Serif", 11, false).FilePath()), "DejaVuSans.ttf");
  EXPECT_EQ(Name(engine.Get("Arial", 11, false).FilePath()), "DejaVuSans.ttf");
}
#endif

}  // namespace
