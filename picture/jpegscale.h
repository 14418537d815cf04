#pragma once
// How the JPEG picture is brought to its size at a screen density: libjpeg's own DCT scaling does
// most of it (cheaply, and as sharply as the stream allows), a resampling filter the rest.
#include <cstdint>
#include <vector>

#include "gui/base/density.h"
#include "gui/graphics/bitmap.h"

namespace jpegscale {

// M of libjpeg's M/8 output scale: the smallest M/8 that is at least the density's factor, so
// that the filter after it only ever shrinks, except past 16/8, the largest scale libjpeg has.
// 8 at 96 ppi.
int DctScaleNumerator(gui::Density density);
// True where M/8 is the density's factor itself: the decode needs no filter after it.
bool DctScaleIsExact(gui::Density density);

// Resamples 8-bit samples of `channels` interleaved components, rows `stride` bytes apart, to the
// new size: area averaging along an axis that shrinks, bilinear along one that grows. False when
// the filter's working memory could not be had.
bool Resample(const uint8_t* in, int inWidth, int inHeight, int inStride, uint8_t* out, int outWidth,
              int outHeight, int outStride, int channels);

// Writes into the pf8bit `out` (already sized) the index into `palette` nearest to each pixel of
// `in` (`channels` 3: red, green, blue; 1: gray), with Floyd-Steinberg error diffusion so that
// areas between two palette colours keep their shade.
void MapToPalette(const uint8_t* in, int inStride, int channels, const std::vector<TPaletteEntry>& palette,
                  TBitmap& out);

}  // namespace jpegscale
