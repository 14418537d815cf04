// The Win32 backend: screen facts, top-level windows and their frames, and the application window
// that carries the program's one task-bar button.
#include "gui/platform/win32/win32backend.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/platform/win32/uiaprovider.h"

namespace gui {
namespace win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"VindaraWindow";

// A dialog frame: caption with close box, no icon (the modal-frame extended style drops it), no
// minimise or maximise box, no sizing border.
constexpr DWORD kDialogStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
constexpr DWORD kBorderlessStyle = WS_POPUP | WS_CLIPSIBLINGS;
// The application window is never seen, only its task-bar button is: it has the minimise box so
// the task bar offers Minimise, and the system menu so it offers Close.
constexpr DWORD kAppStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS;

// A menu: no frame, above everything, never activated (the window it belongs to stays active and
// keeps the keyboard), no task-bar button.
constexpr DWORD kPopupStyle = WS_POPUP | WS_CLIPSIBLINGS;
constexpr DWORD kPopupExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;

DWORD StyleOf(FrameKind kind) {
  return kind == FrameKind::Borderless ? kBorderlessStyle : kind == FrameKind::Popup ? kPopupStyle : kDialogStyle;
}
DWORD ExStyleOf(FrameKind kind) {
  return kind == FrameKind::Borderless ? 0 : kind == FrameKind::Popup ? kPopupExStyle : kDialogExStyle;
}
bool Framed(FrameKind kind) { return kind != FrameKind::Borderless && kind != FrameKind::Popup; }

template <class F>
F UserFunction(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

bool LauncherAskedForMinimized() {
  STARTUPINFOW info{};
  info.cb = sizeof info;
  GetStartupInfoW(&info);
  if (!(info.dwFlags & STARTF_USESHOWWINDOW)) return false;
  switch (info.wShowWindow) {
    case SW_MINIMIZE: case SW_SHOWMINIMIZED: case SW_SHOWMINNOACTIVE: case SW_FORCEMINIMIZE: return true;
    default: return false;
  }
}

}  // namespace

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring text(size_t(std::max(length, 0)), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), length);
  return text;
}

Win32Backend::Win32Backend() {
  instance_ = GetModuleHandleW(nullptr);
  LARGE_INTEGER counter, frequency;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  frequency_ = frequency.QuadPart;
  start_ = counter.QuadPart;

  DeclareDpiAware();
  // The program starts on the primary monitor, where its forms are placed.
  FollowMonitor(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), 0);
  ReadSystemColors();
  LoadMainIcon();
  startMinimized_ = LauncherAskedForMinimized();

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // Double clicks come as messages of their own: the system knows the user's double-click time.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // No class icon: a dialog frame would show it in its caption. Icons go to the windows that
  // carry one, by WM_SETICON.
  // No background brush: every pixel comes from the backing bitmap, so nothing flashes first.
  wc.hbrBackground = nullptr;
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw EStartupError("Cannot register the window class");

  // Zero size in the middle of the screen, as nothing of it is to be seen but its task-bar button.
  TSize screen = ScreenSize();
  appWindow_ = CreateWindowExW(0, kWindowClass, L"", kAppStyle, screen.cx / 2, screen.cy / 2, 0, 0, nullptr,
                               nullptr, instance_, this);
  if (!appWindow_) throw EStartupError("Cannot create the application window");
  // The system puts the launcher's show state (a shortcut's "Run: Minimized" or "Maximized") into
  // the process's first ShowWindow call, which would otherwise minimise or maximise whichever form
  // comes first, dialog frame or not. It is spent here on a window that stays hidden; a minimised
  // start is then the application's own minimise (ShowWindow below).
  ::ShowWindow(appWindow_, SW_HIDE);
  if (bigIcon_) SendMessageW(appWindow_, WM_SETICON, ICON_BIG, LPARAM(bigIcon_));
  if (smallIcon_) SendMessageW(appWindow_, WM_SETICON, ICON_SMALL, LPARAM(smallIcon_));
  // Its window menu offers what the task bar may do to the program as a whole.
  if (HMENU menu = GetSystemMenu(appWindow_, FALSE)) {
    DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_MOVE, MF_BYCOMMAND);
  }

  HDC screenDc = GetDC(nullptr);
  memoryDc_ = CreateCompatibleDC(screenDc);
  ReleaseDC(nullptr, screenDc);
  StartPump();
}

