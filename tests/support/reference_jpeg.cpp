/*
 * Decoding runs in two stages: libjpeg scales by eighths as it decodes, then libyuv resizes the
 * result only where no eighth matches the density exactly. Both stages leave their rows in a
 * LibjpegSamples, and one pixel reader turns gray, colour or indexed samples into 0x00RRGGBB.
 * Failure travels outward as an empty result, whose width of 0 is what the next caller tests.
 */
#include "tests/support/reference_jpeg.h"

#include <cmath>
#include <csetjmp>
#include <fstream>
#include <iterator>

#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include "picture/jpegsettings.h"

namespace {
// libjpeg's own error handler ends the process; a checker should say what failed instead.
struct ErrorJump {
  // Must stay the first member: libjpeg hands back only a pointer to this manager, and JumpOut
  // casts it to the whole ErrorJump.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }
void Quiet(j_common_ptr, int) {}

// False when libjpeg gave up. What it fills is the caller's, so the jump out of libjpeg skips
// no destructor here: libjpeg's own example, with C structures alone on this frame.
bool Decode(const std::vector<uint8_t>& jpeg, int eighths, bool quantize, bool padded, LibjpegSamples* out) {
  jpeg_decompress_struct info{};
  ErrorJump errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpOut;
  errors.manager.emit_message = Quiet;
  // Returns 0 when first called and 1 when JumpOut lands here, so a failure at any later libjpeg
  // call releases the decompressor and reports false.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), (unsigned long)jpeg.size());
  jpeg_read_header(&info, TRUE);
  out->streamWidth = int(info.image_width);
  out->streamHeight = int(info.image_height);
  jpegsettings::Apply(info, eighths, quantize);
  // Comes after Apply so that this choice of pixel layout stands, and before the start, which
  // fixes the output size and component count.
  if (info.jpeg_color_space != JCS_GRAYSCALE) info.out_color_space = padded ? JCS_EXT_RGBX : JCS_RGB;
  jpeg_start_decompress(&info);
  out->width = int(info.output_width);
  out->height = int(info.output_height);
  out->components = info.output_components;
  size_t rowSize = size_t(out->width) * size_t(out->components);
  out->samples.resize(rowSize * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW r = out->samples.data() + rowSize * info.output_scanline;
    jpeg_read_scanlines(&info, &r, 1);
  }
  // The colour map belongs to the decompressor and goes with it, so it is copied before the
  // destroy below. A gray map has one row, used for all three channels.
  for (int i = 0; quantize && i < info.actual_number_of_colors; ++i) {
    bool gray = info.out_color_components == 1;
    uint32_t r = info.colormap[0][i], g = gray ? r : info.colormap[1][i], b = gray ? r : info.colormap[2][i];
    out->colormap.push_back(r << 16 | g << 8 | b);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

uint32_t Rgb(const LibjpegSamples& d, int x, int y) {
  const unsigned char* p = d.samples.data() + (size_t(y) * size_t(d.width) + size_t(x)) * size_t(d.components);
  // With a colour map the sample is an index, not a shade, so this test must come before the one
  // for gray.
  if (!d.colormap.empty()) return d.colormap[*p];
  if (d.components == 1) return uint32_t(*p) * 0x010101u;
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
}  // namespace

// At 120 ppi the loop stops at 10, since 10 * 96 = 960 = 8 * 120; at 100 ppi it stops at 9, as 8 *
// 96 = 768 is below 800. Above 192 ppi it stays at 16.
int ReferenceScaleEighths(int ppi) {
  int n = 1;
  while (n < 16 && n * 96 < 8 * ppi) ++n;
  return n;
}

LibjpegSamples DecodeWithLibjpeg(const std::vector<uint8_t>& jpeg, int eighths, bool quantize, bool padded) {
  LibjpegSamples decoded;
  // A decode that fails midway may already have filled in sizes and rows, so a fresh empty result
  // is returned instead of `decoded`.
  if (jpeg.empty() || !Decode(jpeg, eighths, quantize, padded, &decoded)) return {};
  return decoded;
}

Pixels DecodeReferenceJpeg(const std::vector<uint8_t>& jpeg, const ReferenceSettings& settings) {
  int eighths = ReferenceScaleEighths(settings.ppi);
  bool exact = eighths * 96 == 8 * settings.ppi;
  // Palette indexes cannot be blended, so quantizing is dropped when a resize follows; the padded
  // layout is asked for only then.
  LibjpegSamples decoded = DecodeWithLibjpeg(jpeg, eighths, settings.quantize && exact, !exact);
  if (decoded.width == 0) return {};

  // The size at the density, each side rounded to the nearest pixel. At libjpeg's own scale that
  // is its size, or one less where it rounds a part of a pixel up.
  auto atDensity = [&](int streamLength) {
    // At 120 ppi a side of 501 gives 626.25, so 626, while libjpeg rounds up to 627. The exact
    // copy below then leaves out the last column or row.
    return int(std::lround(double(streamLength) * settings.ppi / 96));
  };
  Pixels picture;
  picture.width = atDensity(decoded.streamWidth);
  picture.height = atDensity(decoded.streamHeight);
  picture.rgb.resize(size_t(picture.width) * size_t(picture.height));
  if (exact) {
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) picture.rgb[size_t(y) * size_t(picture.width) + size_t(x)] = Rgb(decoded, x, y);
    return picture;
  }
  int channels = decoded.components;
  std::vector<unsigned char> resized(size_t(picture.width) * size_t(picture.height) * size_t(channels));
  // Box averaging if either side shrinks: at 100 ppi a width of 500 decodes to 563 and comes down
  // to 521. At 240 ppi it grows from 1000 to 1250, bilinearly.
  libyuv::FilterMode filter = picture.width < decoded.width || picture.height < decoded.height
                                  ? libyuv::kFilterBox
                                  : libyuv::kFilterBilinear;
  int from = decoded.width * channels, to = picture.width * channels;
  if (channels == 1)
    libyuv::ScalePlane(decoded.samples.data(), from, decoded.width, decoded.height, resized.data(), to, picture.width,
                       picture.height, filter);
  else if (libyuv::ARGBScale(decoded.samples.data(), from, decoded.width, decoded.height, resized.data(), to,
                             picture.width, picture.height, filter) != 0)
    return {};
  // Rgb finds its row from the width stored with the samples, so the size must change together
  // with them.
  decoded.samples.swap(resized);
  decoded.width = picture.width;
  decoded.height = picture.height;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) picture.rgb[size_t(y) * size_t(picture.width) + size_t(x)] = Rgb(decoded, x, y);
  return picture;
}

Pixels DecodeReferenceJpeg(const std::string& path, const ReferenceSettings& settings) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodeReferenceJpeg(jpeg, settings);
}
