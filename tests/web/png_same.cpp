// png-same [--idct-rounding] A.png B.png: exit 0 when both pictures have the same size and the
// same pixels, however each was encoded; otherwise says how they differ and exits 1 (2 when one
// cannot be read). With --idct-rounding a channel may differ by two: libjpeg's float IDCT rounds
// its last step otherwise on a machine without the SIMD code (libjpeg says its results depend on
// the machine), and one step of Cb or Cr becomes up to two of B or R in the colour conversion.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

struct Picture {
  png_uint_32 width = 0, height = 0;
  std::vector<png_byte> rgba;
};

bool Read(const char* path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "png-same: %s: %s\n", path, image.message);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  picture.width = image.width;
  picture.height = image.height;
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "png-same: %s: %s\n", path, image.message);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool idctRounding = argc == 4 && std::string_view(argv[1]) == "--idct-rounding";
  if (argc != 3 && !idctRounding) {
    std::fprintf(stderr, "usage: png-same [--idct-rounding] A.png B.png\n");
    return 2;
  }
  const char* pathA = argv[argc - 2];
  const char* pathB = argv[argc - 1];
  Picture a, b;
  if (!Read(pathA, a) || !Read(pathB, b)) return 2;
  if (a.width != b.width || a.height != b.height) {
    std::fprintf(stderr, "png-same: %ux%u against %ux%u\n", unsigned(a.width), unsigned(a.height),
                 unsigned(b.width), unsigned(b.height));
    return 1;
  }
  long differing = 0;
  long first = -1;
  int most = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    int worst = 0;
    for (size_t c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
    if (worst == 0) continue;
    if (first < 0) first = long(i / 4);
    ++differing;
    most = std::max(most, worst);
  }
  if (differing == 0) return 0;
  if (idctRounding && most <= 2) {
    std::printf("png-same: %ld pixels differ, by up to %d: the float IDCT's rounding\n", differing, most);
    return 0;
  }
  const long x = first % long(a.width), y = first / long(a.width);
  const png_byte* pa = &a.rgba[size_t(first) * 4];
  const png_byte* pb = &b.rgba[size_t(first) * 4];
  std::fprintf(stderr, "png-same: %ld pixels differ, by up to %d; the first at %ld,%ld: %02x%02x%02x against %02x%02x%02x\n",
               differing, most, x, y, pa[0], pa[1], pa[2], pb[0], pb[1], pb[2]);
  return 1;
}
