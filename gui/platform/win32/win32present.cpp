// The Win32 backend's output side: each shown window keeps its last presented pixels in a DIB
// section, so WM_PAINT puts them back by itself and the application paints only what changed.
#include <cstring>

#include "gui/graphics/bitmap.h"
#include "gui/platform/win32/win32backend.h"

namespace gui::win32 {

HBITMAP CreateTopDownDib(TSize size, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = -size.cy;  // rows top first, as in our bitmaps
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

bool Win32Backend::EnsureDib(NativeWindow& w, TSize size) {
  if (w.dib && w.dibSize == size) return true;
  ReleaseDib(w);
  if (size.cx <= 0 || size.cy <= 0) return false;
  w.dib = CreateTopDownDib(size, &w.dibBits);
  if (!w.dib) {
    w.dibBits = nullptr;
    return false;
  }
  w.dibSize = size;
  return true;
}

void Win32Backend::ReleaseDib(NativeWindow& w) {
  if (w.dib) DeleteObject(w.dib);
  w.dib = nullptr;
  w.dibBits = nullptr;
  w.dibSize = {};
}

void Win32Backend::Present(NativeHandle window, const TBitmap& backing, const TRect& rect) {
  NativeWindow* w = Find(HWND(window));
  if (!w || !w->shown || backing.PixelFormat() != pf32bit) return;
  TRect r = rect.Intersect(TRect{0, 0, backing.Width(), backing.Height()});
  if (r.IsEmpty() || !EnsureDib(*w, {backing.Width(), backing.Height()})) return;
  // The blit from the last present may still sit in GDI's batch: it must have read the section
  // before the section changes, or the screen would show half of each.
  GdiFlush();
  // 0x00RRGGBB words are the DIB's blue, green, red bytes: a plain copy.
  auto* bits = static_cast<uint8_t*>(w->dibBits);
  size_t dibStride = size_t(w->dibSize.cx) * 4;
  for (int y = r.Top; y < r.Bottom; ++y)
    std::memcpy(bits + size_t(y) * dibStride + size_t(r.Left) * 4, backing.Row32(y) + r.Left, size_t(r.Width()) * 4);
  if (!IsWindowVisible(w->hwnd)) return;
  HDC dc = GetDC(w->hwnd);
  HGDIOBJ old = SelectObject(memoryDc_, w->dib);
  BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), memoryDc_, r.Left, r.Top, SRCCOPY);
  SelectObject(memoryDc_, old);
  ReleaseDC(w->hwnd, dc);
  GdiFlush();
  // What was just put there is what a pending WM_PAINT would have put there.
  RECT done{r.Left, r.Top, r.Right, r.Bottom};
  ValidateRect(w->hwnd, &done);
}

void Win32Backend::Paint(NativeWindow& w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w.hwnd, &ps);
  TRect r{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom};
  if (w.dib) {
    HGDIOBJ old = SelectObject(memoryDc_, w.dib);
    BitBlt(dc, r.Left, r.Top, r.Width(), r.Height(), memoryDc_, r.Left, r.Top, SRCCOPY);
    SelectObject(memoryDc_, old);
  }
  EndPaint(w.hwnd, &ps);
  if (!w.dib && !r.IsEmpty()) {
    // Nothing presented yet (a window shown while another covered it): the application paints.
    Event e;
    e.type = EventType::Expose;
    e.window = NativeHandle(w.hwnd);
    e.rect = r;
    Push(e);
  }
}

}  // namespace gui::win32
