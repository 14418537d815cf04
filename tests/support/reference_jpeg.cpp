#include "tests/support/reference_jpeg.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which needs FILE
#include <fstream>
#include <iterator>

#include <jpeglib.h>

// Static: a test program that links the program's own copy as well links no second one.
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace {
// libjpeg's own error handler ends the process; a checker should say what failed instead.
struct ErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }
void Quiet(j_common_ptr, int) {}

struct Decoded {
  int streamWidth = 0, streamHeight = 0;
  int width = 0, height = 0, components = 0;
  std::vector<unsigned char> samples;  // rows of RGB, gray or colour-map indexes
  std::vector<uint32_t> colormap;
};

// False when libjpeg gave up. What it fills is the caller's, so the jump out of libjpeg skips
// no destructor here: libjpeg's own example, with C structures alone on this frame.
bool Decode(const std::vector<uint8_t>& jpeg, int eighths, bool quantize, Decoded* out) {
  jpeg_decompress_struct info{};
  ErrorJump errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpOut;
  errors.manager.emit_message = Quiet;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), (unsigned long)jpeg.size());
  jpeg_read_header(&info, TRUE);
  out->streamWidth = int(info.image_width);
  out->streamHeight = int(info.image_height);
  // The settings the program decodes with.
  if (eighths != 8) {
    info.scale_num = unsigned(eighths);
    info.scale_denom = 8;
  }
  info.dct_method = JDCT_FLOAT;
  info.do_block_smoothing = TRUE;
  if (info.jpeg_color_space != JCS_GRAYSCALE) info.out_color_space = JCS_RGB;
  if (quantize) {
    info.quantize_colors = TRUE;
    info.desired_number_of_colors = 236;
    info.two_pass_quantize = TRUE;
    info.dither_mode = JDITHER_FS;
  }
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
  for (int i = 0; quantize && i < info.actual_number_of_colors; ++i) {
    bool gray = info.out_color_components == 1;
    uint32_t r = info.colormap[0][i], g = gray ? r : info.colormap[1][i], b = gray ? r : info.colormap[2][i];
    out->colormap.push_back(r << 16 | g << 8 | b);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

uint32_t Rgb(const Decoded& d, int x, int y) {
  const unsigned char* p = d.samples.data() + (size_t(y) * size_t(d.width) + size_t(x)) * size_t(d.components);
  if (!d.colormap.empty()) return d.colormap[*p];
  if (d.components == 1) return uint32_t(*p) * 0x010101u;
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
}  // namespace

int ReferenceScaleEighths(int ppi) {
  int n = 1;
  while (n < 16 && n * 96 < 8 * ppi) ++n;
  return n;
}

Pixels DecodeReferenceJpeg(const std::vector<uint8_t>& jpeg, const ReferenceSettings& settings) {
  int eighths = ReferenceScaleEighths(settings.ppi);
  bool exact = eighths * 96 == 8 * settings.ppi;
  Decoded decoded;
  if (jpeg.empty() || !Decode(jpeg, eighths, settings.quantize && exact, &decoded)) return {};

  // The size at the density, each side rounded to the nearest pixel. At libjpeg's own scale that
  // is its size, or one less where it rounds a part of a pixel up.
  auto atDensity = [&](int streamLength) {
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
  auto filter = [](int from, int to) { return to < from ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE; };
  if (!stbir_resize(decoded.samples.data(), decoded.width, decoded.height, 0, resized.data(), picture.width,
                    picture.height, 0, STBIR_TYPE_UINT8, channels, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                    STBIR_EDGE_CLAMP, filter(decoded.width, picture.width), filter(decoded.height, picture.height),
                    STBIR_COLORSPACE_LINEAR, nullptr))
    return {};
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
