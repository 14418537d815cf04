#pragma once
// The result picture as libjpeg itself decodes it: what the checkers of the real program (under
// the desktops, and under Wine) compare the revealed picture with, pixel for pixel. At another
// density than 96 ppi, as libjpeg decodes it at its scale for that density and libyuv's scaler
// (called here directly, with the filters the program is to use) brings it to its size there.
#include <cstdint>
#include <string>
#include <vector>

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, rows top first
  uint32_t At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

struct ReferenceSettings {
  // The screen's density: the picture is 500x375 at 96 ppi, 1000x750 at 192.
  int ppi = 96;
  // An 8-bit screen's: libjpeg's two-pass quantizer to 236 colours, Floyd-Steinberg dithered, at
  // a density whose scale libjpeg has (none that needs the resampler).
  bool quantize = false;
};

// What libjpeg itself gives at its scale `eighths`/8 with the program's settings, before any
// resampling: rows top first of gray, RGB, RGB and a spare byte (`padded`: four bytes a colour
// pixel, as the resampler takes them) or, with `quantize`, indexes into the colour map.
struct LibjpegSamples {
  int streamWidth = 0, streamHeight = 0;
  int width = 0, height = 0, components = 0;
  std::vector<uint8_t> samples;
  std::vector<uint32_t> colormap;  // 0x00RRGGBB
};
// Empty (width 0) when libjpeg refuses the stream.
LibjpegSamples DecodeWithLibjpeg(const std::vector<uint8_t>& jpeg, int eighths, bool quantize, bool padded = false);

// `path` decoded with the settings the program decodes with; empty (width 0) when it cannot be
// read or libjpeg refuses it.
Pixels DecodeReferenceJpeg(const std::string& path, const ReferenceSettings& settings = {});
Pixels DecodeReferenceJpeg(const std::vector<uint8_t>& jpeg, const ReferenceSettings& settings = {});

// libjpeg's scale for a density: N of N/8, the smallest from 1 to 16 not below ppi / 96.
int ReferenceScaleEighths(int ppi);
