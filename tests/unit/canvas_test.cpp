// Filling rectangles: whole rows go in one pass over the memory and long runs take the string
// store, so every case is checked pixel by pixel against a plain per-pixel reference, with a
// marked background that shows any pixel written outside the rectangle, clip or bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/color.h"
#include "gui/controls/panel.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/canvas.h"

namespace {

std::string Str(const TRect& r) {
  return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom) + ")";
}

// A different value in every pixel, the top byte included, so that a stray write cannot go unseen.
uint32_t Marked(int x, int y) { return 0xA5000000u ^ uint32_t(x * 7919 + y * 104729 + 1); }

void Mark(TBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.Row32(y)[x] = Marked(x, y);
}

struct FillCase {
  const char* what;
  int width, height;
  TRect rect;
  TPoint origin;
  TRect clip;  // device coordinates; empty: the whole bitmap
};

// Sizes chosen around the run length from which the string store is used (512 pixels) and the
// piece a long fill is cut into (16384 pixels): runs of 1, 511, 512 and 513 pixels, whole-row
// blocks below and above both.
const FillCase kFillCases[] = {
    {"whole bitmap", 37, 11, {0, 0, 37, 11}, {}, {}},
    {"whole bitmap, long rows", 700, 5, {0, 0, 700, 5}, {}, {}},
    {"whole rows in the middle", 600, 9, {0, 3, 600, 6}, {}, {}},
    {"whole rows over two pieces and a bit", 700, 50, {0, 1, 700, 49}, {}, {}},
    {"whole rows of exactly one piece", 128, 130, {0, 1, 128, 129}, {}, {}},
    {"whole rows ending a pixel past a piece", 113, 150, {-3, 2, 200, 147}, {}, {}},
    {"larger than the bitmap on every side", 513, 6, {-40, -3, 900, 20}, {}, {}},
    {"hanging over the left edge", 700, 4, {-5, 1, 300, 3}, {}, {}},
    {"hanging over the right edge", 700, 4, {650, 0, 800, 4}, {}, {}},
    {"hanging over the top and bottom", 40, 6, {3, -10, 20, 30}, {}, {}},
    {"rows not spanning the width, from the left", 700, 4, {0, 0, 699, 4}, {}, {}},
    {"rows not spanning the width, to the right", 700, 4, {1, 0, 700, 4}, {}, {}},
    {"a run of 511", 600, 3, {7, 0, 518, 3}, {}, {}},
    {"a run of 512", 600, 3, {7, 0, 519, 3}, {}, {}},
    {"a run of 513, starting on an odd pixel", 600, 3, {3, 1, 516, 2}, {}, {}},
    {"one pixel", 20, 20, {19, 19, 20, 20}, {}, {}},
    {"one column", 20, 20, {5, -1, 6, 25}, {}, {}},
    {"moved by the origin", 600, 8, {0, 0, 600, 3}, {-10, 2}, {}},
    {"moved by the origin to whole rows", 600, 8, {-4, 0, 596, 3}, {4, 4}, {}},
    {"whole rows cut by the clip", 600, 8, {0, 0, 600, 8}, {}, {0, 2, 599, 6}},
    {"clip rows only, full width", 600, 8, {-1, -1, 601, 9}, {}, {0, 2, 600, 5}},
    {"clip larger than the bitmap", 30, 5, {-9, -9, 99, 99}, {}, {-20, -20, 100, 100}},
    {"empty", 30, 5, {4, 2, 4, 4}, {}, {}},
    {"upside down", 30, 5, {10, 4, 2, 1}, {}, {}},
    {"wholly outside", 30, 5, {30, 0, 40, 5}, {}, {}},
    {"outside the clip", 30, 5, {0, 0, 10, 5}, {}, {20, 0, 30, 5}},
};

TEST(CanvasFillRect, WritesExactlyTheClippedRectangleInEveryColour) {
  for (const FillCase& c : kFillCases)
    for (TColor colour : {clBlack, clBtnFace, clWhite, TColor(0x00123456)}) {
      SCOPED_TRACE(std::string(c.what) + " " + Str(c.rect) + " colour " + std::to_string(colour));
      TBitmap b(c.width, c.height);
      Mark(b);
      TCanvas& canvas = b.Canvas();
      canvas.ResetClip();
      if (!c.clip.IsEmpty()) canvas.ClipRect = c.clip;
      canvas.Origin = c.origin;
      canvas.FillRect(c.rect, colour);
      const TRect want = c.rect.Offset(c.origin.X, c.origin.Y)
                             .Intersect(c.clip.IsEmpty() ? TRect{0, 0, c.width, c.height} : c.clip)
                             .Intersect({0, 0, c.width, c.height});
      const uint32_t pixel = ColorToPixel(colour);
      int wrong = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          bool inside = x >= want.Left && x < want.Right && y >= want.Top && y < want.Bottom;
          uint32_t expected = inside ? pixel : Marked(x, y);
          if (b.Row32(y)[x] != expected && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " inside" : " outside");
        }
      EXPECT_EQ(wrong, 0);
    }
}

