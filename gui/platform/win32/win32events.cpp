// The Win32 backend's window procedure: system messages become backend events, delivered as the
// X11 backend delivers them (keys at keysym level, characters as Unicode, button 1 = left).
#include "gui/platform/win32/win32backend.h"
#include "gui/platform/win32/uiaprovider.h"

#include <windowsx.h>

#include <cwchar>

namespace gui::win32 {
namespace {

bool KeyDown(int vk) { return GetKeyState(vk) < 0; }

}  // namespace

LRESULT CALLBACK Win32Backend::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
  }
  auto* backend = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!backend) return DefWindowProcW(hwnd, message, wParam, lParam);
  // Nothing may leave a window procedure by exception: the system's frames lie between it and us.
  try {
    return backend->HandleMessage(hwnd, message, wParam, lParam);
  } catch (...) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void Win32Backend::Push(const Event& event) { queue_.push_back(event); }

void Win32Backend::SystemColorsMayHaveChanged() {
  // Every top-level window hears of it, ours each once: one event for each real change.
  if (!ReadSystemColors()) return;
  Event e;
  e.type = EventType::ColorsChanged;
  Push(e);
}

LRESULT Win32Backend::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Both kinds of window: the session's end, and the loops the system runs inside a window
  // procedure while the user moves a window or opens its menu.
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;  // consent at once: nothing of ours needs saving
    case WM_ENDSESSION:
      if (wParam) EndSessionInsideWindowProc();
      return 0;
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
      EnterSystemLoop(hwnd);
      break;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
      LeaveSystemLoop(hwnd);
      break;
    case WM_TIMER:
      SystemLoopTick();
      return 0;
    case WM_SYSCOLORCHANGE:
      SystemColorsMayHaveChanged();
      break;
    case WM_SETTINGCHANGE:
      // High contrast switched on or off, and the newer systems' colour settings, announce
      // themselves here; whether the colours came with them is seen by reading them.
      if (wParam == SPI_SETHIGHCONTRAST ||
          (lParam && std::wcscmp(reinterpret_cast<const wchar_t*>(lParam), L"ImmersiveColorSet") == 0))
        SystemColorsMayHaveChanged();
      // A task bar moved or grown: the windows may fit the monitor at another density.
      if (wParam == SPI_SETWORKAREA) FollowMonitor(monitor_, density_.System().PixelsPerInch());
      break;
    case WM_DISPLAYCHANGE:
      FollowMonitor(monitor_, density_.System().PixelsPerInch());
      break;
    default:
      break;
  }
  if (hwnd == appWindow_) return HandleAppMessage(message, wParam, lParam);

  NativeWindow* w = Find(hwnd);
  if (!w) return DefWindowProcW(hwnd, message, wParam, lParam);
  Event e;
  e.window = NativeHandle(hwnd);
  switch (message) {
    case WM_PAINT:
      Paint(*w);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_GETOBJECT:
      if (uia_) {
        bool handled = false;
        LRESULT result = uia_->Answer(hwnd, wParam, lParam, handled);
        if (handled) return result;
      }
      break;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT && w->cursor == CursorKind::None) {
        ::SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_DPICHANGED:
      DpiChanged(*w, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      // The close box, Alt+F4 and the window menu's Close: a request, which the application decides.
      e.type = EventType::Close;
      Push(e);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        e.type = EventType::Deactivate;
      } else {
        lastActive_ = hwnd;
        e.type = EventType::Activate;
        // Activated on another monitor: the program's density is that monitor's. On the same one
        // a change of its scale comes as WM_DPICHANGED.
        if (HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST); monitor != monitor_)
          FollowMonitor(monitor, 0);
      }
      Push(e);
      break;  // the default gives the keyboard focus to the window
    case WM_KEYDOWN:
      TranslateKeyDown(*w, wParam);
      return 0;
    case WM_SYSKEYDOWN:
      // F10 would open the window menu; Shift+F10 asks for a context menu. Alt+F4 and the
      // other Alt keys stay the system's.
      if (wParam == VK_F10) {
        TranslateKeyDown(*w, wParam);
        return 0;
      }
      break;
    case WM_CHAR:
      TranslateChar(*w, wParam);
      return 0;
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_MBUTTONDOWN: case WM_MBUTTONUP:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_MOUSEMOVE:
    case WM_LBUTTONDBLCLK: case WM_MBUTTONDBLCLK: case WM_RBUTTONDBLCLK:
      TranslateMouse(*w, message, wParam, lParam);
      return 0;
    case WM_MOUSEACTIVATE:
      if (w->frame == FrameKind::Popup) return MA_NOACTIVATE;
      break;
    case WM_CAPTURECHANGED:
      // A menu that lost the pointer to someone else (another program's window, a system loop)
      // can no longer see the press that should close it: it closes now.
      if (w->frame == FrameKind::Popup && HWND(lParam) != hwnd && IsWindowVisible(hwnd)) {
        e.type = EventType::Deactivate;
        Push(e);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Win32Backend::HandleAppMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  Event e;
  switch (message) {
    case kRunMessage:
      UiaAdapter::RunSent(lParam);
      return 0;
    case WM_CLOSE:
      // The task bar's Close; the application window itself never goes before the program does.
      e.type = EventType::TaskbarClose;
      Push(e);
      return 0;
    case WM_SIZE: {
      // Minimised or restored through the task bar (or any other way the shell has): the
      // application minimises or restores as a whole. Our own SetMinimized is no news.
      bool iconic = wParam == SIZE_MINIMIZED;
      if (wParam != SIZE_MINIMIZED && wParam != SIZE_RESTORED) break;
      if (iconic == appIconic_) break;
      appIconic_ = iconic;
      if (changingAppState_) break;
      e.type = iconic ? EventType::Minimize : EventType::Restore;
      Push(e);
      break;
    }
    case WM_ACTIVATE:
      // A click on the task-bar button activates the application window; the user means the
      // program's own window that was active last.
      if (LOWORD(wParam) != WA_INACTIVE && !appIconic_ && lastActive_ && IsWindowVisible(lastActive_) &&
          IsWindowEnabled(lastActive_)) {
        SetActiveWindow(lastActive_);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(appWindow_, message, wParam, lParam);
}

void Win32Backend::TranslateKeyDown(NativeWindow& w, WPARAM vk) {
  Event e;
  e.type = EventType::Key;
  e.window = NativeHandle(w.hwnd);
  e.shift = KeyDown(VK_SHIFT);
  // Ctrl+Alt is AltGr on many keyboards, typing characters rather than shortcuts.
  e.ctrl = KeyDown(VK_CONTROL) && !KeyDown(VK_MENU);
  switch (vk) {
    case VK_RETURN: e.key = KeyCode::Return; break;  // the keypad's Enter too
    case VK_SPACE: e.key = KeyCode::Space; e.ch = U' '; break;
    case VK_ESCAPE: e.key = KeyCode::Escape; break;
    case VK_TAB: e.key = KeyCode::Tab; break;
    case VK_UP: e.key = KeyCode::Up; break;
    case VK_DOWN: e.key = KeyCode::Down; break;
    case VK_LEFT: e.key = KeyCode::Left; break;
    case VK_RIGHT: e.key = KeyCode::Right; break;
    case VK_BACK: e.key = KeyCode::Backspace; break;
    case VK_DELETE: e.key = KeyCode::Delete; break;
    case VK_HOME: e.key = KeyCode::Home; break;
    case VK_END: e.key = KeyCode::End; break;
    case VK_INSERT: e.key = KeyCode::Insert; break;
    case VK_F10: e.key = KeyCode::F10; break;
    case VK_APPS: e.key = KeyCode::Menu; break;
    default:
      // Ctrl with a letter types a control character, which WM_CHAR drops: the shortcut is the
      // letter with Ctrl, as X11 reports it.
      if (e.ctrl && vk >= 'A' && vk <= 'Z') {
        e.key = KeyCode::Char;
        e.ch = char32_t(vk - 'A' + 'a');
        break;
      }
      return;  // text comes as WM_CHAR
  }
  Push(e);
}

void Win32Backend::TranslateChar(NativeWindow& w, WPARAM unit) {
  // UTF-16: a character above the basic plane comes as two messages.
  char32_t c = char32_t(unit & 0xFFFF);
  if (c >= 0xD800 && c < 0xDC00) {
    highSurrogate_ = char16_t(c);
    return;
  }
  if (c >= 0xDC00 && c < 0xE000) {
    if (!highSurrogate_) return;
    c = 0x10000 + ((char32_t(highSurrogate_) - 0xD800) << 10) + (c - 0xDC00);
  }
  highSurrogate_ = 0;
  // Control characters and the space arrive as keys from WM_KEYDOWN already.
  if (c <= 0x20 || (c >= 0x7F && c < 0xA0)) return;
  Event e;
  e.type = EventType::Key;
  e.window = NativeHandle(w.hwnd);
  e.key = KeyCode::Char;
  e.ch = c;
  e.shift = KeyDown(VK_SHIFT);
  e.ctrl = KeyDown(VK_CONTROL) && !KeyDown(VK_MENU);
  Push(e);
}

void Win32Backend::TranslateMouse(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam) {
  Event e;
  e.window = NativeHandle(w.hwnd);
  e.pos = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  e.shift = (wParam & MK_SHIFT) != 0;
  e.ctrl = (wParam & MK_CONTROL) != 0;
  switch (message) {
    case WM_MOUSEMOVE:
      e.type = EventType::MouseMove;
      Push(e);
      return;
    case WM_LBUTTONDBLCLK: case WM_MBUTTONDBLCLK: case WM_RBUTTONDBLCLK:
      e.clicks = 2;
      [[fallthrough]];
    case WM_LBUTTONDOWN: case WM_MBUTTONDOWN: case WM_RBUTTONDOWN:
      e.type = EventType::MouseDown;
      // The release must reach the window that saw the press, wherever the pointer is then, as
      // under X11's implicit grab.
      SetCapture(w.hwnd);
      break;
    default:
      e.type = EventType::MouseUp;
      // A menu keeps the pointer until it closes.
      if (!(wParam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) && w.frame != FrameKind::Popup) ReleaseCapture();
      break;
  }
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: e.button = 1; break;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: e.button = 2; break;
    default: e.button = 3; break;
  }
  Push(e);
}

}  // namespace gui::win32
