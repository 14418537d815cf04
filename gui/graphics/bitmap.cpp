/*
 * Keeps a bitmap's pixels in its own heap block or in adopted memory, with pixels_ pointing into
 * whichever is in use. SetSize and SetPixelFormat go through Allocate, which drops the old storage
 * and starts from zeroed rows, while Adopt takes over outside memory as it stands. Both paths
 * reset the clip of an existing canvas, because that clip was cut to the old size.
 */
#include "gui/graphics/bitmap.h"

#include "gui/graphics/canvas.h"

TBitmap::TBitmap() = default;
TBitmap::TBitmap(int width, int height, TPixelFormat format) : format_(format) { SetSize(width, height); }
TBitmap::~TBitmap() = default;

void TBitmap::Allocate() {
  // Rows are padded to a multiple of 4 bytes: 5 pixels of pf24bit take 15 bytes, and (15 + 3) & ~3
  // gives a stride of 16.
  int bpp = format_ == pf32bit ? 4 : format_ == pf24bit ? 3 : 1;
  stride_ = (width_ * bpp + 3) & ~3;
  // The old pixels go before the new ones are taken, so the two are never held at once.
  memory_.reset();
  std::vector<uint8_t>().swap(data_);
  data_.assign(size_t(stride_) * height_, 0);
  pixels_ = data_.data();
  if (canvas_) canvas_->ResetClip();
}

void TBitmap::Adopt(int width, int height, int stride, std::unique_ptr<TPixelMemory> memory) {
  memory_.reset();
  // Swapping with an empty vector gives the heap block back; clear() would keep its capacity.
  std::vector<uint8_t>().swap(data_);
  format_ = pf32bit;
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  stride_ = stride;
  memory_ = std::move(memory);
  pixels_ = memory_ ? memory_->Data() : nullptr;
  if (canvas_) canvas_->ResetClip();
}

void TBitmap::SetSize(int width, int height) {
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  Allocate();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  format_ = format;
  Allocate();
}

uint32_t TBitmap::PixelRGB(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* row = ScanLine(y);
  switch (format_) {
    case pf32bit: return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    case pf24bit: return uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
    case pf8bit: {
      uint8_t i = row[x];
      // An index past the end of the palette reads as black, the same as a position outside the
      // bitmap.
      if (i >= palette_.size()) return 0;
      const TPaletteEntry& e = palette_[i];
      return uint32_t(e.r) << 16 | uint32_t(e.g) << 8 | e.b;
    }
  }
  return 0;
}

TCanvas& TBitmap::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
  return *canvas_;
}

