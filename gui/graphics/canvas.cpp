#include "gui/graphics/canvas.h"

#include <algorithm>
#include <cstring>

#include "gui/graphics/bitmap.h"
#include "gui/graphics/fontengine.h"

TCanvas::TCanvas(TBitmap& target) : target_(target) { ResetClip(); }

void TCanvas::ResetClip() {
  Origin = {};
  ClipRect = {0, 0, target_.Width(), target_.Height()};
}

void TCanvas::IntersectClip(const TRect& r) {
  ClipRect = ClipRect.Intersect(r.Offset(Origin.X, Origin.Y))
                 .Intersect({0, 0, target_.Width(), target_.Height()});
}

namespace {

// Below this many pixels a loop of words beats the string store's start-up.
constexpr size_t kStringFillMinPixels = 512;
// Long fills go in pieces of 64 KiB. Right after the server has read the pixels, one string store
// over a whole screen made its next put about 10 % slower, as stores that bypass the cache do; in
// pieces the put was not slowed.
constexpr size_t kFillPiecePixels = 16384;

void FillRun(uint32_t* out, size_t count, uint32_t pixel) {
  // Black, the capture window's whole screen, is zero bytes: memset writes them at the memory's
  // speed.
  if (pixel == 0) {
    std::memset(out, 0, count * sizeof *out);
    return;
  }
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // Other colours at the same speed: the processor runs a long string store by whole cache lines,
  // which a loop of vector stores does not get; std::fill_n takes half as long again over a
  // screen the server has just read, three times as long over one in the cache.
  if (count >= kStringFillMinPixels) {
    asm volatile("rep stosl" : "+D"(out), "+c"(count) : "a"(pixel) : "memory");
    return;
  }
#endif
  std::fill_n(out, count, pixel);
}

void FillPixels(uint32_t* out, size_t count, uint32_t pixel) {
  for (size_t done = 0; done < count; done += kFillPiecePixels)
    FillRun(out + done, std::min(kFillPiecePixels, count - done), pixel);
}

}  // namespace

void TCanvas::FillRect(const TRect& r, TColor c) {
  TRect d = r.Offset(Origin.X, Origin.Y).Intersect(ClipRect).Intersect({0, 0, target_.Width(), target_.Height()});
  if (d.IsEmpty() || target_.PixelFormat() != pf32bit) return;
  uint32_t p = ColorToPixel(c);
  size_t width = size_t(d.Width());
  // Whole rows with nothing between them are one run of memory: one pass over all of it. Row by
  // row, each call's start-up and misaligned ends make the same pixels take half as long again.
  if (d.Left == 0 && d.Right == target_.Width() && size_t(target_.Stride()) == width * sizeof(uint32_t)) {
    FillPixels(target_.Row32(d.Top), width * size_t(d.Height()), p);
    return;
  }
  for (int y = d.Top; y < d.Bottom; ++y) FillPixels(target_.Row32(y) + d.Left, width, p);
}

void TCanvas::SetPixel(int x, int y, TColor c) { FillRect({x, y, x + 1, y + 1}, c); }
void TCanvas::HLine(int x1, int x2, int y, TColor c) { FillRect({x1, y, x2, y + 1}, c); }
void TCanvas::VLine(int x, int y1, int y2, TColor c) { FillRect({x, y1, x + 1, y2}, c); }

void TCanvas::FrameRect(const TRect& r, TColor c) {
  HLine(r.Left, r.Right, r.Top, c);
  HLine(r.Left, r.Right, r.Bottom - 1, c);
  VLine(r.Left, r.Top, r.Bottom, c);
  VLine(r.Right - 1, r.Top, r.Bottom, c);
}

void TCanvas::Bevel(const TRect& r, TColor topLeft, TColor bottomRight) {
  if (r.IsEmpty()) return;
  HLine(r.Left, r.Right - 1, r.Top, topLeft);
  VLine(r.Left, r.Top, r.Bottom - 1, topLeft);
  HLine(r.Left, r.Right, r.Bottom - 1, bottomRight);
  VLine(r.Right - 1, r.Top, r.Bottom, bottomRight);
}

void TCanvas::DottedFrame(const TRect& r, TColor c, int width) {
  const int step = 2 * width;
  for (int x = r.Left; x < r.Right; x += step) {
    int right = std::min(x + width, r.Right);
    FillRect({x, r.Top, right, r.Top + width}, c);
    FillRect({x, r.Bottom - width, right, r.Bottom}, c);
  }
  for (int y = r.Top; y < r.Bottom; y += step) {
    int bottom = std::min(y + width, r.Bottom);
    FillRect({r.Left, y, r.Left + width, bottom}, c);
    FillRect({r.Right - width, y, r.Right, bottom}, c);
  }
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  if (target_.PixelFormat() != pf32bit) return;
  Font.Face().DrawText(target_, x + Origin.X, y + Origin.Y, AnsiToUnicode(text), ColorToPixel(Font.Color),
                       ClipRect);
}

int TCanvas::TextWidth(const AnsiString& text) { return Font.Face().TextWidth(AnsiToUnicode(text)); }
int TCanvas::TextHeight(const AnsiString&) { return Font.Face().Height(); }

void TCanvas::Draw(int x, int y, const TBitmap& src) {
  if (target_.PixelFormat() != pf32bit) return;
  TRect d = TRect::FromBounds(x + Origin.X, y + Origin.Y, src.Width(), src.Height()).Intersect(ClipRect);
  if (d.IsEmpty()) return;
  int sx0 = d.Left - (x + Origin.X), sy0 = d.Top - (y + Origin.Y);
  uint32_t lut[256] = {};
  if (src.PixelFormat() == pf8bit) {
    const auto& pal = src.Palette();
    for (size_t i = 0; i < pal.size() && i < 256; ++i)
      lut[i] = uint32_t(pal[i].r) << 16 | uint32_t(pal[i].g) << 8 | pal[i].b;
  }
  for (int y2 = d.Top; y2 < d.Bottom; ++y2) {
    uint32_t* out = target_.Row32(y2) + d.Left;
    const uint8_t* in = src.ScanLine(sy0 + (y2 - d.Top));
    int n = d.Width();
    switch (src.PixelFormat()) {
      case pf32bit:
        std::copy_n(reinterpret_cast<const uint32_t*>(in) + sx0, n, out);
        break;
      case pf24bit:
        in += sx0 * 3;
        for (int i = 0; i < n; ++i, in += 3) out[i] = uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
        break;
      case pf8bit:
        in += sx0;
        for (int i = 0; i < n; ++i) out[i] = lut[in[i]];
        break;
    }
  }
}