Win32Backend::~Win32Backend() {
  uia_.reset();
  StopPump();
  for (auto& [hwnd, w] : windows_) {
    ::DestroyWindow(hwnd);
    ReleaseDib(w);
  }
  windows_.clear();
  if (appWindow_) ::DestroyWindow(appWindow_);
  if (memoryDc_) DeleteDC(memoryDc_);
  // Icons loaded from the resource are shared by the system and must not be destroyed.
  if (!iconsFromResource_) {
    if (bigIcon_) DestroyIcon(bigIcon_);
    if (smallIcon_ && smallIcon_ != bigIcon_) DestroyIcon(smallIcon_);
  }
  UnregisterClassW(kWindowClass, instance_);
}

void Win32Backend::DeclareDpiAware() {
  // The manifest declares it; a program started without one (a test runner, a renamed copy) asks
  // here, so that Windows neither stretches its windows nor lies about the pixels per inch. A call
  // after the manifest's declaration fails and changes nothing.
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using SetAware = BOOL(WINAPI*)();
  if (auto setContext = UserFunction<SetContext>("SetProcessDpiAwarenessContext")) {
    // Each monitor's own where the system knows it (Windows 10 1703 on), else the system's.
    if (!setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) setContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
  } else if (auto setAware = UserFunction<SetAware>("SetProcessDPIAware"))
    setAware();
}

int Win32Backend::MonitorDpi(HMONITOR monitor) {
  // GetDpiForMonitor (Windows 8.1 on) answers as the process is aware: each monitor's own under
  // per-monitor awareness, the system's otherwise.
  using ForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto forMonitor = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<ForMonitor>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT x = 0, y = 0;
  constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI: the scale the user chose
  if (forMonitor && monitor && SUCCEEDED(forMonitor(monitor, kEffectiveDpi, &x, &y)) && y > 0) return int(y);
  using ForSystem = UINT(WINAPI*)();
  if (auto forSystem = UserFunction<ForSystem>("GetDpiForSystem"))
    if (UINT dpi = forSystem()) return int(dpi);
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : Density::kDesign;
}

void Win32Backend::FollowMonitor(HMONITOR monitor, int dpi) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) {
    if (started_) return;
    // No monitor to ask of: the screen as the oldest calls have it.
    info.rcMonitor = info.rcWork = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  TSize before = ScreenSize();
  monitor_ = monitor;
  monitorRect_ = info.rcMonitor;
  if (!dpi) dpi = MonitorDpi(monitor);
  // The forms' places are the monitor's, its corner their origin.
  TRect work{info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top,
             info.rcWork.right - info.rcMonitor.left, info.rcWork.bottom - info.rcMonitor.top};
  if (!started_) {
    started_ = true;
    density_ = DensityChoice(Density(dpi), work);
    return;
  }
  if (!(ScreenSize() == before)) {
    Event e;
    e.type = EventType::ScreenResize;
    Push(e);
  }
  if (density_.Update(Density(dpi), work)) {
    Event e;
    e.type = EventType::DensityChanged;
    Push(e);
  }
}

void Win32Backend::DpiChanged(NativeWindow& w, int dpi, const RECT& suggested) {
  // The rectangle Windows suggests is taken; its size is then the layout's at the new density,
  // which a start there would have given, not Windows' stretch of the old one.
  HWND hwnd = w.hwnd;
  SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  suggested_[hwnd] = {suggested.left, suggested.top};
  Density before = density_.Chosen();
  // The program's density is its active window's monitor's; another window's change is only news
  // when it is that one (or none is active yet).
  if (hwnd == lastActive_ || !lastActive_) FollowMonitor(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), dpi);
  // No layout comes, so no PlaceWindow: the window keeps the program's size where Windows put it.
  if (density_.Chosen() == before && Find(hwnd)) PlaceWindow(NativeHandle(hwnd), {suggested.left, suggested.top}, w.client);
}

