// Runs the real vindara.exe and watches it as another Windows program on the same desktop would:
// finds its windows by process, reads their frames and the screen's pixels, types at it through
// the system's input queue, ends the session, and checks the exit code. Under Wine here, a
// Windows program all the same.
//   vindara-wine-check CASE PROGRAM.exe SHOT_DIR
// CASE: sequence | close-intro | close-steps | close-capture | logoff-intro | logoff-steps | taskbar |
//       start-minimized | dpi120 | dpi192 | syscolors | automation
// Times are waited for with polling and generous limits; the lower limits only catch a stage
// that comes far too early.
#include <windows.h>
#include <oleauto.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/revealed_frame.h"
#include "tests/windows/reference.h"

namespace {

constexpr int kStartTimeoutMs = 60000;
constexpr int kStageTimeoutMs = 20000;
constexpr int kExitTimeoutMs = 15000;

std::string g_case, g_shotDir;
PROCESS_INFORMATION g_program{};
// The system colours the program finds when it starts, which its windows are drawn in.
TColorScheme g_colors{};

int64_t NowMs() { return int64_t(GetTickCount64()); }

// Unix paths from the build are Wine's drive Z:.
std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(size_t(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
  return w;
}

std::string Narrow(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  return s;
}

// ---- the screen

Pixels CaptureScreen() {
  int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  Pixels shot;
  shot.width = w;
  shot.height = h;
  shot.rgb.resize(size_t(w) * size_t(h));
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY | CAPTUREBLT);
  GdiFlush();
  for (size_t i = 0; i < shot.rgb.size(); ++i) shot.rgb[i] = static_cast<uint32_t*>(bits)[i] & 0xFFFFFF;
  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return shot;
}

void SavePicture(const Pixels& picture, const std::string& name) {
  std::error_code ignored;
  std::filesystem::create_directories(WindowsPath(g_shotDir), ignored);
  std::string path = WindowsPath(g_shotDir + "/" + name + ".png");
  if (!SavePixelsAsPng(picture, path.c_str())) std::fprintf(stderr, "wine-check: cannot write %s\n", path.c_str());
}

void SaveShot(const std::string& name) { SavePicture(CaptureScreen(), name); }

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "wine-check %s: %s\n", g_case.c_str(), message.c_str());
  SaveShot("failure");
  if (g_program.hProcess) TerminateProcess(g_program.hProcess, 99);
  std::exit(1);
}

void Expect(bool condition, const std::string& message) {
  if (!condition) Fail(message);
}

// ---- the program and its windows

bool ProgramEnded() { return WaitForSingleObject(g_program.hProcess, 0) == WAIT_OBJECT_0; }

DWORD ExitCode() {
  DWORD code = 0;
  GetExitCodeProcess(g_program.hProcess, &code);
  return code;
}

// `detail` says what was seen instead, when the wait fails.
void WaitUntil(const std::function<bool()>& condition, int timeoutMs, const std::string& what,
               const std::function<std::string()>& detail = nullptr) {
  int64_t end = NowMs() + timeoutMs;
  while (!condition()) {
    if (ProgramEnded()) Fail("the program ended (exit code " + std::to_string(ExitCode()) + ") while waiting for " + what);
    if (NowMs() > end)
      Fail("no " + what + " within " + std::to_string(timeoutMs) + " ms" + (detail ? ": " + detail() : ""));
    Sleep(20);
  }
}

std::vector<HWND> ProgramWindows() {
  struct Search {
    DWORD pid;
    std::vector<HWND> found;
  } search{g_program.dwProcessId, {}};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid == s->pid) s->found.push_back(hwnd);
        return TRUE;
      },
      LPARAM(&search));
  return search.found;
}

