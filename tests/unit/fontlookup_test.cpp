// Where the font engine finds faces: the named family first wherever it is installed, then the
// substitutes; by file name in folders (as on Windows), and through fontconfig on Linux.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/fontengine.h"
#include "gui/graphics/fontengine_folders.h"
#include "gui/graphics/fontengine_lookup.h"

namespace fs = std::filesystem;

namespace {

using gui::FaceFile;
using gui::FolderFaceLookup;
using gui::FontEngine;

// The Debian font files the fixtures copy under the names a Windows fonts folder uses. A Windows
// build reads them through Wine's Z: drive, which is the build machine's root.
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";
const fs::path kLiberation = "/usr/share/fonts/truetype/liberation2";
// Wine's own MS Sans Serif: a Windows bitmap font with one face each for an em of 11, 13 and 16.
const fs::path kBitmapFont = "/usr/share/wine/fonts/sserife.fon";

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
