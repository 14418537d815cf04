// The installed icon PNG against MAINICON, and MAINICON's ARGB words against the 16-colour palette.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/mainicon.h"

namespace {

using vindara::kMainIconSize;

// The classic 16-colour palette in VGA order, typed in here on its own so that a slip in the icon's
// table shows.
constexpr uint32_t kVgaPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

TEST(MainIcon, ArgbIsPaletteColourOrFullyTransparent) {
  std::vector<uint32_t> argb = vindara::MainIconArgb();
  ASSERT_EQ(argb.size(), size_t(kMainIconSize * kMainIconSize));
  for (int y = 0; y < kMainIconSize; ++y) {
    for (int x = 0; x < kMainIconSize; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
      int index = vindara::MainIconIndex(x, y);
      ASSERT_GE(index, 0);
      ASSERT_LE(index, 15);
      uint32_t want = vindara::MainIconTransparent(x, y) ? 0u : 0xFF000000u | kVgaPalette[index];
      ASSERT_EQ(argb[y * kMainIconSize + x], want);
    }
  }
}

// Catches a mask read from the wrong end of its words or with inverted bits.
TEST(MainIcon, MaskLeavesTheCornersTransparentAndTheCentreOpaque) {
  const int last = kMainIconSize - 1;
  EXPECT_TRUE(vindara::MainIconTransparent(0, 0));
  EXPECT_TRUE(vindara::MainIconTransparent(last, 0));
  EXPECT_TRUE(vindara::MainIconTransparent(0, last));
  EXPECT_TRUE(vindara::MainIconTransparent(last, last));
  EXPECT_FALSE(vindara::MainIconTransparent(kMainIconSize / 2, kMainIconSize / 2));
  EXPECT_FALSE(vindara::MainIconTransparent(1, 2));      // the frame's top-left corner
  EXPECT_TRUE(vindara::MainIconTransparent(last - 1, 2));  // beside it, above the shadow
}

TEST(IconPng, Is32x32AndHasTheIconsPixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, VINDARA_ICON_PNG)) << image.message;
  ASSERT_EQ(image.width, png_uint_32(kMainIconSize));
  ASSERT_EQ(image.height, png_uint_32(kMainIconSize));
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) << image.message;

  std::vector<uint32_t> argb = vindara::MainIconArgb();
  for (int i = 0; i < kMainIconSize * kMainIconSize; ++i) {
    const unsigned char* p = &rgba[i * 4];
    uint32_t got = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    // A fully transparent pixel has no colour worth comparing.
    if (argb[i] == 0 && p[3] == 0) continue;
    ASSERT_EQ(got, argb[i]) << "pixel " << i % kMainIconSize << "," << i / kMainIconSize;
  }
}

}  // namespace
