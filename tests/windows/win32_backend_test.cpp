// The Win32 backend against the system's own window manager (Wine here), checked with the calls a
// task bar or another program would use on its windows.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "gui/graphics/bitmap.h"
#include "gui/platform/win32/win32backend.h"

namespace {

using gui::Event;
using gui::EventType;
using gui::FrameKind;
using gui::NativeHandle;
using gui::WindowParams;
using Key = gui::KeyCode;

constexpr int kEventTimeoutMs = 5000;

class Win32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    owned_ = gui::CreateWin32Backend();
    backend_ = static_cast<gui::win32::Win32Backend*>(owned_.get());
  }

  NativeHandle Create(FrameKind frame, TPoint pos, TSize client, bool maximized = false, NativeHandle owner = 0) {
    WindowParams p;
    p.frame = frame;
    p.caption = "Vindara 1.0";
    p.outerPos = pos;
    p.client = client;
    p.maximized = maximized;
    p.transientFor = owner;
    NativeHandle h = backend_->CreateWindow(p);
    EXPECT_NE(h, 0u);
    return h;
  }

  // The next event, skipping activation and expose traffic, which the system sends as it likes.
  Event NextInput() {
    Event e;
    int64_t deadline = backend_->Now() + kEventTimeoutMs;
    while (backend_->WaitEvent(e, deadline)) {
      if (e.type != EventType::Activate && e.type != EventType::Deactivate && e.type != EventType::Expose) return e;
    }
    ADD_FAILURE() << "no event within " << kEventTimeoutMs << " ms";
    return Event{};
  }

  // A marker through the same queue: whatever the backend reports before it came first.
  void PostMarker(NativeHandle h) { PostMessageW(HWND(h), WM_CHAR, L'~', 0); }
  bool IsMarker(const Event& e) { return e.type == EventType::Key && e.key == Key::Char && e.ch == U'~'; }

  static void SetShift(bool down) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
  }

  static RECT WindowRect(NativeHandle h) {
    RECT r;
    GetWindowRect(HWND(h), &r);
    return r;
  }

  std::unique_ptr<gui::Backend> owned_;
  gui::win32::Win32Backend* backend_ = nullptr;
};

TEST_F(Win32Test, DialogFrameSitsWithItsOuterCornerWhereAskedAroundTheClientSize) {
  NativeHandle h = Create(FrameKind::Dialog, {192, 114}, {337, 289});
  RECT outer = WindowRect(h), client;
  GetClientRect(HWND(h), &client);
  EXPECT_EQ(outer.left, 192);
  EXPECT_EQ(outer.top, 114);
  EXPECT_EQ(client.right, 337);
  EXPECT_EQ(client.bottom, 289);
  // Insets are what lies between: notice boxes are centred with them.
  POINT origin{0, 0};
  ClientToScreen(HWND(h), &origin);
  gui::FrameInsets in = backend_->Insets(FrameKind::Dialog);
  EXPECT_EQ(in.left, origin.x - outer.left);
  EXPECT_EQ(in.top, origin.y - outer.top);
  EXPECT_EQ(in.right, outer.right - origin.x - 337);
  EXPECT_EQ(in.bottom, outer.bottom - origin.y - 289);
  EXPECT_GT(in.top, in.left) << "a caption above the client area";

  LONG style = GetWindowLongW(HWND(h), GWL_STYLE), ex = GetWindowLongW(HWND(h), GWL_EXSTYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU) << "close box";
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
  EXPECT_TRUE(ex & WS_EX_DLGMODALFRAME) << "no icon in the caption";
  EXPECT_EQ(SendMessageW(HWND(h), WM_GETICON, ICON_SMALL, 0), 0) << "nor one to show there";
  EXPECT_EQ(GetClassLongPtrW(HWND(h), GCLP_HICONSM), 0u);
  EXPECT_FALSE(ex & WS_EX_APPWINDOW);
  EXPECT_EQ(GetWindow(HWND(h), GW_OWNER), backend_->AppWindow()) << "no task-bar button of its own";

  HMENU menu = GetSystemMenu(HWND(h), FALSE);
  ASSERT_NE(menu, nullptr);
  for (UINT gone : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE})
    EXPECT_EQ(GetMenuState(menu, gone, MF_BYCOMMAND), UINT(-1)) << "command " << gone;
  for (UINT kept : {SC_MOVE, SC_CLOSE}) EXPECT_NE(GetMenuState(menu, kept, MF_BYCOMMAND), UINT(-1)) << kept;
}