std::wstring Title(HWND hwnd) {
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

RECT Rect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

// A shown window of the program with that title and a size (the application window has none).
HWND Shown(const std::wstring& title) {
  for (HWND hwnd : ProgramWindows()) {
    RECT r = Rect(hwnd);
    if (IsWindowVisible(hwnd) && !IsIconic(hwnd) && r.right > r.left && Title(hwnd) == title) return hwnd;
  }
  return nullptr;
}

HWND WaitShown(const std::wstring& title, int timeoutMs) {
  HWND found = nullptr;
  WaitUntil([&] { return (found = Shown(title)) != nullptr; }, timeoutMs, "window \"" + Narrow(title) + "\"");
  return found;
}

void WaitHidden(HWND hwnd, const std::string& what) {
  WaitUntil([&] { return !IsWindowVisible(hwnd); }, kStageTimeoutMs, what + " to go");
}

bool CoversScreen(HWND hwnd) {
  RECT r = Rect(hwnd);
  return r.left == 0 && r.top == 0 && r.right == GetSystemMetrics(SM_CXSCREEN) &&
         r.bottom == GetSystemMetrics(SM_CYSCREEN);
}

// ---- input, through the system's queue to whatever window has the focus

void Keys(std::initializer_list<std::pair<WORD, bool>> strokes) {
  std::vector<INPUT> inputs;
  for (auto [vk, down] : strokes) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    inputs.push_back(in);
  }
  SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

// A key for `target`, once the system has made it the foreground window.
void Press(HWND target, WORD vk, const std::string& why) {
  WaitUntil([&] { return GetForegroundWindow() == target; }, kStageTimeoutMs,
            "\"" + Narrow(Title(target)) + "\" in the foreground for " + why);
  Keys({{vk, true}, {vk, false}});
}

void AltF4(HWND target) {
  WaitUntil([&] { return GetForegroundWindow() == target; }, kStageTimeoutMs, "foreground window for Alt+F4");
  Keys({{VK_MENU, true}, {VK_F4, true}, {VK_F4, false}, {VK_MENU, false}});
}

void EndSession() {
  // Wine's own way to end the session: WM_QUERYENDSESSION and WM_ENDSESSION to every window.
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  wchar_t command[] = L"wineboot.exe --end-session";
  Expect(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi),
         "cannot start wineboot");
  WaitForSingleObject(pi.hProcess, kExitTimeoutMs);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

void ExpectExitZero(const std::string& after) {
  if (WaitForSingleObject(g_program.hProcess, kExitTimeoutMs) != WAIT_OBJECT_0)
    Fail("the program still runs " + std::to_string(kExitTimeoutMs) + " ms after " + after);
  Expect(ExitCode() == 0, "exit code " + std::to_string(ExitCode()) + " after " + after);
  std::printf("wine-check %s: exit code 0 after %s\n", g_case.c_str(), after.c_str());
}

// Whether the program has loaded a DLL of that name (lower case).
bool ProgramLoaded(const std::wstring& dll) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, g_program.dwProcessId);
  Expect(snapshot != INVALID_HANDLE_VALUE, "cannot list the program's modules");
  MODULEENTRY32W module{};
  module.dwSize = sizeof module;
  bool found = false, any = false;
  for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module)) {
    any = true;
    std::wstring name = module.szModule;
    for (wchar_t& c : name) c = wchar_t(std::towlower(c));
    if (name == dll) found = true;
  }
  CloseHandle(snapshot);
  Expect(any, "the program's module list is empty");
  return found;
}

// ---- what the windows must look like

