#include "picture/jpegscale.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

// Static, so that a test program linking its own copy to check against links no second one.
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace jpegscale {

namespace {
constexpr int kEighths = 8, kLargestNumerator = 16;

// ppi / 96 = M / 8 exactly when ppi = 12 M.
constexpr int kPpiPerEighth = gui::Density::kDesign / kEighths;
}  // namespace

int DctScaleNumerator(gui::Density density) {
  int ppi = density.PixelsPerInch();
  int m = (ppi + kPpiPerEighth - 1) / kPpiPerEighth;
  return std::clamp(m, 1, kLargestNumerator);
}

bool DctScaleIsExact(gui::Density density) {
  return DctScaleNumerator(density) * kPpiPerEighth == density.PixelsPerInch();
}

bool Resample(const uint8_t* in, int inWidth, int inHeight, int inStride, uint8_t* out, int outWidth,
              int outHeight, int outStride, int channels) {
  // Box shrinking is the average over each output pixel's area; growing needs an interpolating
  // filter, and bilinear is the cheapest that leaves no steps. The samples are filtered as they
  // are stored, gamma and all, as libjpeg's own scaling filters them.
  auto filter = [](int from, int to) { return to < from ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE; };
  return stbir_resize(in, inWidth, inHeight, inStride, out, outWidth, outHeight, outStride, STBIR_TYPE_UINT8,
                      channels, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                      filter(inWidth, outWidth), filter(inHeight, outHeight), STBIR_COLORSPACE_LINEAR,
                      nullptr) != 0;
}

namespace {
// The nearest palette entry to a colour, looked up by the colour's top 5, 6 and 5 bits of red,
// green and blue, each cell searched once, for the colour at its centre: a picture touches a few
// thousand cells, and a search of the whole palette for each of its pixels would cost far more.
class NearestEntry {
 public:
  explicit NearestEntry(const std::vector<TPaletteEntry>& palette) : palette_(palette) { cells_.fill(-1); }

  uint8_t operator()(int r, int g, int b) {
    size_t cell = size_t(r >> 3) << 11 | size_t(g >> 2) << 5 | size_t(b >> 3);
    int16_t& index = cells_[cell];
    if (index < 0) index = int16_t(Search((r & ~7) | 4, (g & ~3) | 2, (b & ~7) | 4));
    return uint8_t(index);
  }

 private:
  int Search(int r, int g, int b) const {
    int best = 0, bestDistance = INT_MAX;
    for (size_t i = 0; i < palette_.size(); ++i) {
      int dr = palette_[i].r - r, dg = palette_[i].g - g, db = palette_[i].b - b;
      // Weighted as the eye weighs them (roughly 2:3:1 for red, green, blue, squared).
      int distance = 4 * dr * dr + 9 * dg * dg + db * db;
      if (distance < bestDistance) best = int(i), bestDistance = distance;
    }
    return best;
  }

  const std::vector<TPaletteEntry>& palette_;
  std::array<int16_t, 1 << 16> cells_;
};
}  // namespace

namespace {
// Error carried whole while small, half of it up to three times that, no more beyond: large errors
// from an edge would otherwise smear the next colours along the row into streaks.
int Limited(int error) {
  constexpr int kWhole = 16;
  int size = std::abs(error);
  int kept = size < kWhole ? size : std::min(kWhole + (size - kWhole) / 2, 2 * kWhole);
  return error < 0 ? -kept : kept;
}
}  // namespace

void MapToPalette(const uint8_t* in, int inStride, int channels, const std::vector<TPaletteEntry>& palette,
                  TBitmap& out) {
  int width = out.Width(), height = out.Height();
  if (palette.empty() || width <= 0 || height <= 0) return;
  NearestEntry nearest(palette);
  // The error carried into this row and the next, per pixel and component, with one pixel of
  // margin at either end so that the edges need no test. Rows run left to right and right to left
  // in turn, so that the error does not pile up along one side.
  std::vector<int> here(size_t(width + 2) * 3), next(size_t(width + 2) * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = in + size_t(y) * size_t(inStride);
    uint8_t* indexes = out.ScanLine(y);
    bool rightwards = y % 2 == 0;
    int step = rightwards ? 1 : -1;
    std::fill(next.begin(), next.end(), 0);
    for (int i = 0; i < width; ++i) {
      int x = rightwards ? i : width - 1 - i;
      int* err = &here[size_t(x + 1) * 3];
      int want[3];
      for (int c = 0; c < 3; ++c) {
        int sample = row[size_t(x) * size_t(channels) + size_t(channels == 1 ? 0 : c)];
        // Sixteenths: the diffusion's weights are 7, 5, 3 and 1 of them.
        want[c] = std::clamp(sample + Limited((err[c] + 8) >> 4), 0, 255);
      }
      uint8_t index = nearest(want[0], want[1], want[2]);
      indexes[x] = index;
      const TPaletteEntry& got = palette[index];
      int error[3] = {want[0] - got.r, want[1] - got.g, want[2] - got.b};
      int* ahead = &here[size_t(x + 1 + step) * 3];
      int* below = &next[size_t(x + 1) * 3];
      int* belowAhead = &next[size_t(x + 1 + step) * 3];
      int* belowBehind = &next[size_t(x + 1 - step) * 3];
      for (int c = 0; c < 3; ++c) {
        ahead[c] += error[c] * 7;
        belowBehind[c] += error[c] * 3;
        below[c] += error[c] * 5;
        belowAhead[c] += error[c];
      }
    }
    std::swap(here, next);
  }
}

}  // namespace jpegscale
