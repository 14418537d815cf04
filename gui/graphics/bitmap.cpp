#include "gui/graphics/bitmap.h"

#include <png.h>

#include <cstdio>

#include "gui/graphics/canvas.h"

TBitmap::TBitmap() = default;
TBitmap::TBitmap(int width, int height, TPixelFormat format) : format_(format) { SetSize(width, height); }
TBitmap::~TBitmap() = default;

void TBitmap::Allocate() {
  int bpp = format_ == pf32bit ? 4 : format_ == pf24bit ? 3 : 1;
  stride_ = (width_ * bpp + 3) & ~3;
  std::vector<uint8_t>().swap(data_);
  data_.assign(size_t(stride_) * height_, 0);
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

bool SavePng(const TBitmap& bitmap, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, bitmap.Width(), bitmap.Height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(bitmap.Width()) * 3);
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      uint32_t p = bitmap.PixelRGB(x, y);
      row[x * 3] = uint8_t(p >> 16);
      row[x * 3 + 1] = uint8_t(p >> 8);
      row[x * 3 + 2] = uint8_t(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}
