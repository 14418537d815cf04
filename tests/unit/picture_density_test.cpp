// The revealed picture on screens of other densities: the frame shows the same part of the same
// picture as at 96 ppi, made larger, decoded once, and equal to what libjpeg's scaled decode and
// stb's resampler give when called directly (tests/support/reference_jpeg).
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <string>

#include "gui/base/density.h"
#include "gui/graphics/bitmap.h"
#include "gui/platform/headless/headless.h"
#include "picture/jpegimage.h"
#include "program_probes.h"
#include "tests/support/reference_jpeg.h"
#include "windows/unit2.h"

namespace {

using program_probes::Appears;
using program_probes::Count;
using program_probes::RunProgram;

const char kToReveal[] = "click Form1.Button1\nwait 8000\nclick notice\nwait 5000\nclick notice\nwait 10\n";
const std::string kPicturePath = std::string(VINDARA_SOURCE_DIR) + "/picture/orangutan.jpg";

int AtDensity(int length, int ppi) { return int(std::lround(double(length) * ppi / 96)); }

const TJPEGImage* ResultPicture() { return dynamic_cast<const TJPEGImage*>(Form2->Image1->Picture().Graphic()); }

// A screen on which the maximized progress window holds its whole layout at that density.
gui::HeadlessOptions ScreenAt(int ppi, int depth = 24) {
  gui::HeadlessOptions screen;
  screen.width = AtDensity(1024, ppi);
  screen.height = AtDensity(768, ppi);
  screen.depth = depth;
  screen.dpi = ppi;
  return screen;
}

// Every pixel of the frame (the progress window lies at the screen's origin) against the
// reference picture's region at the image's offset in the frame; how many differ.
int FrameDiffers(const TBitmap& screen, const Pixels& reference) {
  const TRect frame = Form2->Panel1->BoundsRect();
  const TRect image = Form2->Image1->BoundsRect();
  int wrong = 0;
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x)
      wrong += screen.PixelRGB(frame.Left + x, frame.Top + y) != reference.At(x - image.Left, y - image.Top);
  return wrong;
}

struct Case {
  int ppi;
  int eighths;  // libjpeg's scale for it
};

// 120, 144 and 192 ppi are libjpeg's own scales; 288 is its largest, 16/8, grown by 1.5; 100 lies
// between 8/8 and 9/8 and shrinks 9/8 a little; 156 is 13/8, which libjpeg rounds a row larger
// than the density does.
const Case kCases[] = {{96, 8}, {100, 9}, {120, 10}, {144, 12}, {156, 13}, {192, 16}, {288, 16}};

TEST(PictureDensity, TheFrameShowsTheSamePartOfThePictureAtEveryDensity) {
  for (const Case& c : kCases) {
    SCOPED_TRACE("ppi " + std::to_string(c.ppi));
    ASSERT_EQ(ReferenceScaleEighths(c.ppi), c.eighths);
    const Pixels reference = DecodeReferenceJpeg(kPicturePath, {c.ppi});
    ASSERT_EQ(reference.width, AtDensity(500, c.ppi));
    ASSERT_EQ(reference.height, AtDensity(375, c.ppi));
    bool looked = false;
    auto reveal = [&](gui::HeadlessBackend& b) {
      looked = true;
      EXPECT_EQ(Form2->Image1->BoundsRect(),
                TRect::FromBounds(AtDensity(-120, c.ppi), AtDensity(-16, c.ppi), reference.width, reference.height));
      EXPECT_EQ(Form2->Panel1->Width(), AtDensity(313, c.ppi));
      EXPECT_EQ(Form2->Panel1->Height(), AtDensity(313, c.ppi));
      const TJPEGImage* jpeg = ResultPicture();
      ASSERT_TRUE(jpeg && jpeg->Bitmap());
      EXPECT_EQ(jpeg->Bitmap()->PixelFormat(), pf24bit);
      const TBitmap& screen = b.Compose();
      EXPECT_EQ(FrameDiffers(screen, reference), 0);
      // The red mark near the picture's lower right corner (columns 462 to 487, rows 332 to 356 at
      // 96 ppi) lies right of and below the frame at every density; a block from the frame's
      // middle is found, so the search would find the mark.
      const TBitmap& picture = *jpeg->Bitmap();
      int block = AtDensity(8, c.ppi);
      EXPECT_TRUE(Appears(screen, picture, AtDensity(250, c.ppi), AtDensity(150, c.ppi), block, block));
      EXPECT_FALSE(Appears(screen, picture, AtDensity(466, c.ppi), AtDensity(336, c.ppi), block, block));
    };
    std::string trace = RunProgram(std::string(kToReveal) + "probe reveal\n", {{"reveal", reveal}}, ScreenAt(c.ppi));
    EXPECT_TRUE(looked);
    EXPECT_EQ(Count(trace, "jpeg header Form2.Image1 500x375\n"), 1u) << "the stream's own size";
    EXPECT_EQ(Count(trace, "jpeg decode"), 1u) << trace;
    EXPECT_EQ(Count(trace, "jpeg decode Form2.Image1 " + std::to_string(reference.width) + "x" +
                               std::to_string(reference.height) + " 24\n"),
              1u)
        << trace;
  }
}