void Win32Backend::PlaceWindow(NativeHandle window, TPoint outerPos, TSize client) {
  NativeWindow* w = Find(HWND(window));
  if (!w) return;
  HWND hwnd = w->hwnd;
  auto kept = suggested_.find(hwnd);
  if (kept != suggested_.end()) {
    outerPos = kept->second;
    suggested_.erase(kept);
  }
  if (w->maximized) {
    // It covers the program's monitor at every density.
    w->client = ScreenSize();
    SetWindowPos(hwnd, nullptr, monitorRect_.left, monitorRect_.top, w->client.cx, w->client.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  w->client = client;
  // The frame the window has now, which Windows has drawn at its monitor's scale since the change.
  RECT outer{}, inner{};
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &inner);
  int frameWidth = (outer.right - outer.left) - inner.right, frameHeight = (outer.bottom - outer.top) - inner.bottom;
  SetWindowPos(hwnd, nullptr, outerPos.X, outerPos.Y, client.cx + frameWidth, client.cy + frameHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT Win32Backend::OuterRect(FrameKind frame, TSize client) const {
  RECT outer{0, 0, std::max(client.cx, 0), std::max(client.cy, 0)};
  if (Framed(frame)) AdjustFrame(outer, StyleOf(frame), ExStyleOf(frame));
  return outer;
}

bool Win32Backend::AdjustFrame(RECT& rect, DWORD style, DWORD exStyle) const {
  // Frame metrics at the monitor's pixels per inch, at which Windows draws the frames.
  using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  if (auto adjust = UserFunction<AdjustForDpi>("AdjustWindowRectExForDpi"))
    if (adjust(&rect, style, FALSE, exStyle, UINT(density_.System().PixelsPerInch()))) return true;
  return AdjustWindowRectEx(&rect, style, FALSE, exStyle) != 0;
}

void Win32Backend::LoadMainIcon() {
  // The program's own resource, where the executable carries one; SetAppIcon's pixels otherwise.
  bigIcon_ = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                           GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR | LR_SHARED));
  smallIcon_ = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR | LR_SHARED));
  iconsFromResource_ = bigIcon_ != nullptr;
  if (!smallIcon_) smallIcon_ = bigIcon_;
}

bool Win32Backend::ReadSystemColors() {
  TColorScheme now{};
  // A COLORREF is 0x00BBGGRR, as a plain TColor is.
  for (int i = 0; i < kSystemColorCount; ++i) now[size_t(i)] = TColor(GetSysColor(i) & 0xFFFFFF);
  if (now == colors_) return false;
  colors_ = now;
  return true;
}

void Win32Backend::OfferAccessibility(access::TreeSource* source) {
  // Nothing is loaded or built here: the adapter waits for a client's first WM_GETOBJECT.
  uia_.reset();
  if (!source) return;
  uia_ = std::make_unique<UiaAdapter>(*source, appWindow_, [this] {
    Event e;
    e.type = EventType::Accessibility;
    Push(e);
  });
}

bool Win32Backend::SystemColors(TColorScheme& scheme) {
  scheme = colors_;
  return true;
}

TSize Win32Backend::ScreenSize() const {
  // The monitor the program is on (the primary one until its active window goes elsewhere).
  return {monitorRect_.right - monitorRect_.left, monitorRect_.bottom - monitorRect_.top};
}

int Win32Backend::ScreenDepth() const {
  HDC dc = GetDC(nullptr);
  int depth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  return depth;
}

int64_t Win32Backend::Now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  int64_t ticks = counter.QuadPart - start_;
  return ticks / frequency_ * 1000 + ticks % frequency_ * 1000 / frequency_;
}

FrameInsets Win32Backend::Insets(FrameKind kind) const {
  if (!Framed(kind)) return {};
  RECT r{0, 0, 0, 0};
  if (!AdjustFrame(r, StyleOf(kind), ExStyleOf(kind))) return {};
  return {-r.left, -r.top, r.right, r.bottom};
}

