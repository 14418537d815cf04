// vindara-iconpng OUT.png [--scale N] [--background RRGGBB]: writes MAINICON as an RGBA PNG, so every
// installed or published icon is made from the same pixels the program hands to the window system.
// The desktop's icon theme takes it as it is (32x32). The page's icons for home screens want 192 or
// 512 pixels: each icon pixel becomes an N x N square rather than being smoothed, which would blur
// a 16-colour drawing. A home screen that puts a transparent icon on black (iOS) gets one with the
// transparent pixels filled with the desktop's colour instead.

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/mainicon.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: vindara-iconpng OUT.png [--scale N] [--background RRGGBB]\n");
  return 2;
}

bool ParseNumber(const char* text, int base, long low, long high, long& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, base);
  if (!*text || *end || v < low || v > high) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = nullptr;
  long scale = 1;
  long background = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--scale" && i + 1 < argc) {
      if (!ParseNumber(argv[++i], 10, 1, 64, scale)) return Usage();
    } else if (a == "--background" && i + 1 < argc) {
      if (std::strlen(argv[i + 1]) != 6 || !ParseNumber(argv[++i], 16, 0, 0xFFFFFF, background)) return Usage();
    } else if (!out && !a.empty() && a[0] != '-') {
      out = argv[i];
    } else {
      return Usage();
    }
  }
  if (!out) return Usage();

  const int size = vindara::kMainIconSize * int(scale);
  const std::vector<uint32_t> argb = vindara::MainIconArgb();
  std::vector<unsigned char> rgba;
  rgba.reserve(size_t(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      uint32_t word = argb[(y / scale) * vindara::kMainIconSize + x / scale];
      if (background >= 0 && (word >> 24) == 0) word = 0xFF000000u | uint32_t(background);
      rgba.push_back((word >> 16) & 0xFF);
      rgba.push_back((word >> 8) & 0xFF);
      rgba.push_back(word & 0xFF);
      rgba.push_back(word >> 24);
    }
  }

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, out, 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "vindara-iconpng: %s: %s\n", out, image.message);
    return 1;
  }
  return 0;
}