// Pixels in memory someone else handed over, with rows further apart than their pixels (as a
// window system may lay out an image): the bytes between rows are not the bitmap's to write.
class PaddedMemory : public TPixelMemory {
 public:
  explicit PaddedMemory(size_t bytes) : bytes_(bytes, 0xEE) {}
  uint8_t* Data() override { return bytes_.data(); }
  std::vector<uint8_t> bytes_;
};

TEST(CanvasFillRect, LeavesTheGapBetweenPaddedRowsAlone) {
  constexpr int kWidth = 600, kHeight = 4, kStride = kWidth * 4 + 16;
  for (TColor colour : {clBlack, clBtnFace}) {
    auto memory = std::make_unique<PaddedMemory>(size_t(kStride) * kHeight);
    PaddedMemory* raw = memory.get();
    TBitmap b;
    b.Adopt(kWidth, kHeight, kStride, std::move(memory));
    b.Canvas().FillRect({-1, -1, kWidth + 1, kHeight + 1}, colour);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) ASSERT_EQ(b.Row32(y)[x], ColorToPixel(colour)) << x << "," << y;
      for (int i = kWidth * 4; i < kStride; ++i)
        ASSERT_EQ(raw->bytes_[size_t(y) * kStride + i], 0xEE) << "padding byte " << i << " of row " << y;
    }
  }
}

TEST(CanvasFillRect, LeavesBitmapsOfOtherFormatsUntouched) {
  for (TPixelFormat format : {pf8bit, pf24bit}) {
    TBitmap b(600, 3, format);
    for (int y = 0; y < b.Height(); ++y) std::memset(b.ScanLine(y), 0x5A, size_t(b.Stride()));
    b.Canvas().FillRect({0, 0, 600, 3}, clBtnFace);
    b.Canvas().FillRect({0, 0, 600, 3}, clBlack);
    for (int y = 0; y < b.Height(); ++y)
      for (int i = 0; i < b.Stride(); ++i) ASSERT_EQ(b.ScanLine(y)[i], 0x5A) << "format " << format << " row " << y;
  }
}

// The panel paints its face under the bevels. What it shows is still rings of bevel colour at
// each edge, the outer cut's rings first, and the face inside: worked out here per pixel from its
// distance to the nearest edge.
uint32_t ExpectedPanelPixel(const TPanel& p, int x, int y) {
  const int w = p.Width(), h = p.Height();
  const int ring = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
  const int outer = p.BevelOuter != bvNone ? p.BevelWidth : 0, inner = p.BevelInner != bvNone ? p.BevelWidth : 0;
  if (ring >= outer + inner) return ColorToPixel(p.Color());
  TBevelCut cut = ring < outer ? p.BevelOuter : p.BevelInner;
  // The bottom and right sides, the two far corners included, take the dark edge.
  bool farSide = x == w - 1 - ring || y == h - 1 - ring;
  TColor light = cut == bvLowered ? clBtnShadow : clBtnHighlight;
  TColor dark = cut == bvLowered ? clBtnHighlight : clBtnShadow;
  if (cut == bvSpace) light = dark = clBtnFace;
  return ColorToPixel(farSide ? dark : light);
}

TEST(PanelPaint, BevelRingsAroundTheFaceForEveryCutAndSize) {
  struct Bevels {
    TBevelCut outer, inner;
    int width;
  };
  const Bevels kBevels[] = {{bvRaised, bvNone, 1}, {bvLowered, bvRaised, 2}, {bvNone, bvLowered, 3},
                            {bvSpace, bvRaised, 1}, {bvNone, bvNone, 1},      {bvRaised, bvLowered, 4}};
  const TSize kSizes[] = {{1, 1}, {2, 3}, {5, 4}, {9, 9}, {20, 7}, {600, 6}};
  for (const Bevels& bevels : kBevels)
    for (TSize size : kSizes) {
      SCOPED_TRACE("bevels " + std::to_string(bevels.outer) + "/" + std::to_string(bevels.inner) + " x" +
                   std::to_string(bevels.width) + ", " + std::to_string(size.cx) + "x" + std::to_string(size.cy));
      TPanel panel(nullptr);
      panel.SetBounds(0, 0, size.cx, size.cy);
      panel.SetColor(clBlack);
      panel.BevelOuter = bevels.outer;
      panel.BevelInner = bevels.inner;
      panel.BevelWidth = bevels.width;
      // Drawn at an offset inside a larger, marked bitmap, clipped to its bounds, as a form paints it.
      TBitmap b(size.cx + 6, size.cy + 4);
      Mark(b);
      TCanvas& canvas = b.Canvas();
      canvas.ResetClip();
      canvas.Origin = {3, 2};
      canvas.ClipRect = TRect::FromBounds(3, 2, size.cx, size.cy);
      panel.Paint(canvas);
      int wrong = 0;
      for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
          bool inside = x >= 3 && x < 3 + size.cx && y >= 2 && y < 2 + size.cy;
          uint32_t expected = inside ? ExpectedPanelPixel(panel, x - 3, y - 2) : Marked(x, y);
          if (b.Row32(y)[x] != expected && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
        }
      EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