// Until the reveal the picture is a header and a size; the size is already the density's, so the
// layout does not change when the pixels come.
TEST(PictureDensity, BeforeTheRevealOnlyTheHeaderIsReadAndTheSizeIsTheDensitys) {
  bool looked = false;
  std::string trace = RunProgram("click Form1.Button1\nwait 100\nprobe early\n", {{"early", [&](gui::HeadlessBackend&) {
                                   looked = true;
                                   const TJPEGImage* jpeg = ResultPicture();
                                   ASSERT_TRUE(jpeg);
                                   EXPECT_EQ(jpeg->Bitmap(), nullptr);
                                   EXPECT_EQ(jpeg->Width(), 1500);
                                   EXPECT_EQ(jpeg->Height(), 1125);
                                   EXPECT_EQ(jpeg->StreamWidth(), 500);
                                   EXPECT_EQ(Form2->Image1->Width(), 1500);
                                 }}},
                                 ScreenAt(288));
  EXPECT_TRUE(looked);
  EXPECT_EQ(Count(trace, "jpeg decode"), 0u) << trace;
}

// An 8-bit screen at a density libjpeg scales to itself: the quantizer runs on the scaled picture,
// and the screen shows what libjpeg's two-pass quantizer gives at 16/8.
TEST(PictureDensity, EightBitScreenAt192GetsThePictureQuantizedAtItsScale) {
  const Pixels reference = DecodeReferenceJpeg(kPicturePath, {192, true});
  ASSERT_EQ(reference.width, 1000);
  bool looked = false;
  std::string trace = RunProgram(std::string(kToReveal) + "probe reveal\n", {{"reveal", [&](gui::HeadlessBackend& b) {
                                   looked = true;
                                   const TJPEGImage* jpeg = ResultPicture();
                                   ASSERT_TRUE(jpeg && jpeg->Bitmap());
                                   EXPECT_EQ(jpeg->Bitmap()->PixelFormat(), pf8bit);
                                   EXPECT_LE(jpeg->Bitmap()->Palette().size(), 236u);
                                   EXPECT_EQ(FrameDiffers(b.Compose(), reference), 0);
                                 }}},
                                 ScreenAt(192, 8));
  EXPECT_TRUE(looked);
  EXPECT_EQ(Count(trace, "jpeg decode Form2.Image1 1000x750 8\n"), 1u) << trace;
}

