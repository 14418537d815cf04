#pragma once
// The JPEG picture kind. Loading keeps the stream and reads only its header, so a form can be
// created (and sized by AutoSize) without decoding; the pixels are decoded by libjpeg at the
// first draw and kept from then on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/graphics/bitmap.h"
#include "gui/graphics/graphic.h"

// Registers "TJPEGImage" under "jpeg" and "jpg". A screen of 8 or fewer bits per pixel makes every
// JPEG image created from now on decode to an 8-bit bitmap with a palette of its own; the choice
// is not revisited if the display changes later.
void RegisterJPEGImage(int screenBitsPerPixel);
// Removes every "TJPEGImage" entry.
void UnregisterJPEGImage();

class TJPEGImage : public TGraphic {
 public:
  TJPEGImage();
  ~TJPEGImage() override;

  // The header's size until the first draw, the decoded bitmap's after it.
  int Width() const override;
  int Height() const override;
  // A JPEG image's size is that of its stream: both raise EInvalidGraphic.
  void SetWidth(int value) override;
  void SetHeight(int value) override;
  // 4-byte little-endian length, then the stream; parses only the header.
  void ReadData(TByteReader& reader) override;
  // Decodes on the first call only, even when that decode fails.
  void Draw(TCanvas& canvas, const TRect& dest) override;
  const std::vector<TPaletteEntry>* Palette() const override;

  // nullptr until the first draw.
  const TBitmap* Bitmap() const { return bitmap_.get(); }
  // 8 or 24, fixed when the image is created.
  int BitmapDepth() const { return bitmapDepth_; }
  bool Grayscale() const { return grayscale_; }
  bool MultipleScans() const { return multipleScans_; }
  size_t DataSize() const { return data_.size(); }

 private:
  void Decode();

  int bitmapDepth_;
  std::vector<uint8_t> data_;
  int width_ = 0, height_ = 0;
  bool grayscale_ = false;
  bool multipleScans_ = false;
  std::unique_ptr<TBitmap> bitmap_;
};
