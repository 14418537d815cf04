// vindara-iconico OUT.ico: writes MAINICON as a Windows icon file (one 32x32 image, 4 bits per pixel
// with the 16-colour palette, and its 1-bit mask) for the resource compiler, so Explorer and the
// task bar show the same pixels that the program's own table holds.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/mainicon.h"

namespace {

using vindara::kMainIconSize;

void Put16(std::vector<unsigned char>& out, uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8);
}
void Put32(std::vector<unsigned char>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::vector<unsigned char> IconFile() {
  constexpr int kColours = 16;
  // Rows of a bitmap are padded to 4 bytes; at 32 pixels neither plane needs padding.
  constexpr uint32_t kXorBytes = kMainIconSize * kMainIconSize / 2;
  constexpr uint32_t kAndBytes = kMainIconSize * kMainIconSize / 8;
  constexpr uint32_t kHeaderBytes = 40;
  constexpr uint32_t kImageBytes = kHeaderBytes + kColours * 4 + kXorBytes + kAndBytes;
  constexpr uint32_t kDirectoryBytes = 6 + 16;

  std::vector<unsigned char> out;
  // The directory: one icon image.
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  out.push_back(kMainIconSize);
  out.push_back(kMainIconSize);
  out.push_back(kColours);
  out.push_back(0);
  Put16(out, 1);  // planes
  Put16(out, 4);  // bits per pixel
  Put32(out, kImageBytes);
  Put32(out, kDirectoryBytes);

  // The image: a bitmap header whose height counts the colour plane and the mask together.
  Put32(out, kHeaderBytes);
  Put32(out, kMainIconSize);
  Put32(out, 2 * kMainIconSize);
  Put16(out, 1);
  Put16(out, 4);
  Put32(out, 0);  // uncompressed
  Put32(out, kXorBytes + kAndBytes);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);  // all 16 colours
  Put32(out, 0);
  for (int i = 0; i < kColours; ++i) {
    uint32_t rgb = vindara::MainIconPaletteColour(i);
    out.push_back(rgb & 0xFF);
    out.push_back((rgb >> 8) & 0xFF);
    out.push_back((rgb >> 16) & 0xFF);
    out.push_back(0);
  }
  // Both planes run bottom row first; the leftmost pixel is the high nibble or the high bit.
  for (int y = kMainIconSize - 1; y >= 0; --y)
    for (int x = 0; x < kMainIconSize; x += 2)
      out.push_back(vindara::MainIconIndex(x, y) << 4 | vindara::MainIconIndex(x + 1, y));
  for (int y = kMainIconSize - 1; y >= 0; --y) {
    for (int x = 0; x < kMainIconSize; x += 8) {
      unsigned char bits = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (vindara::MainIconTransparent(x + bit, y)) bits |= 0x80 >> bit;
      out.push_back(bits);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vindara-iconico OUT.ico\n");
    return 2;
  }
  std::vector<unsigned char> icon = IconFile();
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  bool written = std::fwrite(icon.data(), 1, icon.size(), file) == icon.size();
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
