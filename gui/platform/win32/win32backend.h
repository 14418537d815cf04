#pragma once
// The Win32 backend's private declarations. Only files in gui/platform/win32/ include this: it pulls
// in <windows.h>, whose macros (CreateWindow, min, max, ...) would collide with names elsewhere.
// A NativeHandle of this backend is the HWND, so tests can inspect windows with the system's calls.
#include "gui/platform/backend.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// Our interface has a member of that name; the system's is always called as CreateWindowExW.
#undef CreateWindow

#include <deque>
#include <map>
#include <memory>
#include <string>

namespace gui::win32 {

class UiaAdapter;

struct NativeWindow {
  HWND hwnd = nullptr;
  FrameKind frame = FrameKind::Dialog;
  TSize client;
  bool maximized = false;  // covers the program's monitor
  bool shown = false;      // between ShowWindow and HideWindow, whether minimised or not
  bool minimized = false;  // hidden along with the application by SetMinimized
  CursorKind cursor = CursorKind::Default;
  // The last presented pixels, which WM_PAINT puts back without asking the application.
  HBITMAP dib = nullptr;
  void* dibBits = nullptr;
  TSize dibSize;
};

class Win32Backend final : public Backend {
 public:
  Win32Backend();
  ~Win32Backend() override;

  TSize ScreenSize() const override;
  int ScreenDepth() const override;
  Density ScreenDensity() const override { return density_.Chosen(); }
  int64_t Now() override;
  FrameInsets Insets(FrameKind kind) const override;

  void SetAppTitle(const std::string& utf8) override;
  void SetAppIcon(const uint32_t* argb, int width, int height) override;

  NativeHandle CreateWindow(const WindowParams& params) override;
  void DestroyWindow(NativeHandle window) override;
  void SetCaption(NativeHandle window, const std::string& utf8) override;
  void ShowWindow(NativeHandle window) override;
  void HideWindow(NativeHandle window) override;
  void ActivateWindow(NativeHandle window) override;
  void PlaceWindow(NativeHandle window, TPoint outerPos, TSize client) override;
  void SetWindowEnabled(NativeHandle window, bool enabled) override;
  void SetMinimized(NativeHandle window, bool minimized) override;
  void SetCursor(NativeHandle window, CursorKind cursor) override;
  TPoint ClientToScreen(NativeHandle window, TPoint client) override;
  void SetClipboardText(ClipboardKind kind, const std::string& utf8) override;
  void Present(NativeHandle window, const TBitmap& backing, const TRect& rect) override;

  bool WaitEvent(Event& event, int64_t deadline) override;
  bool SystemColors(TColorScheme& scheme) override;
  void OfferAccessibility(access::TreeSource* source) override;
  void SetLayoutNeeds(const std::vector<LayoutNeed>& needs) override { density_.SetNeeds(needs); }
  void ShowSystemMessage(const std::string& utf8) override;

  // The application window: the one task-bar button, owner of every other window.
  HWND AppWindow() const { return appWindow_; }
  // The UI Automation adapter while the application offers its tree; it starts when a client asks.
  UiaAdapter* Automation() const { return uia_.get(); }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  // win32backend.cpp: screen facts, windows, the application window
  NativeWindow* Find(HWND hwnd);
  void DeclareDpiAware();
  // The density: the monitor the program's active window is on, its DPI (`dpi`, or asked when 0)
  // and work area; DensityChanged (and ScreenResize) when they make another choice.
  static int MonitorDpi(HMONITOR monitor);
  void FollowMonitor(HMONITOR monitor, int dpi);
  // WM_DPICHANGED: the window to the rectangle suggested, the program to the density.
  void DpiChanged(NativeWindow& w, int dpi, const RECT& suggested);
  RECT OuterRect(FrameKind frame, TSize client) const;
  bool AdjustFrame(RECT& rect, DWORD style, DWORD exStyle) const;
  void UpdateTaskbarEntry();
  void ApplyCursorIfUnderPointer(const NativeWindow& w);
  void LoadMainIcon();
  // GetSysColor's answers into colors_; true when they differ from those read before.
  bool ReadSystemColors();

  // win32events.cpp: messages into events
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleAppMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Push(const Event& event);
  void TranslateKeyDown(NativeWindow& w, WPARAM vk);
  void TranslateChar(NativeWindow& w, WPARAM unit);
  void TranslateMouse(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam);
  void SystemColorsMayHaveChanged();

  // win32wait.cpp: the message pump on its own fiber, timers, console control events
  void StartPump();
  void StopPump();
  static void CALLBACK PumpEntry(void* backend);
  [[noreturn]] void PumpLoop();
  void SleepUntilInput();
  void ResumeApplication();
  bool OnPumpFiber() const;
  void EnterSystemLoop(HWND hwnd);
  void LeaveSystemLoop(HWND hwnd);
  void SystemLoopTick();
  void EndSessionInsideWindowProc();

  // win32present.cpp: kept pixels and painting
  bool EnsureDib(NativeWindow& w, TSize size);
  void ReleaseDib(NativeWindow& w);
  void Paint(NativeWindow& w);

  HINSTANCE instance_ = nullptr;
  HWND appWindow_ = nullptr;
  HICON bigIcon_ = nullptr, smallIcon_ = nullptr;
  bool iconsFromResource_ = false;
  HDC memoryDc_ = nullptr;  // selects a window's DIB for blitting
  DensityChoice density_{Density(), {}};
  HMONITOR monitor_ = nullptr;
  RECT monitorRect_{0, 0, 0, 0};
  bool started_ = false;
  // Where WM_DPICHANGED put a window, kept when the layout at the new density places it.
  std::map<HWND, TPoint> suggested_;
  TColorScheme colors_{};
  int64_t frequency_ = 1, start_ = 0;
  std::map<HWND, NativeWindow> windows_;
  HWND lastActive_ = nullptr;  // our window that last reported Activate, while it is shown
  std::deque<Event> queue_;
  std::unique_ptr<UiaAdapter> uia_;
  char16_t highSurrogate_ = 0;     // the first half of a character typed beyond the basic plane
  bool appIconic_ = false;
  bool changingAppState_ = false;  // our own minimise/restore of the application window
  bool startMinimized_ = false;    // the launcher asked for it; applied when the first window shows
  bool anyShownYet_ = false;
  bool endSessionDelivered_ = false;

  // The pump: the application runs on the thread's fiber, the message pump on one of its own.
  void* appFiber_ = nullptr;
  void* pumpFiber_ = nullptr;
  bool convertedThread_ = false;
  bool pumpInWindowProc_ = false;  // the pump fiber is parked inside a window procedure
  int64_t deadline_ = -1;
  int systemLoops_ = 0;            // nested move/size/menu loops the system runs for us
  HANDLE timer_ = nullptr;
  bool highResolutionTimer_ = false;
  bool periodRaised_ = false;      // timeBeginPeriod(1) in force
};

// Windows' UTF-16 and our UTF-8.
std::wstring Widen(const std::string& utf8);
// A 32-bit DIB section with rows top first: 0x00RRGGBB words, as our bitmaps hold them.
HBITMAP CreateTopDownDib(TSize size, void** bits);

}  // namespace gui::win32
