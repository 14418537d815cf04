// vindara-iconpng OUT.png: writes MAINICON as a 32x32 RGBA PNG for the desktop's icon theme, so the
// installed icon is made from the same pixels the program hands to the window system.

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/mainicon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vindara-iconpng OUT.png\n");
    return 2;
  }
  std::vector<unsigned char> rgba;
  rgba.reserve(vindara::kMainIconSize * vindara::kMainIconSize * 4);
  for (uint32_t word : vindara::MainIconArgb()) {
    rgba.push_back((word >> 16) & 0xFF);
    rgba.push_back((word >> 8) & 0xFF);
    rgba.push_back(word & 0xFF);
    rgba.push_back(word >> 24);
  }

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = vindara::kMainIconSize;
  image.height = vindara::kMainIconSize;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, argv[1], 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "vindara-iconpng: %s: %s\n", argv[1], image.message);
    return 1;
  }
  return 0;
}
