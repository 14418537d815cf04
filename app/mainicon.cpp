#include "app/mainicon.h"

#include <array>
#include <string_view>

namespace vindara {
namespace {

// The standard 16-colour palette in its VGA order, as 0xRRGGBB.
constexpr std::array<uint32_t, 16> kPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// One hex digit per pixel, a palette index. A window with a navy title bar, two caption buttons,
// a white client area with grey lines of "text" and a grey drop shadow. Transparent pixels hold 0,
// as in the icon format, so only the mask below tells them from black.
constexpr std::array<std::string_view, kMainIconSize> kPixels = {
    "00000000000000000000000000000000",
    "00000000000000000000000000000000",
    "00000000000000000000000000000000",
    "00777777777777777777777777770000",
    "00744444444444444444444444470880",
    "00744444444444444477847784470880",
    "00744FFFFFFFFF444477747774470880",
    "00744444444444444487048704470880",
    "00744444444444444444444444470880",
    "00777777777777777777777777770880",
    "00788888888888888888888888870880",
    "0078FFFFFFFFFFFFFFFFFFFFFFF70880",
    "0078FFFFFFFFFFFFFFFFFFFFFFF70880",
    "0078F777777777777777777FFFF70880",
    "0078FFFFFFFFFFFFFFFFFFFFFFF70880",
    "0078F777777777777777FFFFFFF70880",
    "0078FFFFFFFFFFFFFFFFFFFFFFF70880",
    "0078F7777777777777777777FFF70880",
    "0078FFFFFFFFFFFFFFFFFFFFFFF70880",
    "0078F777777777777FFFFFFFFFF70880",
    "0078FFFFFFFFFFFFFFFFFFFFFFF70880",
    "0078F7777777777777777FFFFFF70880",
    "0078FFFFFFFFFFFFFFFFFFFFFFF70880",
    "0078FFFFFFFFFFFFFFFFFFFFFFF70880",
    "0078FFFFFFFFFFFFFFFFFFFFFFF70880",
    "0078FFFFFFFFFFFFFFFFFFFFFFF70880",
    "00777777777777777777777777770880",
    "00000000000000000000000000000880",
    "00088888888888888888888888888880",
    "00088888888888888888888888888880",
    "00000000000000000000000000000000",
    "00000000000000000000000000000000",
};

// The 1-bit mask, one word per row, leftmost pixel in the top bit; a set bit is transparent.
constexpr std::array<uint32_t, kMainIconSize> kMask = {
    0xFFFFFFFF, 0xFFFFFFFF, 0x80000007, 0x80000007, 0x80000001, 0x80000001, 0x80000001, 0x80000001,
    0x80000001, 0x80000001, 0x80000001, 0x80000001, 0x80000001, 0x80000001, 0x80000001, 0x80000001,
    0x80000001, 0x80000001, 0x80000001, 0x80000001, 0x80000001, 0x80000001, 0x80000001, 0x80000001,
    0x80000001, 0x80000001, 0x80000001, 0x80000001, 0xE0000001, 0xE0000001, 0xFFFFFFFF, 0xFFFFFFFF,
};

constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A mistyped row or a mask shifted against the pixels would otherwise only show as a wrong pixel on
// somebody's task bar.
constexpr bool PixelsWellFormed() {
  for (std::string_view row : kPixels) {
    if (row.size() != kMainIconSize) return false;
    for (char c : row)
      if (HexValue(c) < 0) return false;
  }
  return true;
}
constexpr bool MaskedPixelsAreZero() {
  for (int y = 0; y < kMainIconSize; ++y)
    for (int x = 0; x < kMainIconSize; ++x)
      if ((kMask[y] >> (kMainIconSize - 1 - x)) & 1u && kPixels[y][x] != '0') return false;
  return true;
}
static_assert(PixelsWellFormed(), "every icon row needs 32 upper-case hex digits");
static_assert(MaskedPixelsAreZero(), "a transparent pixel must hold index 0");

}  // namespace

int MainIconIndex(int x, int y) { return HexValue(kPixels[y][x]); }

bool MainIconTransparent(int x, int y) { return (kMask[y] >> (kMainIconSize - 1 - x)) & 1u; }

uint32_t MainIconPaletteColour(int index) { return kPalette[index]; }

std::vector<uint32_t> MainIconArgb() {
  std::vector<uint32_t> argb;
  argb.reserve(kMainIconSize * kMainIconSize);
  for (int y = 0; y < kMainIconSize; ++y)
    for (int x = 0; x < kMainIconSize; ++x)
      argb.push_back(MainIconTransparent(x, y) ? 0u : 0xFF000000u | kPalette[MainIconIndex(x, y)]);
  return argb;
}

}  // namespace vindara