void CheckIntro(HWND intro, int dpi) {
  RECT outer = Rect(intro), client{};
  GetClientRect(intro, &client);
  Pixels expected =
      IntroOnHeadlessScreen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), dpi, g_colors);
  std::printf("wine-check %s: intro frame at (%ld,%ld), client %ldx%ld, %d ppi\n", g_case.c_str(), outer.left,
              outer.top, client.right, client.bottom, dpi);
  Expect(outer.left == 192 && outer.top == 114, "the intro window's outer corner is not at (192,114)");
  Expect(client.right == expected.width && client.bottom == expected.height,
         "the intro window's client area is " + std::to_string(client.right) + "x" + std::to_string(client.bottom) +
             ", wanted " + std::to_string(expected.width) + "x" + std::to_string(expected.height));

  LONG style = GetWindowLongW(intro, GWL_STYLE);
  Expect((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU), "no caption with a close box");
  Expect(!(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)), "minimise, maximise or sizing on a dialog frame");
  // One task-bar button: the intro window is owned by a window titled "Vindara" that nobody owns.
  HWND owner = GetWindow(intro, GW_OWNER);
  Expect(owner && Title(owner) == L"Vindara" && !GetWindow(owner, GW_OWNER) && IsWindowVisible(owner),
         "the intro window is not owned by the shown application window \"Vindara\"");
  Expect(!(GetWindowLongW(intro, GWL_EXSTYLE) & WS_EX_APPWINDOW), "the intro window asks for a button of its own");

  // The same pixels as the headless screen: the 17 lines, the button, every pixel of the client
  // area, once the program has painted.
  POINT origin{0, 0};
  ClientToScreen(intro, &origin);
  int mismatches = 0;
  WaitUntil(
      [&] {
        Pixels screen = CaptureScreen();
        mismatches = 0;
        for (int y = 0; y < expected.height; ++y)
          for (int x = 0; x < expected.width; ++x)
            if (screen.At(origin.x + x, origin.y + y) != expected.At(x, y)) ++mismatches;
        return mismatches == 0;
      },
      kStageTimeoutMs, "intro window drawn as on the headless screen", [&] {
        SavePicture(expected, "expected-intro-client");
        return std::to_string(mismatches) + " pixels differ from expected-intro-client.png";
      });
}

// ---- UI Automation, through the client calls Wine has

// The flat client interface of uiautomationcore.dll, loaded by hand: mingw-w64 declares none of it.
class UiaClient {
 public:
  using Node = void*;
  UiaClient() {
    HMODULE lib = LoadLibraryW(L"uiautomationcore.dll");
    Expect(lib != nullptr, "no uiautomationcore.dll");
    Load(lib, fromHandle_, "UiaNodeFromHandle");
    Load(lib, property_, "UiaGetPropertyValue");
    Load(lib, navigate_, "UiaNavigate");
    Load(lib, fromVariant_, "UiaHUiaNodeFromVariant");
    Load(lib, release_, "UiaNodeRelease");
  }
  Node FromHandle(HWND hwnd) {
    Node node = nullptr;
    HRESULT hr = fromHandle_(hwnd, &node);
    Expect(SUCCEEDED(hr) && node, "UiaNodeFromHandle failed: " + std::to_string(long(hr)));
    return node;
  }
  // The node in that direction (3 first child, 1 next sibling); null when there is none.
  Node Navigate(Node from, int direction) {
    Condition always{0};  // ConditionType_True
    CacheRequest request{&always, 1, nullptr, 0, nullptr, 0, 1};  // TreeScope_Element, full elements
    SAFEARRAY* data = nullptr;
    BSTR structure = nullptr;
    HRESULT hr = navigate_(from, direction, &always, &request, &data, &structure);
    Expect(SUCCEEDED(hr), "UiaNavigate failed: " + std::to_string(long(hr)));
    if (structure) SysFreeString(structure);
    if (!data) return nullptr;
    LONG at[2] = {0, 0};
    VARIANT v;
    VariantInit(&v);
    Node node = nullptr;
    if (SUCCEEDED(SafeArrayGetElement(data, at, &v))) fromVariant_(&v, &node);
    VariantClear(&v);
    SafeArrayDestroy(data);
    return node;
  }
  // Whether Wine's client knows the property at all (Wine 8 lacks some of the platform's).
  bool Knows(Node node, int id) {
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = property_(node, id, &v);
    VariantClear(&v);
    return hr != E_NOTIMPL;
  }
  VARIANT Property(Node node, int id) {
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = property_(node, id, &v);
    Expect(SUCCEEDED(hr), "UiaGetPropertyValue " + std::to_string(id) + " failed: " + std::to_string(long(hr)));
    return v;
  }
  std::string Text(Node node, int id) {
    VARIANT v = Property(node, id);
    std::string out = v.vt == VT_BSTR && v.bstrVal ? Narrow(v.bstrVal) : "(none)";
    VariantClear(&v);
    return out;
  }
  long Number(Node node, int id) {
    VARIANT v = Property(node, id);
    return v.vt == VT_I4 ? v.lVal : -1;
  }
  // 1 true, 0 false, -1 not given.
  int Flag(Node node, int id) {
    VARIANT v = Property(node, id);
    return v.vt == VT_BOOL ? (v.boolVal ? 1 : 0) : -1;
  }
  void Release(Node node) {
    if (node) release_(node);
  }