// The density changes while the picture is shown (the page turned, the browser zoomed): the forms
// are scaled again after the density is set, the stale bitmap goes at once, and the next paint
// decodes at the new density, once; scaling again at the same density decodes nothing.
TEST(PictureDensity, ADensityChangeDropsTheBitmapAndTheNextPaintDecodesOnceAtTheNewOne) {
  const Pixels at144 = DecodeReferenceJpeg(kPicturePath, {144});
  int steps = 0;
  // The empty event lets the loop take a turn, and paint, as it does after a handler.
  auto turn = [&](gui::HeadlessBackend& b) {
    ++steps;
    ASSERT_TRUE(ResultPicture() && ResultPicture()->Bitmap());
    EXPECT_EQ(ResultPicture()->Bitmap()->Width(), 1000);
    gui::SetScreenDensity(gui::Density(144));
    Form2->ScaleBy(144, 192);
    Form2->InvalidateRect(Form2->ClientRect());
    EXPECT_EQ(ResultPicture()->Bitmap(), nullptr) << "no bitmap of the old density is kept";
    EXPECT_EQ(Form2->Image1->BoundsRect(), TRect::FromBounds(-180, -24, 750, 563));
    b.Post(gui::Event{});
  };
  auto look = [&](gui::HeadlessBackend& b) {
    ++steps;
    ASSERT_TRUE(ResultPicture() && ResultPicture()->Bitmap());
    EXPECT_EQ(FrameDiffers(b.Compose(), at144), 0);
    Form2->ScaleBy(1, 1);
    Form2->InvalidateRect(Form2->ClientRect());
    b.Post(gui::Event{});
  };
  std::string trace = RunProgram(std::string(kToReveal) + "probe turn\nwait 10\nprobe look\nwait 10\n",
                                 {{"turn", turn}, {"look", look}}, ScreenAt(192));
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(Count(trace, "jpeg decode"), 2u) << trace;
  EXPECT_NE(trace.find("jpeg decode Form2.Image1 1000x750 24\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("jpeg decode Form2.Image1 750x563 24\n"), std::string::npos) << trace;
}

// The same through the application, as the page's backend reports a new density: every window is
// laid out again from its design, and after each change the frame shows what a start at that
// density shows. The density coming back to 96 ppi brings back the picture of 96 ppi; a report of
// the density there already changes nothing.
TEST(PictureDensity, EveryWindowLaidOutAgainShowsThePictureOfTheNewDensityDecodedOnce) {
  const int densities[] = {144, 144, 96, 288};
  std::string script = std::string(kToReveal);
  std::map<std::string, program_probes::Probe> probes;
  int looked = 0;
  for (size_t i = 0; i < std::size(densities); ++i) {
    int ppi = densities[i];
    std::string name = "at" + std::to_string(i);
    script += "density " + std::to_string(ppi) + "\nwait 10\nprobe " + name + "\n";
    probes[name] = [&looked, ppi](gui::HeadlessBackend& b) {
      SCOPED_TRACE("ppi " + std::to_string(ppi));
      ++looked;
      const Pixels reference = DecodeReferenceJpeg(kPicturePath, {ppi});
      ASSERT_TRUE(ResultPicture() && ResultPicture()->Bitmap());
      EXPECT_EQ(ResultPicture()->Bitmap()->Width(), reference.width);
      EXPECT_EQ(Form2->Image1->BoundsRect(),
                TRect::FromBounds(AtDensity(-120, ppi), AtDensity(-16, ppi), reference.width, reference.height));
      EXPECT_EQ(FrameDiffers(b.Compose(), reference), 0);
    };
  }
  // Started at 192 ppi, on a screen that holds the layout at 288.
  gui::HeadlessOptions screen = ScreenAt(288);
  screen.dpi = 192;
  std::string trace = RunProgram(script, probes, screen);
  EXPECT_EQ(looked, 4);
  EXPECT_EQ(Count(trace, "jpeg decode"), 4u) << trace;
  size_t at = 0;
  for (const char* size : {"1000x750", "750x563", "500x375", "1500x1125"}) {
    at = trace.find(std::string("jpeg decode Form2.Image1 ") + size + " 24\n", at);
    EXPECT_NE(at, std::string::npos) << size << " in turn\n" << trace;
  }
}

}  // namespace
