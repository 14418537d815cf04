#include "tests/windows/reference.h"

#include <cstdio>
#include <sstream>

#include <jpeglib.h>

#include "app/scenario.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/pngfile.h"
#include "windows/unit1.h"

Pixels IntroOnHeadlessScreen(int screenWidth, int screenHeight, int dpi) {
  vindara::ScenarioOptions options;
  options.screen.width = screenWidth;
  options.screen.height = screenHeight;
  options.screen.dpi = dpi;
  Pixels client;
  options.probes["intro"] = [&](gui::HeadlessBackend& backend) {
    const TBitmap& screen = backend.Compose();
    TPoint origin = backend.ClientOrigin(Form1->Handle());
    client.width = Form1->Width();
    client.height = Form1->Height();
    for (int y = 0; y < client.height; ++y)
      for (int x = 0; x < client.width; ++x) client.rgb.push_back(screen.Row32(origin.Y + y)[origin.X + x] & 0xFFFFFF);
  };
  std::istringstream script("probe intro\n");
  std::ostringstream trace;
  vindara::RunScenario(script, trace, options);
  return client;
}

Pixels DecodeJpeg(const char* path) {
  Pixels picture;
  FILE* file = std::fopen(path, "rb");
  if (!file) return picture;
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  info.dct_method = JDCT_FLOAT;
  info.do_block_smoothing = TRUE;
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  picture.width = int(info.output_width);
  picture.height = int(info.output_height);
  std::vector<uint8_t> row(size_t(picture.width) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < picture.width; ++x)
      picture.rgb.push_back(uint32_t(row[x * 3]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3 + 2]);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return picture;
}

bool SavePixelsAsPng(const Pixels& pixels, const char* path) {
  TBitmap bitmap(pixels.width, pixels.height);
  for (int y = 0; y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x) bitmap.Row32(y)[x] = pixels.At(x, y);
  return SavePng(bitmap, path);
}
