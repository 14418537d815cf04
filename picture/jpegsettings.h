#pragma once
// What the picture asks of libjpeg for every decode. Header-only and with nothing but libjpeg
// behind it, so that the tests' reference decoder, which is built without the program, decodes
// with the very settings the program decodes with.
#include <cstdio>  // before jpeglib.h, which needs FILE

#include <jpeglib.h>

namespace jpegsettings {

// An 8-bit screen's palette keeps 20 entries for the system's own colours.
constexpr int kPictureColours = 236;

// The DCT scale `eighths`/8 (8 at 96 ppi: the stream's own size), block smoothing and the float
// DCT; with `quantize`, libjpeg's two-pass quantizer, Floyd-Steinberg dithered.
inline void Apply(jpeg_decompress_struct& info, int eighths, bool quantize) {
  info.scale_num = eighths == 8 ? 1 : unsigned(eighths);
  info.scale_denom = eighths == 8 ? 1 : 8;
  info.do_block_smoothing = TRUE;
  info.dct_method = JDCT_FLOAT;
  if (!quantize) return;
  info.quantize_colors = TRUE;
  info.desired_number_of_colors = kPictureColours;
  info.two_pass_quantize = TRUE;
  info.dither_mode = JDITHER_FS;
}

}  // namespace jpegsettings
