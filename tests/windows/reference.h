#pragma once
// What the checker compares the real program with, kept apart from <windows.h>, whose names
// (MulDiv, CreateWindow) the class library's headers use as well.
#include <cstdint>
#include <vector>

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, rows top first
  uint32_t At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

// The intro window's client area as the headless backend draws it, with the same fonts.
Pixels IntroOnHeadlessScreen(int screenWidth, int screenHeight, int dpi);
// The picture as libjpeg decodes it with the program's settings.
Pixels DecodeJpeg(const char* path);
bool SavePixelsAsPng(const Pixels& pixels, const char* path);
