#pragma once
// The result picture as libjpeg itself decodes it: what the checkers of the real program (under
// the desktops, and under Wine) compare the revealed picture with, pixel for pixel.
#include <cstdint>
#include <string>
#include <vector>

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, rows top first
  uint32_t At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

// `path` decoded with the settings the program decodes with; empty (width 0) when it cannot be
// read or libjpeg refuses it.
Pixels DecodeReferenceJpeg(const std::string& path);
