#pragma once
// Pixels in memory, rows top first. pf32bit is what windows are painted into: each pixel a
// little-endian 0x00RRGGBB word, which is also the layout of a depth-24 X11 image, so presenting
// needs no conversion. pf24bit rows hold blue, green, red bytes (how the JPEG decoder delivers
// them); pf8bit rows hold palette indexes.
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/base/types.h"

class TCanvas;

// Memory a bitmap's pixels may live in instead of a heap block of its own: a block someone else
// set up where a window system reads it (a shared memory segment). The bitmap owns it and ends it
// by destroying it, whenever its pixels go.
class TPixelMemory {
 public:
  virtual ~TPixelMemory() = default;
  virtual uint8_t* Data() = 0;
};

enum TPixelFormat { pf8bit, pf24bit, pf32bit };

struct TPaletteEntry {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const TPaletteEntry&) const = default;
};

class TBitmap {
 public:
  TBitmap();
  TBitmap(int width, int height, TPixelFormat format = pf32bit);
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  TPixelFormat PixelFormat() const { return format_; }
  // Keeps nothing of the old pixels; new pixels are zero.
  void SetSize(int width, int height);
  void SetPixelFormat(TPixelFormat format);
  // Frees the pixels (a hidden window keeps no backing store).
  void Release() { SetSize(0, 0); }
  // pf32bit pixels in `memory`, rows `stride` bytes apart, as they are there (not cleared).
  void Adopt(int width, int height, int stride, std::unique_ptr<TPixelMemory> memory);
  // The memory adopted last; nullptr while the pixels are the bitmap's own.
  TPixelMemory* Memory() const { return memory_.get(); }

  int Stride() const { return stride_; }
  uint8_t* ScanLine(int y) { return pixels_ + size_t(y) * stride_; }
  const uint8_t* ScanLine(int y) const { return pixels_ + size_t(y) * stride_; }
  uint32_t* Row32(int y) { return reinterpret_cast<uint32_t*>(ScanLine(y)); }
  const uint32_t* Row32(int y) const { return reinterpret_cast<const uint32_t*>(ScanLine(y)); }

  std::vector<TPaletteEntry>& Palette() { return palette_; }
  const std::vector<TPaletteEntry>& Palette() const { return palette_; }

  // 0x00RRGGBB of any format; for tests and screenshots.
  uint32_t PixelRGB(int x, int y) const;
  // Drawing surface; pf32bit only.
  TCanvas& Canvas();

 private:
  void Allocate();
  int width_ = 0, height_ = 0, stride_ = 0;
  TPixelFormat format_ = pf32bit;
  std::vector<uint8_t> data_;
  std::unique_ptr<TPixelMemory> memory_;
  uint8_t* pixels_ = nullptr;  // into data_ or memory_
  std::vector<TPaletteEntry> palette_;
  std::unique_ptr<TCanvas> canvas_;
};
