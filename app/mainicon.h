#pragma once

// MAINICON: the application icon of the task-bar entry and the window switcher, and the source of
// the PNG that `make install` puts into the icon theme. A plain application window, 32x32 pixels in
// the 16 colours of the classic Windows palette, with a 1-bit transparency mask.

#include <cstdint>
#include <vector>

namespace vindara {

inline constexpr int kMainIconSize = 32;

// Palette index (0..15) of pixel (x, y); rows top first. x and y must lie in 0..kMainIconSize-1.
int MainIconIndex(int x, int y);
// True where the icon is transparent.
bool MainIconTransparent(int x, int y);
// Colour 0xRRGGBB of palette index 0..15: what an icon file stores beside the indices.
uint32_t MainIconPaletteColour(int index);
// 32x32 ARGB words (0xAARRGGBB, alpha 0 or 255), rows top first: what the window system wants.
std::vector<uint32_t> MainIconArgb();

}  // namespace vindara