TEST_F(Win32Test, MaximisedBorderlessWindowCoversTheScreenAndNoticeBelongsToItsWindow) {
  NativeHandle form = Create(FrameKind::Borderless, {170, 70}, {862, 606}, true);
  RECT r = WindowRect(form);
  TSize screen = backend_->ScreenSize();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, screen.cx);
  EXPECT_EQ(r.bottom, screen.cy);
  EXPECT_EQ(GetWindowLongW(HWND(form), GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
  gui::FrameInsets none = backend_->Insets(FrameKind::Borderless);
  EXPECT_EQ(none.left + none.top + none.right + none.bottom, 0);

  NativeHandle notice = Create(FrameKind::Notice, {100, 100}, {200, 80}, false, form);
  EXPECT_EQ(GetWindow(HWND(notice), GW_OWNER), HWND(form));
  EXPECT_TRUE(GetWindowLongW(HWND(notice), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
}

TEST_F(Win32Test, TaskbarButtonIsShownWhileAnyWindowIsAndCarriesTheTitleAndIcon) {
  backend_->SetAppTitle("Vindara");
  // This test program has no MAINICON resource: the icon is made from the pixels it is given.
  std::vector<uint32_t> icon(32 * 32, 0xFF008080);
  backend_->SetAppIcon(icon.data(), 32, 32);
  HWND app = backend_->AppWindow();
  wchar_t title[32] = {};
  GetWindowTextW(app, title, 32);
  EXPECT_STREQ(title, L"Vindara");
  EXPECT_EQ(GetWindow(app, GW_OWNER), nullptr);
  EXPECT_FALSE(GetWindowLongW(app, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(IsWindowVisible(app)) << "no button before a window shows";
  EXPECT_NE(SendMessageW(app, WM_GETICON, ICON_BIG, 0), 0);

  NativeHandle a = Create(FrameKind::Dialog, {10, 10}, {100, 50});
  NativeHandle b = Create(FrameKind::Dialog, {200, 10}, {100, 50});
  backend_->ShowWindow(a);
  EXPECT_TRUE(IsWindowVisible(app));
  backend_->ShowWindow(b);
  backend_->HideWindow(a);
  EXPECT_TRUE(IsWindowVisible(app)) << "b is still shown";
  backend_->HideWindow(b);
  EXPECT_FALSE(IsWindowVisible(app));
  EXPECT_FALSE(IsWindowVisible(HWND(a)));
}

TEST_F(Win32Test, KeysArriveAsTheX11BackendDeliversThem) {
  NativeHandle h = Create(FrameKind::Dialog, {10, 10}, {100, 50});
  struct Case {
    UINT message;
    WPARAM code;
    bool shift;
    Key key;
    char32_t ch;
  };
  const Case cases[] = {
      {WM_KEYDOWN, VK_RETURN, false, Key::Return, 0},
      {WM_KEYDOWN, VK_SPACE, false, Key::Space, U' '},
      {WM_KEYDOWN, VK_ESCAPE, false, Key::Escape, 0},
      {WM_KEYDOWN, VK_TAB, false, Key::Tab, 0},
      {WM_KEYDOWN, VK_TAB, true, Key::Tab, 0},
      {WM_KEYDOWN, VK_UP, false, Key::Up, 0},
      {WM_KEYDOWN, VK_DOWN, false, Key::Down, 0},
      {WM_KEYDOWN, VK_LEFT, false, Key::Left, 0},
      {WM_KEYDOWN, VK_RIGHT, false, Key::Right, 0},
      {WM_KEYDOWN, VK_BACK, false, Key::Backspace, 0},
      {WM_KEYDOWN, VK_INSERT, false, Key::Insert, 0},
      {WM_KEYDOWN, VK_APPS, false, Key::Menu, 0},
      {WM_SYSKEYDOWN, VK_F10, true, Key::F10, 0},  // F10 is a system key: it would open the window menu
      {WM_CHAR, L'a', false, Key::Char, U'a'},
      {WM_CHAR, 0x00E5, false, Key::Char, U'\u00E5'},  // å
      {WM_CHAR, 0x20AC, false, Key::Char, U'\u20AC'},  // €
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.message << " code " << c.code << " shift " << c.shift);
    SetShift(c.shift);
    PostMessageW(HWND(h), c.message, c.code, 0);
    Event e = NextInput();
    EXPECT_EQ(e.type, EventType::Key);
    EXPECT_EQ(e.window, h);
    EXPECT_EQ(e.key, c.key);
    EXPECT_EQ(e.ch, c.ch);
    EXPECT_EQ(e.shift, c.shift);
  }
  SetShift(false);

  // The characters Return, Tab, Escape, Backspace and Space also produce come as keys already;
  // a letter from beyond the basic plane comes in two halves and is delivered whole.
  for (WPARAM unit : {WPARAM('\r'), WPARAM('\t'), WPARAM(0x1B), WPARAM(0x08), WPARAM(' '), WPARAM(0x7F)})
    PostMessageW(HWND(h), WM_CHAR, unit, 0);
  PostMessageW(HWND(h), WM_CHAR, 0xD83D, 0);
  PostMessageW(HWND(h), WM_CHAR, 0xDE00, 0);
  Event e = NextInput();
  EXPECT_EQ(e.key, Key::Char);
  EXPECT_EQ(e.ch, U'\U0001F600');
  // A key without a meaning of its own for us (F5) gives nothing.
  PostMessageW(HWND(h), WM_KEYDOWN, VK_F5, 0);
  PostMarker(h);
  EXPECT_TRUE(IsMarker(NextInput()));

  // Ctrl with a letter is a shortcut: the letter with ctrl set, as X11 reports it; the control
  // character WM_CHAR brings with it is dropped.
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  PostMessageW(HWND(h), WM_KEYDOWN, 'C', 0);
  PostMessageW(HWND(h), WM_CHAR, 0x03, 0);
  PostMarker(h);
  keys[VK_CONTROL] = 0;
  e = NextInput();
  SetKeyboardState(keys);
  EXPECT_EQ(e.key, Key::Char);
  EXPECT_EQ(e.ch, U'c');
  EXPECT_TRUE(e.ctrl);
  EXPECT_TRUE(IsMarker(NextInput()));
}

TEST_F(Win32Test, CopiedTextIsOnTheClipboardAsUnicodeTextWithWindowsLineEnds) {
  backend_->SetClipboardText(gui::ClipboardKind::Copy, "Vindara 1.0 bygger p\xC3\xA5 en\nrevolutionerande teknik");
  // The selection has no place on Windows: it leaves the clipboard alone.
  backend_->SetClipboardText(gui::ClipboardKind::Selection, "en");
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  std::wstring text;
  if (data) {
    if (auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  EXPECT_EQ(text, L"Vindara 1.0 bygger p\u00E5 en\r\nrevolutionerande teknik");
}

TEST_F(Win32Test, APopupTakesNoActivationAndHoldsThePointer) {
  NativeHandle owner = Create(FrameKind::Dialog, {10, 10}, {300, 200});
  backend_->ShowWindow(owner);
  NativeHandle menu = Create(FrameKind::Popup, {100, 120}, {120, 150}, false, owner);
  EXPECT_EQ(backend_->Insets(FrameKind::Popup).top, 0);
  backend_->ShowWindow(menu);
  EXPECT_TRUE(IsWindowVisible(HWND(menu)));
  RECT r = WindowRect(menu);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 120);
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(r.bottom - r.top, 150);
  LONG_PTR ex = GetWindowLongPtrW(HWND(menu), GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW) << "no task-bar button of its own";
  EXPECT_EQ(GetWindow(HWND(menu), GW_OWNER), HWND(owner)) << "it stays above the window it belongs to";
  EXPECT_NE(GetActiveWindow(), HWND(menu));
  EXPECT_EQ(GetCapture(), HWND(menu));
  EXPECT_EQ(backend_->ClientToScreen(menu, {5, 6}), (TPoint{105, 126}));
  // A press outside it comes to it, in its own coordinates, and a release keeps the pointer there.
  PostMessageW(HWND(menu), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-40, -50));
  PostMessageW(HWND(menu), WM_LBUTTONUP, 0, MAKELPARAM(-40, -50));
  Event e = NextInput();
  EXPECT_EQ(e.type, EventType::MouseDown);
  EXPECT_EQ(e.window, menu);
  EXPECT_EQ(e.pos, (TPoint{-40, -50}));
  EXPECT_EQ(NextInput().type, EventType::MouseUp);
  EXPECT_EQ(GetCapture(), HWND(menu));
  backend_->HideWindow(menu);
  EXPECT_FALSE(IsWindowVisible(HWND(menu)));
  EXPECT_NE(GetCapture(), HWND(menu));
}

TEST_F(Win32Test, MouseButtonsAndMovesInClientCoordinates) {
  NativeHandle h = Create(FrameKind::Dialog, {10, 10}, {100, 50});
  struct Case {
    UINT message;
    EventType type;
    int button;
  };
  const Case cases[] = {
      {WM_LBUTTONDOWN, EventType::MouseDown, 1}, {WM_LBUTTONUP, EventType::MouseUp, 1},
      {WM_MBUTTONDOWN, EventType::MouseDown, 2}, {WM_RBUTTONUP, EventType::MouseUp, 3},
      {WM_MOUSEMOVE, EventType::MouseMove, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.message);
    PostMessageW(HWND(h), c.message, MK_SHIFT, MAKELPARAM(17, 33));
    Event e = NextInput();
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.window, h);
    EXPECT_EQ(e.pos, (TPoint{17, 33}));
    EXPECT_EQ(e.button, c.button);
    EXPECT_TRUE(e.shift);
  }
  // The second press of a double click, of either button.
  for (auto [message, button] : {std::pair{WM_LBUTTONDBLCLK, 1}, std::pair{WM_RBUTTONDBLCLK, 3}}) {
    PostMessageW(HWND(h), message, 0, MAKELPARAM(17, 33));
    Event e = NextInput();
    EXPECT_EQ(e.type, EventType::MouseDown);
    EXPECT_EQ(e.button, button);
    EXPECT_EQ(e.clicks, 2);
  }
  // Positions left of or above the client area are negative, not 65000-something.
  PostMessageW(HWND(h), WM_MOUSEMOVE, 0, MAKELPARAM(-5, -7));
  EXPECT_EQ(NextInput().pos, (TPoint{-5, -7}));
}

TEST_F(Win32Test, CloseRequestsAndTheTaskbarCommands) {
  NativeHandle h = Create(FrameKind::Dialog, {10, 10}, {100, 50});
  backend_->ShowWindow(h);
  HWND app = backend_->AppWindow();

  PostMessageW(HWND(h), WM_CLOSE, 0, 0);
  Event e = NextInput();
  EXPECT_EQ(e.type, EventType::Close);
  EXPECT_EQ(e.window, h);
  EXPECT_TRUE(IsWindow(HWND(h))) << "a request only: the application decides";

  PostMessageW(app, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(NextInput().type, EventType::TaskbarClose);
  EXPECT_TRUE(IsWindow(app));

  PostMessageW(app, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(NextInput().type, EventType::Minimize);
  EXPECT_TRUE(IsIconic(app));
  // The application then minimises its windows; that is no news coming back to it.
  backend_->SetMinimized(h, true);
  EXPECT_FALSE(IsWindowVisible(HWND(h)));
  PostMarker(h);
  EXPECT_TRUE(IsMarker(NextInput()));

  PostMessageW(app, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(NextInput().type, EventType::Restore);
  backend_->SetMinimized(h, false);
  EXPECT_TRUE(IsWindowVisible(HWND(h)));
  EXPECT_FALSE(IsIconic(app));
  PostMarker(h);
  EXPECT_TRUE(IsMarker(NextInput()));

  // Minimised by the application itself, and a window shown meanwhile waits for the restore.
  NativeHandle later = Create(FrameKind::Dialog, {300, 10}, {100, 50});
  backend_->SetMinimized(h, true);
  EXPECT_TRUE(IsIconic(app));
  backend_->ShowWindow(later);
  backend_->SetMinimized(later, true);
  EXPECT_FALSE(IsWindowVisible(HWND(later)));
  backend_->SetMinimized(h, false);
  backend_->SetMinimized(later, false);
  EXPECT_TRUE(IsWindowVisible(HWND(later)));
  PostMarker(h);
  EXPECT_TRUE(IsMarker(NextInput())) << "our own minimise and restore are no events";
}

TEST_F(Win32Test, WaitEndsAtTheDeadlineOrWithTheFirstEvent) {
  NativeHandle h = Create(FrameKind::Dialog, {10, 10}, {100, 50});
  Event e;
  int64_t deadline = backend_->Now() + 30;
  EXPECT_FALSE(backend_->WaitEvent(e, deadline));
  EXPECT_GE(backend_->Now(), deadline) << "never before the deadline";
  // A deadline in the past: no wait at all, but queued events still come first.
  PostMarker(h);
  EXPECT_TRUE(backend_->WaitEvent(e, 0));
  EXPECT_TRUE(IsMarker(e));
  EXPECT_FALSE(backend_->WaitEvent(e, 0));
}

// While the system runs a loop of its own (the user moves a window with the keyboard or mouse), the
// application's deadlines still come: its timers run on during the move.
TEST_F(Win32Test, DeadlinesComeWhileTheSystemMovesAWindow) {
  NativeHandle h = Create(FrameKind::Dialog, {100, 100}, {100, 50});
  backend_->ShowWindow(h);
  PostMessageW(HWND(h), WM_SYSCOMMAND, SC_MOVE, 0);
  auto moving = [] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & GUI_INMOVESIZE);
  };
  // Should the deadline not come, the move ends after a while and the checks below say so.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread rescue([&] {
    if (WaitForSingleObject(done, 10000) == WAIT_TIMEOUT) PostMessageW(HWND(h), WM_KEYDOWN, VK_ESCAPE, 0);
  });
  Event e;
  for (int i = 0; i < 3; ++i) {
    int64_t deadline = backend_->Now() + 50;
    while (backend_->WaitEvent(e, deadline)) {
    }
    EXPECT_GE(backend_->Now(), deadline);
    EXPECT_TRUE(moving()) << "the deadline came inside the move, pass " << i;
  }
  SetEvent(done);
  rescue.join();
  CloseHandle(done);
  // Escape ends the move; the system's loop returns and the pump goes on as before.
  PostMessageW(HWND(h), WM_KEYDOWN, VK_ESCAPE, 0);
  PostMarker(h);
  Event next = NextInput();
  EXPECT_FALSE(moving());
  EXPECT_TRUE(IsMarker(next));
}

TEST_F(Win32Test, PaintPutsBackTheLastPresentedPixelsWithoutAskingTheApplication) {
  NativeHandle h = Create(FrameKind::Dialog, {50, 50}, {64, 48});
  backend_->ShowWindow(h);
  TBitmap backing(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) backing.Row32(y)[x] = uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | 0x40;
  backend_->Present(h, backing, {0, 0, 64, 48});

  auto readBack = [&] {
    HDC window = GetDC(HWND(h));
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 48; y += 7)
      for (int x = 0; x < 64; x += 9) {
        COLORREF c = GetPixel(window, x, y);
        pixels.push_back(uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c));
      }
    ReleaseDC(HWND(h), window);
    return pixels;
  };
  std::vector<uint32_t> wanted;
  for (int y = 0; y < 48; y += 7)
    for (int x = 0; x < 64; x += 9) wanted.push_back(backing.Row32(y)[x]);
  EXPECT_EQ(readBack(), wanted);

  // Something else scribbles over the window; the system asks for a paint.
  HDC window = GetDC(HWND(h));
  RECT all{0, 0, 64, 48};
  FillRect(window, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(HWND(h), window);
  InvalidateRect(HWND(h), nullptr, FALSE);
  UpdateWindow(HWND(h));
  EXPECT_EQ(readBack(), wanted);
  PostMarker(h);
  EXPECT_TRUE(IsMarker(NextInput())) << "no expose for the application";
}

TEST_F(Win32Test, BlankCursorOverTheClientAreaOnly) {
  NativeHandle h = Create(FrameKind::Dialog, {10, 10}, {100, 50});
  backend_->ShowWindow(h);
  HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  backend_->SetCursor(h, gui::CursorKind::None);
  ::SetCursor(arrow);
  EXPECT_TRUE(SendMessageW(HWND(h), WM_SETCURSOR, WPARAM(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(GetCursor(), nullptr);
  // Over the caption the frame's own cursor applies.
  SendMessageW(HWND(h), WM_SETCURSOR, WPARAM(h), MAKELPARAM(HTCAPTION, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), arrow);
  backend_->SetCursor(h, gui::CursorKind::Default);
  SendMessageW(HWND(h), WM_SETCURSOR, WPARAM(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), arrow);
}

// The user's colours come from the system, and a change of them is announced once however many of
// our windows hear of it, and only when the colours really changed.
TEST_F(Win32Test, SystemColoursAreTheUsersAndAChangeIsAnnouncedOnce) {
  TColorScheme start{};
  ASSERT_TRUE(backend_->SystemColors(start));
  for (int i = 0; i < kSystemColorCount; ++i) EXPECT_EQ(unsigned(start[size_t(i)]), GetSysColor(i)) << "colour " << i;

  NativeHandle a = Create(FrameKind::Dialog, {10, 10}, {100, 50});
  NativeHandle b = Create(FrameKind::Dialog, {200, 10}, {100, 50});
  backend_->ShowWindow(a);
  backend_->ShowWindow(b);
  // The announcements that came before the marker posted after `step`.
  auto changesAfter = [&](const std::function<void()>& step) {
    step();
    PostMarker(a);
    int changes = 0;
    Event e;
    int64_t deadline = backend_->Now() + kEventTimeoutMs;
    while (backend_->WaitEvent(e, deadline) && !IsMarker(e)) changes += e.type == EventType::ColorsChanged;
    return changes;
  };

  const int elements[] = {COLOR_BTNFACE, COLOR_WINDOWTEXT, COLOR_INFOBK};
  const COLORREF chosen[] = {RGB(1, 2, 3), RGB(250, 251, 252), RGB(9, 8, 7)};
  struct Case {
    const char* what;
    std::function<void()> step;
    int announced;
  } cases[] = {
      // The system sends WM_SYSCOLORCHANGE to every top-level window: ours are three.
      {"colours changed", [&] { SetSysColors(3, elements, chosen); }, 1},
      {"the same message again, nothing changed", [&] { SendMessageW(HWND(b), WM_SYSCOLORCHANGE, 0, 0); }, 0},
      {"high contrast announced, colours as they were",
       [&] { SendMessageW(HWND(a), WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0); }, 0},
      {"another setting", [&] { SendMessageW(HWND(a), WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, 0); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(changesAfter(c.step), c.announced) << c.what;

  TColorScheme now{};
  ASSERT_TRUE(backend_->SystemColors(now));
  EXPECT_EQ(now[COLOR_BTNFACE], TColor(0x030201));
  EXPECT_EQ(now[COLOR_WINDOWTEXT], TColor(0xFCFBFA));
  EXPECT_EQ(now[COLOR_INFOBK], TColor(0x070809));
  for (int i = 0; i < kSystemColorCount; ++i)
    if (i != COLOR_BTNFACE && i != COLOR_WINDOWTEXT && i != COLOR_INFOBK) EXPECT_EQ(now[size_t(i)], start[size_t(i)]);

  // And back: announced again.
  const COLORREF before[] = {COLORREF(start[COLOR_BTNFACE]), COLORREF(start[COLOR_WINDOWTEXT]),
                             COLORREF(start[COLOR_INFOBK])};
  EXPECT_EQ(changesAfter([&] { SetSysColors(3, elements, before); }), 1);
  ASSERT_TRUE(backend_->SystemColors(now));
  EXPECT_EQ(now, start);
}

TEST_F(Win32Test, DisabledWindowStaysShown) {
  NativeHandle h = Create(FrameKind::Dialog, {10, 10}, {100, 50});
  backend_->ShowWindow(h);
  backend_->SetWindowEnabled(h, false);
  EXPECT_FALSE(IsWindowEnabled(HWND(h)));
  EXPECT_TRUE(IsWindowVisible(HWND(h)));
  backend_->SetWindowEnabled(h, true);
  EXPECT_TRUE(IsWindowEnabled(HWND(h)));
}

// The session ends: the application gets EndSession while the system's WM_ENDSESSION is still
// under way, so it can finish before the process may be ended.
TEST_F(Win32Test, EndSessionReachesTheApplicationBeforeTheWindowProcedureReturns) {
  NativeHandle h = Create(FrameKind::Dialog, {10, 10}, {100, 50});
  backend_->ShowWindow(h);
  std::atomic<int> stage{0};
  std::atomic<LRESULT> consent{0};
  std::thread session([&] {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND(h), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 5000, &result);
    consent = LRESULT(result);
    stage = 1;
    SendMessageTimeoutW(HWND(h), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 1000, &result);
    stage = 2;
  });
  Event e = NextInput();
  EXPECT_EQ(e.type, EventType::EndSession);
  EXPECT_EQ(consent.load(), TRUE);
  EXPECT_EQ(stage.load(), 1) << "WM_ENDSESSION must not have returned yet";
  // Asked again, it says the same at once.
  EXPECT_TRUE(backend_->WaitEvent(e, -1));
  EXPECT_EQ(e.type, EventType::EndSession);
  session.join();  // the sender gives up after its timeout; a real session would end the process
}

}  // namespace
