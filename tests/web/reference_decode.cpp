// reference-decode JPEG PPM: the picture as libjpeg decodes it with the program's settings,
// written as a binary PPM for the browser tests to compare the revealed picture with. Built with
// the page's own libjpeg, so the two must agree to the last bit.
#include <cstdio>

#include "tests/support/reference_jpeg.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reference-decode JPEG PPM\n");
    return 2;
  }
  Pixels picture = DecodeReferenceJpeg(argv[1]);
  if (picture.width == 0) {
    std::fprintf(stderr, "reference-decode: cannot decode %s\n", argv[1]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", picture.width, picture.height);
  for (uint32_t rgb : picture.rgb) {
    const unsigned char bytes[3] = {static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                                    static_cast<unsigned char>(rgb)};
    std::fwrite(bytes, 1, 3, out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