 private:
  struct Condition {
    int type;
  };
  struct CacheRequest {
    Condition* view;
    int scope;
    int* properties;
    int propertyCount;
    int* patterns;
    int patternCount;
    int mode;
  };
  template <class F>
  static void Load(HMODULE lib, F& fn, const char* name) {
    fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
    Expect(fn != nullptr, std::string("uiautomationcore.dll has no ") + name);
  }
  HRESULT(WINAPI* fromHandle_)(HWND, Node*) = nullptr;
  HRESULT(WINAPI* property_)(Node, int, VARIANT*) = nullptr;
  HRESULT(WINAPI* navigate_)(Node, int, Condition*, CacheRequest*, SAFEARRAY**, BSTR*) = nullptr;
  HRESULT(WINAPI* fromVariant_)(VARIANT*, Node*) = nullptr;
  BOOL(WINAPI* release_)(Node) = nullptr;
};

// Property and control type numbers of the platform.
constexpr int kControlType = 30003, kName = 30005, kHasFocus = 30008, kFocusable = 30009, kEnabled = 30010,
              kAutomationId = 30011, kHelpText = 30013, kInvokable = 30031, kValueAvailable = 30043,
              kValue = 30045, kReadOnly = 30046;
constexpr long kButtonType = 50000, kEditType = 50004, kWindowType = 50032;

// ---- the system colours

TColorScheme SessionColors() {
  TColorScheme scheme{};
  for (int i = 0; i < kSystemColorCount; ++i) scheme[size_t(i)] = TColor(GetSysColor(i) & 0xFFFFFF);
  return scheme;
}

// A user's high-contrast scheme, every colour its own, as 0x00BBGGRR.
TColorScheme HighContrastColors() {
  return {0x404040, 0x000000, 0x800080, 0x008000, 0x000000, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x00FFFF,
          0xFFFFFF, 0x00FFFF, 0x008000, 0x000000, 0xFF8000, 0x000000, 0x600000, 0x800080, 0x40C040,
          0x00FF00, 0x000000, 0xFFFFFF, 0x0000FF, 0xFFFF00, 0xFFFFFF, 0x000000};
}