void Win32Backend::SetAppTitle(const std::string& utf8) { SetWindowTextW(appWindow_, Widen(utf8).c_str()); }

void Win32Backend::ShowSystemMessage(const std::string& utf8) {
  // The system draws this box with its own fonts; a GUI program's standard error goes nowhere.
  wchar_t title[256];
  if (!appWindow_ || GetWindowTextW(appWindow_, title, 256) <= 0) wcscpy(title, L"Vindara");
  MessageBoxW(nullptr, Widen(utf8).c_str(), title, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void Win32Backend::SetAppIcon(const uint32_t* argb, int width, int height) {
  if (iconsFromResource_ || !argb || width <= 0 || height <= 0) return;
  void* bits = nullptr;
  HBITMAP color = CreateTopDownDib({width, height}, &bits);
  if (!color) return;
  // 0xAARRGGBB words are the DIB's blue, green, red, alpha bytes: the alpha does the masking.
  std::copy_n(argb, size_t(width) * size_t(height), static_cast<uint32_t*>(bits));
  std::vector<uint8_t> zeros(size_t((width + 15) / 16 * 2) * size_t(height), 0);
  HBITMAP mask = CreateBitmap(width, height, 1, 1, zeros.data());
  ICONINFO icon{};
  icon.fIcon = TRUE;
  icon.hbmColor = color;
  icon.hbmMask = mask;
  HICON made = CreateIconIndirect(&icon);
  DeleteObject(color);
  if (mask) DeleteObject(mask);
  if (!made) return;
  if (bigIcon_) DestroyIcon(bigIcon_);
  if (smallIcon_ && smallIcon_ != bigIcon_) DestroyIcon(smallIcon_);
  bigIcon_ = smallIcon_ = made;
  SendMessageW(appWindow_, WM_SETICON, ICON_BIG, LPARAM(made));
  SendMessageW(appWindow_, WM_SETICON, ICON_SMALL, LPARAM(made));
  for (auto& [hwnd, w] : windows_) {
    if (w.frame != FrameKind::Borderless) continue;
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, LPARAM(made));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, LPARAM(made));
  }
}

NativeWindow* Win32Backend::Find(HWND hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : &it->second;
}

NativeHandle Win32Backend::CreateWindow(const WindowParams& params) {
  NativeWindow nw;
  nw.frame = params.frame;
  nw.client = params.client;
  DWORD style = StyleOf(params.frame), exStyle = ExStyleOf(params.frame);
  nw.maximized = params.maximized;
  int x = params.outerPos.X, y = params.outerPos.Y;
  RECT outer = OuterRect(params.frame, params.client);
  if (params.maximized) {
    // A frameless window the size of the monitor it is shown on: the shell then puts the task
    // bar behind it.
    x = monitorRect_.left, y = monitorRect_.top;
    nw.client = ScreenSize();
    outer = {0, 0, nw.client.cx, nw.client.cy};
  }
  // Every window is owned: owned windows get no task-bar button of their own and stay above their
  // owner. A notice box belongs to the window it was opened over.
  HWND owner = appWindow_;
  if ((params.frame == FrameKind::Notice || params.frame == FrameKind::Popup) && params.transientFor &&
      Find(HWND(params.transientFor)))
    owner = HWND(params.transientFor);
  HWND hwnd = CreateWindowExW(exStyle, kWindowClass, Widen(params.caption).c_str(), style, x, y,
                              outer.right - outer.left, outer.bottom - outer.top, owner, nullptr, instance_, this);
  if (!hwnd) return 0;
  nw.hwnd = hwnd;
  if (Framed(params.frame)) {
    // The window menu of a fixed dialog frame holds only Move and Close.
    if (HMENU menu = GetSystemMenu(hwnd, FALSE)) {
      for (UINT command : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) DeleteMenu(menu, command, MF_BYCOMMAND);
    }
  }
  if (params.frame == FrameKind::Borderless) {
    // Frameless windows carry the program's icon for the window switcher; dialog frames carry
    // none, so their caption shows none.
    if (bigIcon_) SendMessageW(hwnd, WM_SETICON, ICON_BIG, LPARAM(bigIcon_));
    if (smallIcon_) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, LPARAM(smallIcon_));
  }
  windows_[hwnd] = nw;
  return NativeHandle(hwnd);
}

