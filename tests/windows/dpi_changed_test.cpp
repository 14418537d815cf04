// The real program on the Win32 backend told by WM_DPICHANGED, as Windows tells a per-monitor aware
// program, that its window's monitor has another scale: at the intro, during the steps, in the
// sit-still notice and at the reveal, each with another density. Each window then shows what the
// headless backend shows after `density N` at that moment, and a framed window the message went to
// stands where the rectangle it suggests puts it. The message comes from another thread of the
// process, as the checks must not wait on the program's loop.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "gui/platform/win32/win32backend.h"
#include "tests/windows/reference.h"
#include "tests/windows/screen.h"

namespace {

// A shown window of ours with that title, other than those two (the application window has the
// notices' title; the completion notice the sit-still one's).
HWND ShownWindow(const wchar_t* title, HWND other, HWND app) {
  for (HWND hwnd = FindWindowW(L"VindaraWindow", title); hwnd; hwnd = FindWindowExW(nullptr, hwnd, L"VindaraWindow", title))
    if (hwnd != other && hwnd != app && IsWindowVisible(hwnd)) return hwnd;
  return nullptr;
}

// The client area as it is on the screen.
Pixels ClientPixels(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  return CaptureScreenRect(origin.x, origin.y, client.right, client.bottom);
}

bool Same(const Pixels& a, const Pixels& b) { return a.width == b.width && a.height == b.height && a.rgb == b.rgb; }

void Key(HWND hwnd, WPARAM vk) {
  PostMessageW(hwnd, WM_KEYDOWN, vk, 1);
  PostMessageW(hwnd, WM_KEYUP, vk, 1 | (3u << 30));
}

struct Stage {
  const char* name;
  const wchar_t* title;  // the window the message goes to
  int dpi;
  // The headless run up to that moment (the densities before it included) and, where the screen
  // goes on changing, each moment after the change it may be looked at.
  std::string script;
  std::vector<std::string> after;
  bool framed;
};

TEST(DpiChanged, EachStageLaidOutAtTheNewDensityWhereWindowsSuggests) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  const std::string start = "density 192\nclick Form1.Button1\n";
  const std::string notice = start + "density 144\nwait 8000\n";
  const std::vector<Stage> stages = {
      {"the intro", L"Vindara 1.0", 192, "", {""}, true},
      {"the steps", L"Form2", 144, start, {"wait 1000\n", "wait 5000\n", "wait 7500\n"}, false},
      {"the sit-still notice", L"Vindara", 120, notice, {""}, true},
      {"the reveal", L"Form2", 168,
       notice + "density 120\nclick notice\nwait 5000\nclick notice\nwait 100\n", {""}, false},
  };
  auto owned = gui::CreateWin32Backend();
  auto* backend = static_cast<gui::win32::Win32Backend*>(owned.get());
  // In the session's colours, which the program takes.
  TColorScheme colors{};
  backend->SystemColors(colors);
  // The references first: the headless backend and the program share the class library's globals.
  std::vector<std::vector<Pixels>> want;
  for (const Stage& s : stages) {
    want.emplace_back();
    for (const std::string& after : s.after) {
      const std::string window = s.title == std::wstring(L"Vindara") ? "notice" : s.framed ? "Form1" : "Form2";
      want.back().push_back(WindowOnHeadlessScreen(
          width, height, 96, s.script + "density " + std::to_string(s.dpi) + "\n" + after, window, colors));
      ASSERT_GT(want.back().back().width, 0) << s.name << ": the headless run does not show it";
    }
  }

  std::thread client([&] {
    struct EndProgram {
      HWND app;
      ~EndProgram() { PostMessageW(app, WM_CLOSE, 0, 0); }
    } end{backend->AppWindow()};
    const HWND app = backend->AppWindow();
    HWND sitStill = nullptr;
    for (size_t i = 0; i < stages.size(); ++i) {
      const Stage& s = stages[i];
      SCOPED_TRACE(s.name);
      HWND hwnd = nullptr;
      ASSERT_TRUE(WaitFor([&] { return (hwnd = ShownWindow(s.title, i == 3 ? sitStill : nullptr, app)) != nullptr; }))
          << "not shown";
      if (i == 2) sitStill = hwnd;
      // Windows suggests the window's size stretched, somewhere else: 40 pixels right and down.
      RECT r{};
      GetWindowRect(hwnd, &r);
      RECT suggested{r.left + 40, r.top + 40, r.left + 40 + (r.right - r.left) * 3 / 2,
                     r.top + 40 + (r.bottom - r.top) * 3 / 2};
      SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(s.dpi, s.dpi), reinterpret_cast<LPARAM>(&suggested));
      bool same = WaitFor([&] {
        Pixels seen = ClientPixels(hwnd);
        for (const Pixels& one : want[i])
          if (Same(seen, one)) return true;
        return false;
      });
      EXPECT_TRUE(same) << "not the headless screen after density " << s.dpi;
      if (!same) {
        Pixels seen = ClientPixels(hwnd);
        std::string name = "dpi-changed-" + std::to_string(i);
        SavePixelsAsPng(seen, (name + "-seen.png").c_str());
        for (size_t k = 0; k < want[i].size(); ++k)
          SavePixelsAsPng(want[i][k], (name + "-headless-" + std::to_string(k) + ".png").c_str());
        ADD_FAILURE() << "seen " << seen.width << "x" << seen.height << ", headless " << want[i][0].width << "x"
                      << want[i][0].height << ": " << name << "-*.png";
      }
      EXPECT_EQ(backend->ScreenDensity().PixelsPerInch(), s.dpi);
      GetWindowRect(hwnd, &r);
      if (s.framed) {
        EXPECT_EQ(r.left, suggested.left);
        EXPECT_EQ(r.top, suggested.top);
      } else {
        // A maximised window covers the monitor at every density.
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right - r.left, width);
      }
      // On to the next stage, as the user would.
      if (i == 0) {
        Key(hwnd, VK_TAB);
        Key(hwnd, VK_RETURN);
      } else if (i == 2) {
        Key(hwnd, VK_RETURN);
        HWND completion = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (completion = ShownWindow(L"Vindara", sitStill, app)) != nullptr; }));
        Key(completion, VK_RETURN);
        ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(completion) && !ShownWindow(L"fotografering p\u00E5g\u00E5r!", nullptr, app); }));
      }
    }
  });
  int code = vindara::RunVindara(*backend);
  client.join();
  EXPECT_EQ(code, 0);
}

}  // namespace