// Where Windows keeps the user's colours, read when the session starts: here, by every program
// Wine starts after the change.
void StoreColorsInRegistry(const TColorScheme& scheme) {
  static const wchar_t* const kNames[kSystemColorCount] = {
      L"Scrollbar",     L"Background",     L"ActiveTitle", L"InactiveTitle", L"Menu",
      L"Window",        L"WindowFrame",    L"MenuText",    L"WindowText",    L"TitleText",
      L"ActiveBorder",  L"InactiveBorder", L"AppWorkSpace", L"Hilight",      L"HilightText",
      L"ButtonFace",    L"ButtonShadow",   L"GrayText",    L"ButtonText",    L"InactiveTitleText",
      L"ButtonHilight", L"ButtonDkShadow", L"ButtonLight", L"InfoText",      L"InfoWindow"};
  HKEY key = nullptr;
  Expect(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Colors", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                         nullptr) == ERROR_SUCCESS,
         "cannot open the registry's colours");
  for (int i = 0; i < kSystemColorCount; ++i) {
    unsigned c = unsigned(scheme[size_t(i)]);
    std::wstring value = std::to_wstring(c & 0xFF) + L" " + std::to_wstring(c >> 8 & 0xFF) + L" " +
                         std::to_wstring(c >> 16 & 0xFF);
    RegSetValueExW(key, kNames[i], 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

// At another density, the frame at client (0, 84) scaled of the full-screen progress window as the
// headless backend shows it at that density.
void CheckRevealedFrameAt(int dpi) {
  int side = MulDiv(313, dpi, 96), top = MulDiv(84, dpi, 96);
  Pixels frame = RevealedFrameOnHeadlessScreen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 24, dpi);
  Expect(frame.width == side && frame.height == side,
         "the headless frame at " + std::to_string(dpi) + " ppi is " + std::to_string(frame.width) + " wide");
  int mismatches = 0;
  WaitUntil(
      [&] {
        Pixels screen = CaptureScreen();
        mismatches = 0;
        for (int y = 0; y < side; ++y)
          for (int x = 0; x < side; ++x)
            if (screen.At(x, top + y) != frame.At(x, y)) ++mismatches;
        return mismatches == 0;
      },
      kStageTimeoutMs, "revealed frame equal to the headless one",
      [&] { return std::to_string(mismatches) + " pixels differ"; });
  std::printf("wine-check %s: the revealed frame equals the headless one at %d ppi\n", g_case.c_str(), dpi);
}

// Picture columns 120 to 432 and rows 16 to 328 at client (0,84) of the full-screen progress
// window, as libjpeg decodes them with the program's settings.
void CheckRevealedPicture(int dpi) {
  if (dpi != 96) return CheckRevealedFrameAt(dpi);
  std::string path = WindowsPath(std::string(VINDARA_SOURCE_DIR) + "/picture/orangutan.jpg");
  Pixels picture = DecodeReferenceJpeg(path);
  Expect(picture.width == 500 && picture.height == 375, "cannot decode " + path);

  int mismatches = 0;
  WaitUntil(
      [&] {
        Pixels screen = CaptureScreen();
        mismatches = 0;
        for (int y = 0; y < 313; ++y)
          for (int x = 0; x < 313; ++x)
            if (screen.At(x, 84 + y) != picture.At(120 + x, 16 + y)) ++mismatches;
        return mismatches == 0;
      },
      kStageTimeoutMs, "revealed picture equal to libjpeg's decode",
      [&] { return std::to_string(mismatches) + " pixels differ"; });
  std::printf("wine-check %s: the revealed picture equals libjpeg's decode\n", g_case.c_str());
}

bool PointerHidden() {
  CURSORINFO info{};
  info.cbSize = sizeof info;
  return GetCursorInfo(&info) && (!(info.flags & CURSOR_SHOWING) || info.hCursor == nullptr);
}

// ---- the stages

struct Stages {
  HWND intro = nullptr, progress = nullptr, capture = nullptr, notice = nullptr;
  // Taken just before the key that starts a stage: a busy machine that is slow to notice the new
  // window then makes a stage look later, never earlier.
  int64_t shownAt = 0, dismissedAt = 0;

  void Intro(int dpi) {
    intro = WaitShown(L"Vindara 1.0", kStartTimeoutMs);
    CheckIntro(intro, dpi);
    SaveShot("intro");
  }
  // Tab to the start button, Return presses it: the intro window goes, the progress window comes.
  void Steps() {
    Press(intro, VK_TAB, "Tab");
    shownAt = NowMs();
    Press(intro, VK_RETURN, "Return on the start button");
    progress = WaitShown(L"Form2", kStageTimeoutMs);
    Expect(!IsWindowVisible(intro), "the intro window is still shown");
    Expect(CoversScreen(progress), "the progress window does not cover the screen");
  }
  // A notice box, `expectedMs` after `since` or later, at the screen's centre.
  HWND WaitNotice(const char* which, int64_t since, int64_t expectedMs, const char* sinceWhat) {
    HWND box = WaitShown(L"Vindara", kStageTimeoutMs);
    int64_t after = NowMs() - since;
    std::printf("wine-check %s: %s notice %lld ms after %s\n", g_case.c_str(), which, static_cast<long long>(after),
                sinceWhat);
    Expect(after >= expectedMs - 500, std::string("the ") + which + " notice came after " + std::to_string(after) +
                                          " ms, not " + std::to_string(expectedMs));
    RECT r = Rect(box);
    int dx = (r.left + r.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2;
    int dy = (r.top + r.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2;
    Expect(dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1, std::string("the ") + which + " notice is not centred");
    return box;
  }
  // The box's picture once it has drawn more than its background, not the moment it is shown.
  static void SaveBoxShot(HWND box, const std::string& name) {
    WaitUntil(
        [&] {
          RECT r;
          GetClientRect(box, &r);
          POINT origin{0, 0};
          ClientToScreen(box, &origin);
          Pixels screen = CaptureScreen();
          for (int y = origin.y; y < origin.y + r.bottom; ++y)
            for (int x = origin.x; x < origin.x + r.right; ++x)
              if (screen.At(x, y) != screen.At(origin.x, origin.y)) return true;
          return false;
        },
        kStageTimeoutMs, "the " + name + " box drawn");
    SaveShot(name);
  }
  void SitStillNotice() {
    notice = WaitNotice("sit-still", shownAt, 8000, "the start button");
    Expect(!IsWindowEnabled(progress), "the progress window takes input behind the notice");
    SaveBoxShot(notice, "notice");
  }
  // Return on the notice's OK button: the capture window covers the screen, without a pointer.
  void Capture() {
    dismissedAt = NowMs();
    Press(notice, VK_RETURN, "OK on the sit-still notice");
    capture = WaitShown(L"fotografering p\u00E5g\u00E5r!", kStageTimeoutMs);
    Expect(CoversScreen(capture), "the capture window does not cover the screen");
    WaitUntil(PointerHidden, kStageTimeoutMs, "hidden pointer over the capture window");
    SaveShot("capture");
  }
  void CompletionNotice() {
    notice = WaitNotice("completion", dismissedAt, 5000, "the first notice's OK");
    SaveBoxShot(notice, "completion");
  }
  void Reveal(int dpi) {
    Press(notice, VK_RETURN, "OK on the completion notice");
    WaitHidden(capture, "the capture window");
    CheckRevealedPicture(dpi);
    SaveShot("reveal");
  }
};

int Run(const std::string& program) {
  g_colors = SessionColors();
  if (g_case == "syscolors") {
    // The user chose a high-contrast scheme before the program started.
    g_colors = HighContrastColors();
    Expect(g_colors != SessionColors(), "the session has those colours already");
    StoreColorsInRegistry(g_colors);
  }
  std::wstring command = L"\"" + Wide(WindowsPath(program)) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (g_case == "start-minimized") {
    // A shortcut set to "Run: Minimized".
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWMINNOACTIVE;
  }
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &g_program))
    Fail("cannot start " + program);

  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  Stages s;
  if (g_case == "start-minimized") {
    // The program starts minimised as a whole; the intro window comes with the restore.
    HWND app = nullptr, intro = nullptr;
    WaitUntil(
        [&] {
          for (HWND hwnd : ProgramWindows()) {
            if (Title(hwnd) == L"Vindara" && IsWindowVisible(hwnd)) app = hwnd;
            if (Title(hwnd) == L"Vindara 1.0") intro = hwnd;
          }
          return app && intro && IsIconic(app);
        },
        kStartTimeoutMs, "minimised program");
    Expect(!IsWindowVisible(intro) && !IsIconic(intro), "the intro window shows, or is minimised on its own");
    PostMessageW(app, WM_SYSCOMMAND, SC_RESTORE, 0);
    s.Intro(dpi);
    AltF4(s.intro);
    ExpectExitZero("Alt+F4 on the restored intro window");
    return 0;
  }
  s.Intro(dpi);
  // No assistive technology here (the automation case comes as one only now): nothing of UI
  // Automation is loaded.
  Expect(!ProgramLoaded(L"uiautomationcore.dll"), "UI Automation loaded with no client asking");
  if (g_case == "automation") {
    // What a screen reader finds in the intro window, asked across processes as it would ask.
    UiaClient uia;
    UiaClient::Node window = uia.FromHandle(s.intro);
    Expect(ProgramLoaded(L"uiautomationcore.dll"), "UI Automation answered without its library");
    std::string unknown;
    for (int id : {kControlType, kName, kHasFocus, kFocusable, kEnabled, kAutomationId, kHelpText, kInvokable,
                   kValueAvailable, kValue, kReadOnly})
      if (!uia.Knows(window, id)) unknown += " " + std::to_string(id);
    std::printf("wine-check %s: properties Wine's client does not know:%s\n", g_case.c_str(), unknown.c_str());
    Expect(uia.Text(window, kName) == "Vindara 1.0", "the window's name is " + uia.Text(window, kName));
    Expect(uia.Number(window, kControlType) == kWindowType, "the intro window is no window");
    UiaClient::Node memo = uia.Navigate(window, 3);
    Expect(memo != nullptr, "the intro window has no children");
    Expect(uia.Text(memo, kAutomationId) == "Form1.Memo1", "the first child is " + uia.Text(memo, kAutomationId));
    Expect(uia.Number(memo, kControlType) == kEditType, "the memo is no edit control");
    Expect(uia.Flag(memo, kHasFocus) == 1 && uia.Flag(memo, kFocusable) == 1, "the memo has no focus at start");
    // Wine 8's client has none of the patterns' properties; where it has them, the text is there.
    if (uia.Knows(memo, kValue)) {
      Expect(uia.Flag(memo, kValueAvailable) == 1 && uia.Flag(memo, kReadOnly) == 1, "no read-only value");
      Expect(uia.Text(memo, kValue) == IntroMemoText(), "the memo's value is not its text");
    }
    UiaClient::Node button = uia.Navigate(memo, 1);
    Expect(button != nullptr, "nothing after the memo");
    Expect(uia.Number(button, kControlType) == kButtonType, "the second child is no button");
    Expect(uia.Text(button, kName) == "P\u00C5B\u00D6RJA FOTOGRAFERING!!!", "the button is named " + uia.Text(button, kName));
    Expect(uia.Flag(button, kEnabled) == 1, "the button is disabled");
    if (uia.Knows(button, kInvokable)) Expect(uia.Flag(button, kInvokable) == 1, "the button cannot be pressed");
    Expect(uia.Flag(button, kHasFocus) == 0, "the button has the focus at start");
    // Tab moves the focus, and the elements say so.
    Press(s.intro, VK_TAB, "Tab");
    WaitUntil([&] { return uia.Flag(button, kHasFocus) == 1; }, kStageTimeoutMs, "focus on the button");
    Expect(uia.Flag(memo, kHasFocus) == 0, "the memo keeps the focus after Tab");
    for (UiaClient::Node n : {button, memo, window}) uia.Release(n);
    // The sit-still notice: a dialog whose message is there to be read out, the window behind it
    // disabled.
    s.shownAt = NowMs();
    Press(s.intro, VK_RETURN, "Return on the start button");
    s.progress = WaitShown(L"Form2", kStageTimeoutMs);
    s.SitStillNotice();
    UiaClient::Node notice = uia.FromHandle(s.notice);
    std::string message = uia.Text(notice, kHelpText);
    std::printf("wine-check %s: the notice \"%s\" says \"%s\"\n", g_case.c_str(), uia.Text(notice, kName).c_str(),
                message.c_str());
    Expect(message.rfind("NU KOMMER", 0) == 0, "the notice's message is not there to be read");
    UiaClient::Node progress = uia.FromHandle(s.progress);
    Expect(uia.Flag(progress, kEnabled) == 0, "the progress window is enabled behind the notice");
    uia.Release(notice);
    uia.Release(progress);
    EndSession();
    ExpectExitZero("the session's end in the sit-still notice");
  } else if (g_case == "syscolors") {
    AltF4(s.intro);
    ExpectExitZero("Alt+F4 on the intro window in the user's colours");
  } else if (g_case == "close-intro") {
    AltF4(s.intro);
    ExpectExitZero("Alt+F4 on the intro window");
  } else if (g_case == "logoff-intro") {
    EndSession();
    ExpectExitZero("the session's end at the intro window");
  } else if (g_case == "logoff-steps") {
    s.Steps();
    EndSession();
    ExpectExitZero("the session's end during the steps");
  } else if (g_case == "close-steps") {
    // Closing the progress window hides it and the task-bar button with it; its timers run on,
    // the notice brings the button back, and the session's end finds the program in its loop.
    s.Steps();
    HWND app = GetWindow(s.progress, GW_OWNER);
    AltF4(s.progress);
    WaitHidden(s.progress, "the closed progress window");
    WaitUntil([&] { return !IsWindowVisible(app); }, kStageTimeoutMs, "task-bar button to go with the last window");
    s.SitStillNotice();
    Expect(IsWindowVisible(app), "no task-bar button while the notice is open");
    EndSession();
    ExpectExitZero("the session's end in the sit-still notice");
  } else if (g_case == "taskbar") {
    // What a task bar sends to the program's button: Minimise, Restore, Close.
    s.Steps();
    HWND app = GetWindow(s.progress, GW_OWNER);
    PostMessageW(app, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    WaitUntil([&] { return IsIconic(app) && !IsWindowVisible(s.progress); }, kStageTimeoutMs,
              "program minimised with its window");
    // The sequence goes on meanwhile: the notice opens unseen and shows with the restore.
    HWND notice = nullptr;
    WaitUntil(
        [&] {
          for (HWND hwnd : ProgramWindows())
            if (hwnd != app && Title(hwnd) == L"Vindara") notice = hwnd;
          return notice != nullptr;
        },
        kStageTimeoutMs, "sit-still notice made while minimised");
    Expect(NowMs() - s.shownAt >= 7500, "the sit-still notice came too early");
    Expect(!IsWindowVisible(notice), "a notice shows while the program is minimised");
    PostMessageW(app, WM_SYSCOMMAND, SC_RESTORE, 0);
    WaitUntil([&] { return !IsIconic(app) && IsWindowVisible(s.progress) && IsWindowVisible(notice); },
              kStageTimeoutMs, "program restored with its window and the notice");
    // Close does nothing while a notice is open; the sequence goes on when it is dismissed.
    PostMessageW(app, WM_SYSCOMMAND, SC_CLOSE, 0);
    s.notice = notice;
    s.Capture();
    PostMessageW(app, WM_SYSCOMMAND, SC_CLOSE, 0);
    ExpectExitZero("the task bar's Close during the capture");
  } else if (g_case == "close-capture") {
    // Closing the capture window only hides it; its countdown runs out all the same.
    s.Steps();
    s.SitStillNotice();
    s.Capture();
    AltF4(s.capture);
    WaitHidden(s.capture, "the closed capture window");
    s.CompletionNotice();
    EndSession();
    ExpectExitZero("the session's end in the completion notice");
  } else if (g_case == "sequence" || g_case.rfind("dpi", 0) == 0) {
    const int wanted = g_case == "sequence" ? 96 : std::atoi(g_case.c_str() + 3);
    Expect(dpi == wanted, "the session has " + std::to_string(dpi) + " pixels per inch, not " + std::to_string(wanted));
    // The boxes are laid out at the density as the forms are: each as large as the headless one.
    const NoticeSizes want =
        NoticesOnHeadlessScreen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), dpi);
    auto expectSize = [](HWND box, int width, int height, const char* which) {
      RECT r{};
      GetClientRect(box, &r);
      Expect(r.right - r.left == width && r.bottom - r.top == height,
             std::string("the ") + which + " notice is " + std::to_string(r.right - r.left) + "x" +
                 std::to_string(r.bottom - r.top) + ", the headless one " + std::to_string(width) + "x" +
                 std::to_string(height));
    };
    s.Steps();
    s.SitStillNotice();
    expectSize(s.notice, want.sitStillWidth, want.sitStillHeight, "sit-still");
    s.Capture();
    s.CompletionNotice();
    expectSize(s.notice, want.completionWidth, want.completionHeight, "completion");
    s.Reveal(dpi);
    // The quit button has the focus in the progress window.
    Press(s.progress, VK_RETURN, "the quit button");
    ExpectExitZero("the quit button");
  } else {
    Fail("unknown case");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CASE PROGRAM.exe SHOT_DIR\n", argv[0]);
    return 2;
  }
  // Coordinates and pixels as the program sees them, not scaled for an unaware watcher.
  SetProcessDPIAware();
  g_case = argv[1];
  g_shotDir = argv[3];
  return Run(argv[2]);
}
