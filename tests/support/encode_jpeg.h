#pragma once
// The tests' JPEG encoder: small pictures the tests and the fuzz seeds paint themselves, coded by
// libjpeg in whichever of the encodings a decoder must handle.
#include <cstdint>
#include <vector>

struct JpegEncoding {
  int width = 0, height = 0;
  int components = 3;  // 1 gray, 3 RGB, 4 CMYK
  int quality = 75;
  bool progressive = false;
  bool arithmetic = false;
  bool optimize = false;
  int restartInterval = 0;  // MCUs between restart markers; or
  int restartRows = 0;      // MCU rows between them
  int lumaH = 2, lumaV = 2;  // the first component's sampling (libjpeg's default)
};

// `pixels`: `height` rows of `width` pixels of `components` bytes, top first.
std::vector<uint8_t> EncodeJpeg(const JpegEncoding& encoding, const std::vector<uint8_t>& pixels);
