// The result picture in the progress window: its stored record, what the description reader makes
// of records at the edges (no such picture kind, an empty stream, a short one), how the program
// reveals such a picture, and the quantized picture on an 8-bit screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/classes/description.h"
#include "gui/controls/registry.h"
#include "gui/forms/application.h"
#include "gui/graphics/bitmap.h"
#include "gui/platform/headless/headless.h"
#include "picture/jpegimage.h"
#include "windows/unit2.h"
#include "windows/unit3.h"
#include "program_probes.h"

namespace {

using program_probes::Count;
using program_probes::RunProgram;

// The stored description of the progress window, as a tree.
DfmObject StoredForm2() { return ReadDfmBinary(kUnit2Description, kUnit2Description_size); }

DfmObject& Child(DfmObject& parent, const std::string& name) {
  for (DfmObject& c : parent.children)
    if (c.name == name) return c;
  ADD_FAILURE() << "no " << name;
  return parent;
}

DfmObject& Image1Of(DfmObject& form) { return Child(Child(form, "Panel1"), "Image1"); }

DfmProperty* PropertyOf(DfmObject& object, const std::string& name) {
  for (DfmProperty& p : object.properties)
    if (p.name == name) return &p;
  return nullptr;
}

std::string Le32(int32_t v) {
  uint32_t u = uint32_t(v);
  return {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
}

// A picture record: class-name length and name, JPEG length, then the bytes that follow.
std::string Record(const std::string& className, int32_t length, const std::string& bytes) {
  return std::string(1, char(className.size())) + className + Le32(length) + bytes;
}

// The JPEG stream inside the stored record.
std::string StoredJpeg() {
  DfmObject form = StoredForm2();
  DfmProperty* data = PropertyOf(Image1Of(form), "Picture.Data");
  return data ? data->value.text.substr(15) : std::string();
}

DfmValue Binary(const std::string& bytes) {
  DfmValue v;
  v.kind = DfmKind::Binary;
  v.text = bytes;
  return v;
}

TEST(ResultPicture, StoredAsAJpegRecordOfThePictureFileAmongImage1sPropertiesInOrder) {
  DfmObject form = StoredForm2();
  DfmObject& image = Image1Of(form);
  std::vector<std::string> names;
  for (const DfmProperty& p : image.properties) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Left", "Top", "Width", "Height", "AutoSize", "Picture.Data", "Visible"}));
  DfmProperty* data = PropertyOf(image, "Picture.Data");
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->value.kind, DfmKind::Binary);
  const std::string& record = data->value.text;
  std::ifstream file(VINDARA_SOURCE_DIR "/picture/orangutan.jpg", std::ios::binary);
  std::string jpeg{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_GT(jpeg.size(), 1000u);
  // Class-name length and name, the JPEG length, and the file's bytes: nothing before or after.
  EXPECT_EQ(record, std::string("\x0ATJPEGImage") + Le32(int32_t(jpeg.size())) + jpeg);
}

// The progress window built from its stored description with Image1's record and stored size
// replaced, as the program builds it at start-up.
struct Built {
  bool hasGraphic = false;
  bool empty = false;
  TRect bounds;
  bool opaque = false;
  bool visible = true;
  std::string error;
};

Built BuildForm2(const std::string& record) {
  RegisterStandardClasses();
  RegisterJPEGImage(24);
  DfmObject tree = StoredForm2();
  DfmObject& image = Image1Of(tree);
  PropertyOf(image, "Picture.Data")->value = Binary(record);
  // A stored size other than the picture's shows where AutoSize decides.
  PropertyOf(image, "Width")->value.intValue = 200;
  PropertyOf(image, "Height")->value.intValue = 100;
  std::vector<uint8_t> bytes = WriteDfmBinary(tree);

  Built out;
  gui::HeadlessBackend backend;
  {
    TApplication app(backend);
    TForm2* form = nullptr;
    try {
      app.CreateForm(form, bytes.data(), bytes.size());
      TGraphic* g = form->Image1->Picture().Graphic();
      out.hasGraphic = g != nullptr;
      out.empty = g && g->Empty();
      out.bounds = form->Image1->BoundsRect();
      out.opaque = form->Image1->IsOpaque();
      out.visible = form->Image1->Visible();
    } catch (const Exception& e) {
      out.error = e.Message;
    }
  }
  UnregisterJPEGImage();
  return out;
}

TEST(ResultPicture, DescriptionReaderAtTheEdgesOfThePictureRecord) {
  const std::string jpeg = StoredJpeg();
  const int32_t length = int32_t(jpeg.size());
  ASSERT_GT(length, 1000);
  const TRect stored{-120, -16, 80, 84};  // (-120, -16), 200 x 100 as stored in this test
  const TRect pictureSized{-120, -16, 380, 359};
  struct Case {
    const char* what;
    std::string record;
    bool hasGraphic, empty, opaque;
    TRect bounds;
    std::string error;
  };
  const Case cases[] = {
      {"the result picture", Record("TJPEGImage", length, jpeg), true, false, true, pictureSized, ""},
      {"no picture kind of that name", Record("TBitmapX", length, jpeg), false, false, false, stored, ""},
      {"the name in another case", Record("TJpegImage", length, jpeg), false, false, false, stored, ""},
      {"JPEG length 0", Record("TJPEGImage", 0, ""), true, true, false, stored, ""},
      {"fewer bytes than the JPEG length", Record("TJPEGImage", length, jpeg.substr(0, 1000)), false, false, false,
       {}, "Error reading Image1.Picture.Data: Stream read error"},
      {"no JPEG stream at all", Record("TJPEGImage", 4, "abcd"), false, false, false, {},
       "Error reading Image1.Picture.Data: JPEG error #"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built b = BuildForm2(c.record);
    if (!c.error.empty()) {
      EXPECT_EQ(b.error.substr(0, c.error.size()), c.error) << b.error;
      continue;
    }
    ASSERT_EQ(b.error, "");
    EXPECT_EQ(b.hasGraphic, c.hasGraphic);
    EXPECT_EQ(b.empty, c.empty);
    EXPECT_EQ(b.opaque, c.opaque);
    EXPECT_EQ(b.bounds, c.bounds) << b.bounds.Left << "," << b.bounds.Top << " " << b.bounds.Width() << "x"
                                  << b.bounds.Height();
    EXPECT_FALSE(b.visible);
  }
}

// The frame as the user sees it when Image1 draws nothing: bevel and caption.
void ExpectFrameShowsItsOwnFace(const TBitmap& screen) {
  EXPECT_EQ(screen.PixelRGB(0, 84), 0xFFFFFFu);
  EXPECT_EQ(screen.PixelRGB(100, 84), 0xFFFFFFu);
  EXPECT_EQ(screen.PixelRGB(0, 300), 0xFFFFFFu);
  EXPECT_EQ(screen.PixelRGB(312, 200), 0x808080u);
  EXPECT_EQ(screen.PixelRGB(100, 396), 0x808080u);
  EXPECT_EQ(screen.PixelRGB(50, 120), 0xC0C0C0u);
  int dark = 0;
  for (int y = 84 + 140; y < 84 + 172; ++y)
    for (int x = 60; x < 250; ++x) {
      uint32_t p = screen.PixelRGB(x, y);
      dark += (p >> 16) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80;
    }
  EXPECT_GT(dark, 100) << "the caption \"Inv\xC3\xA4ntar data...\"";
}

// Start-up has read the stored picture; a probe gives Image1 another record before anything is
// shown, through the same property the description reader sets.
const char* const kReplaceThenReveal =
    "probe replace\n"
    "click Form1.Button1\nwait 8000\nclick notice\nwait 5000\nclick notice\nwait 100\n";

TEST(ResultPicture, NoPictureKindOfThatNameLeavesTheFrameShowingItsCaption) {
  bool looked = false;
  std::string trace = RunProgram(std::string(kReplaceThenReveal) + "probe look\n",
                                 {{"replace", [](gui::HeadlessBackend&) {
                                     Form2->Image1->SetProperty("Picture.Data", Binary(Record("TBitmapX", 0, "")));
                                   }},
                                  {"look", [&](gui::HeadlessBackend& b) {
                                     looked = true;
                                     EXPECT_TRUE(Form2->Image1->Visible());
                                     ExpectFrameShowsItsOwnFace(b.Compose());
                                   }}});
  EXPECT_TRUE(looked);
  EXPECT_EQ(Count(trace, "jpeg decode"), 0u) << trace;
  EXPECT_EQ(Count(trace, "error"), 0u) << trace;
  EXPECT_EQ(Count(trace, "visible Form2.Image1"), 1u) << trace;
}

TEST(ResultPicture, EmptyJpegStreamReportsError42OnceAtTheRevealThenDrawsNothing) {
  bool looked = false;
  std::string trace = RunProgram(
      std::string(kReplaceThenReveal) +
          "click notice\n"                               // the error box
          "probe cover\nwait 1000\nprobe uncover\nwait 1000\nprobe look\n",
      {{"replace", [](gui::HeadlessBackend&) {
          Form2->Image1->SetProperty("Picture.Data", Binary(Record("TJPEGImage", 0, "")));
        }},
       {"cover", program_probes::CoverProgressWindow},
       {"uncover", program_probes::UncoverProgressWindow},
       {"look", [&](gui::HeadlessBackend& b) {
          looked = true;
          EXPECT_FALSE(Form2->HasInvalid());
          ExpectFrameShowsItsOwnFace(b.Compose());
        }}});
  EXPECT_TRUE(looked);
  EXPECT_EQ(Count(trace, "error \"JPEG error #42.\"\n"), 1u) << trace;
  // At the first paint after the reveal, that is when the capture window has gone.
  size_t hide = trace.find("hide Form3\n"), error = trace.find("error \"JPEG error #42.\"");
  EXPECT_LT(hide, error) << trace;
  EXPECT_EQ(Count(trace, "error close"), 1u) << trace;
  EXPECT_EQ(Count(trace, "jpeg decode"), 0u) << trace;
  EXPECT_EQ(Count(trace, "terminate"), 0u) << "the program goes on";
}

// 0xRRGGBB of every pixel of the decoded picture.
std::vector<uint32_t> PixelsOf(const TBitmap& b) {
  std::vector<uint32_t> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) out.push_back(b.PixelRGB(x, y));
  return out;
}

TEST(ResultPicture, EightBitScreenGetsAtMost236ColoursOfItsOwnOnTheScreen) {
  std::map<int, std::vector<uint32_t>> decoded;
  std::map<int, std::string> traces;
  for (int depth : {8, 24}) {
    SCOPED_TRACE(depth);
    gui::HeadlessOptions screen;
    screen.depth = depth;
    traces[depth] = RunProgram(
        std::string(kReplaceThenReveal) + "probe look\n",
        {{"replace", [](gui::HeadlessBackend&) {}},
         {"look", [&, depth](gui::HeadlessBackend& b) {
            auto* jpeg = dynamic_cast<const TJPEGImage*>(Form2->Image1->Picture().Graphic());
            ASSERT_TRUE(jpeg && jpeg->Bitmap());
            const TBitmap& bitmap = *jpeg->Bitmap();
            EXPECT_EQ(jpeg->BitmapDepth(), depth);
            EXPECT_EQ(bitmap.PixelFormat(), depth == 8 ? pf8bit : pf24bit);
            if (depth == 8) {
              EXPECT_GT(bitmap.Palette().size(), 64u) << "a photograph uses many of its colours";
              EXPECT_LE(bitmap.Palette().size(), 236u);
              ASSERT_NE(jpeg->Palette(), nullptr);
            }
            decoded[depth] = PixelsOf(bitmap);
            // What the frame shows is the picture through its palette.
            const TBitmap& screen = b.Compose();
            int wrong = 0;
            for (int y = 0; y < 313; ++y)
              for (int x = 0; x < 313; ++x) wrong += screen.PixelRGB(x, 84 + y) != bitmap.PixelRGB(120 + x, 16 + y);
            EXPECT_EQ(wrong, 0);
          }}},
        screen);
  }
  EXPECT_EQ(Count(traces[8], "jpeg decode Form2.Image1 500x375 8\n"), 1u) << traces[8];
  EXPECT_EQ(Count(traces[24], "jpeg decode Form2.Image1 500x375 24\n"), 1u) << traces[24];
  ASSERT_EQ(decoded[8].size(), 500u * 375u);
  ASSERT_EQ(decoded[24].size(), decoded[8].size());
  // Quantized, the picture still looks like itself: small error per channel on average.
  double error = 0;
  for (size_t i = 0; i < decoded[8].size(); ++i)
    for (int shift : {0, 8, 16})
      error += std::abs(int((decoded[8][i] >> shift) & 0xFF) - int((decoded[24][i] >> shift) & 0xFF));
  error /= 3.0 * double(decoded[8].size());
  EXPECT_LT(error, 12.0);
  EXPECT_GT(error, 0.0) << "an 8-bit screen really gets fewer colours";
}

}  // namespace
