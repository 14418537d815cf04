/*
 * Waits for a state of the program by polling, and copies part of the screen through GDI into
 * 0xRRGGBB pixels.
 */
#include "tests/windows/screen.h"

#include <windows.h>

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  // The condition is tested before the clock, so even a timeout of 0 tries it once.
  for (ULONGLONG end = GetTickCount64() + ULONGLONG(timeoutMs); !condition();) {
    if (GetTickCount64() > end) return false;
    Sleep(20);
  }
  return true;
}

Pixels CaptureScreenRect(int x, int y, int width, int height) {
  Pixels shot;
  if (width <= 0 || height <= 0) return shot;
  shot.width = width;
  shot.height = height;
  shot.rgb.resize(size_t(width) * size_t(height));
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run top-down, the order in which the loop below copies them.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY | CAPTUREBLT);
  // GDI may batch the BitBlt; it must be finished before the bits are read directly.
  GdiFlush();
  for (size_t i = 0; i < shot.rgb.size(); ++i) shot.rgb[i] = static_cast<uint32_t*>(bits)[i] & 0xFFFFFF;
  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return shot;
}
