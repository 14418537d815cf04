/*
 * Copies packed pixels into a bitmap and returns whatever saving it as PNG reports.
 */
#include "bench/snapshot.h"

#include "gui/graphics/bitmap.h"
#include "gui/graphics/pngfile.h"

namespace bench {

bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels) {
  TBitmap bitmap(width, height);
  // Needs at least width * height pixels: at width 640, x 3, y 2 reads index 1283.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.Row32(y)[x] = pixels[size_t(y) * size_t(width) + size_t(x)];
  return SavePng(bitmap, path.c_str());
}

}  // namespace bench
