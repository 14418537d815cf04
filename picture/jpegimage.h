#pragma once
// The JPEG picture kind. Loading keeps the stream and reads only its header, so a form can be
// created (and sized by AutoSize) without decoding; the pixels are decoded by libjpeg at the
// first draw and kept until the density changes. A stream of 500x375 is 500x375 screen pixels at
// 96 ppi and 1000x750 at 192: the same picture at the same size to the eye.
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

  // The header's size at the density until the first draw, the decoded bitmap's after it.
  int Width() const override;
  int Height() const override;
  // A JPEG image's size is that of its stream: both raise EInvalidGraphic.
  void SetWidth(int value) override;
  void SetHeight(int value) override;
  // 4-byte little-endian length, then the stream; parses only the header.
  void ReadData(TByteReader& reader) override;
  // Decodes on the first call at a density only; a decode that failed is not tried again, at
  // any density.
  void Draw(TCanvas& canvas, const TRect& dest) override;
  const std::vector<TPaletteEntry>* Palette() const override;
  // Drops the bitmap decoded at another density.
  void SetDensity(gui::Density density) override;
  gui::Density Density() const { return density_; }

  // nullptr until the first draw.
  const TBitmap* Bitmap() const { return bitmap_.get(); }
  // 8 or 24, fixed when the image is created.
  int BitmapDepth() const { return bitmapDepth_; }
  bool Grayscale() const { return grayscale_; }
  bool MultipleScans() const { return multipleScans_; }
  size_t DataSize() const { return data_.size(); }
  // The stream's own size, whatever the density.
  int StreamWidth() const { return width_; }
  int StreamHeight() const { return height_; }

 private:
  int AtDensity(int streamLength) const;
  void Decode();
  void DecodeAtScale(int targetWidth, int targetHeight);
  void DecodeAndResample(int targetWidth, int targetHeight);

  int bitmapDepth_;
  std::vector<uint8_t> data_;
  int width_ = 0, height_ = 0;
  bool grayscale_ = false;
  bool multipleScans_ = false;
  bool failed_ = false;
  gui::Density density_;
  std::unique_ptr<TBitmap> bitmap_;
};