void Win32Backend::DestroyWindow(NativeHandle window) {
  NativeWindow* w = Find(HWND(window));
  if (!w) return;
  HWND hwnd = w->hwnd;
  // Out of the table first: what the system sends while it goes is no news for the application.
  NativeWindow gone = *w;
  windows_.erase(hwnd);
  if (lastActive_ == hwnd) lastActive_ = nullptr;
  ::DestroyWindow(hwnd);
  ReleaseDib(gone);
  std::erase_if(queue_, [&](const Event& e) { return e.window == window; });
  UpdateTaskbarEntry();
}

void Win32Backend::SetCaption(NativeHandle window, const std::string& utf8) {
  if (NativeWindow* w = Find(HWND(window))) SetWindowTextW(w->hwnd, Widen(utf8).c_str());
}

void Win32Backend::UpdateTaskbarEntry() {
  // The button stands for the program while any of its windows is shown, minimised ones included.
  bool any = std::any_of(windows_.begin(), windows_.end(), [](const auto& entry) { return entry.second.shown; });
  bool visible = IsWindowVisible(appWindow_) != FALSE;
  if (any == visible) return;
  SetWindowPos(appWindow_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (any ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void Win32Backend::ShowWindow(NativeHandle window) {
  NativeWindow* w = Find(HWND(window));
  if (!w) return;
  if (w->frame == FrameKind::Popup) {
    // The pointer's input comes to the menu wherever the pointer is, as the system's menus have it.
    ::ShowWindow(w->hwnd, SW_SHOWNOACTIVATE);
    SetWindowPos(w->hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetCapture(w->hwnd);
    return;
  }
  w->shown = true;
  // The button first, so the window comes up as part of a program the shell already knows.
  UpdateTaskbarEntry();
  if (!anyShownYet_) {
    anyShownYet_ = true;
    if (startMinimized_) {
      // The launcher's minimised start: the application minimises itself as the user would.
      Event e;
      e.type = EventType::Minimize;
      e.window = window;
      Push(e);
    }
  }
  if (appIconic_ || w->minimized) {
    // Shown while the program is minimised: it appears when the program is restored.
    w->minimized = true;
    return;
  }
  ::ShowWindow(w->hwnd, SW_SHOW);
  SetWindowPos(w->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(w->hwnd);
  ApplyCursorIfUnderPointer(*w);
}

void Win32Backend::HideWindow(NativeHandle window) {
  NativeWindow* w = Find(HWND(window));
  if (!w) return;
  if (w->frame == FrameKind::Popup) {
    HWND popup = w->hwnd;
    if (GetCapture() == popup) ReleaseCapture();
    ::ShowWindow(popup, SW_HIDE);
    if ((w = Find(popup))) ReleaseDib(*w);
    return;
  }
  w->shown = false;
  w->minimized = false;
  HWND hwnd = w->hwnd;
  if (lastActive_ == hwnd) lastActive_ = nullptr;
  if (IsWindowVisible(hwnd)) {
    // Hiding the active window makes the system activate some other top-level window, quite
    // possibly another program's, since ours may all be disabled behind a closing box. Handing the
    // activation to our application window first keeps it here, where the application gives it on.
    if (GetActiveWindow() == hwnd && IsWindowVisible(appWindow_)) SetActiveWindow(appWindow_);
    ::ShowWindow(hwnd, SW_HIDE);
  }
  // A hidden window keeps no pixels.
  if ((w = Find(hwnd))) ReleaseDib(*w);
  UpdateTaskbarEntry();
}

void Win32Backend::ActivateWindow(NativeHandle window) {
  NativeWindow* w = Find(HWND(window));
  if (!w || !IsWindowVisible(w->hwnd)) return;
  SetWindowPos(w->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Within the foreground program this succeeds; otherwise the system flashes the task-bar button
  // instead of taking the focus from what the user works with, and the Activate comes later.
  if (!SetForegroundWindow(w->hwnd)) SetActiveWindow(w->hwnd);
}

void Win32Backend::SetWindowEnabled(NativeHandle window, bool enabled) {
  // A disabled window gets no mouse or keyboard input but is still painted: modality as the
  // system's own dialogs do it.
  if (NativeWindow* w = Find(HWND(window))) EnableWindow(w->hwnd, enabled ? TRUE : FALSE);
}

void Win32Backend::SetMinimized(NativeHandle window, bool minimized) {
  NativeWindow* w = Find(HWND(window));
  if (!w || w->minimized == minimized) return;
  w->minimized = minimized;
  HWND hwnd = w->hwnd;
  // The application window is what the task bar shows as minimised; the system hides the windows
  // it owns with it, and they are hidden here as well, so that one shown meanwhile stays hidden.
  changingAppState_ = true;
  if (minimized) {
    if (w->shown && IsWindowVisible(hwnd)) ::ShowWindow(hwnd, SW_HIDE);
    if (!IsIconic(appWindow_) && IsWindowVisible(appWindow_)) ::ShowWindow(appWindow_, SW_MINIMIZE);
    appIconic_ = IsWindowVisible(appWindow_) && IsIconic(appWindow_);
  } else {
    if (IsIconic(appWindow_)) ::ShowWindow(appWindow_, SW_RESTORE);
    appIconic_ = false;
    if (w->shown && (w = Find(hwnd))) {
      ::ShowWindow(hwnd, SW_SHOW);
      ApplyCursorIfUnderPointer(*w);
    }
  }
  changingAppState_ = false;
}

void Win32Backend::ApplyCursorIfUnderPointer(const NativeWindow& w) {
  // WM_SETCURSOR comes with the next move of the pointer; a window that appears under a pointer
  // that keeps still must set it itself.
  POINT p;
  if (!GetCursorPos(&p) || WindowFromPoint(p) != w.hwnd) return;
  RECT client;
  GetClientRect(w.hwnd, &client);
  ScreenToClient(w.hwnd, &p);
  if (!PtInRect(&client, p)) return;
  ::SetCursor(w.cursor == CursorKind::None ? nullptr : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
}

TPoint Win32Backend::ClientToScreen(NativeHandle window, TPoint client) {
  POINT p{client.X, client.Y};
  if (NativeWindow* w = Find(HWND(window))) ::ClientToScreen(w->hwnd, &p);
  return {int(p.x), int(p.y)};
}

void Win32Backend::SetClipboardText(ClipboardKind kind, const std::string& utf8) {
  // Windows has no selection of its own that other programs paste from.
  if (kind != ClipboardKind::Copy) return;
  std::wstring text;
  for (wchar_t c : Widen(utf8)) {
    if (c == L'\n') text += L'\r';
    text += c;
  }
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (!memory) return;
  if (void* bytes = GlobalLock(memory)) {
    std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(bytes));
    GlobalUnlock(memory);
  }
  // Another program may hold the clipboard open for a moment.
  bool open = false;
  for (int attempt = 0; attempt < 5 && !(open = OpenClipboard(appWindow_)); ++attempt) Sleep(10);
  if (!open) {
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  // The system owns the memory once it took it; the ANSI and OEM forms it makes on request.
  if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
  CloseClipboard();
}

void Win32Backend::SetCursor(NativeHandle window, CursorKind cursor) {
  NativeWindow* w = Find(HWND(window));
  if (!w) return;
  w->cursor = cursor;
  if (IsWindowVisible(w->hwnd)) ApplyCursorIfUnderPointer(*w);
}

}  // namespace win32

std::unique_ptr<Backend> CreateWin32Backend() { return std::make_unique<win32::Win32Backend>(); }

}  // namespace gui
