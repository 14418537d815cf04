// What the browser reports, in the forms' terms: which keys the page keeps from the browser and
// what they become, and the viewport's pixels at the densities phones and laptops have.
#include <gtest/gtest.h>

#include <vector>

#include "gui/platform/web/webinput.h"
#include "tests/unit/program_probes.h"
#include "windows/unit1.h"
#include "windows/unit2.h"
#include "windows/unit3.h"

using gui::KeyCode;
using gui::web::Modifiers;

namespace {

struct KeyCase {
  const char* key;
  Modifiers mods;
  bool ours;
  KeyCode code;
  char32_t ch;
};

const KeyCase kKeys[] = {
    // The keys the sequence is driven by: the browser must not have them.
    {"Enter", {}, true, KeyCode::Return, 0},
    {" ", {}, true, KeyCode::Space, U' '},
    {"Escape", {}, true, KeyCode::Escape, 0},
    {"Tab", {}, true, KeyCode::Tab, 0},
    {"Tab", {.shift = true}, true, KeyCode::Tab, 0},
    {"ArrowUp", {}, true, KeyCode::Up, 0},
    {"ArrowDown", {}, true, KeyCode::Down, 0},
    {"ArrowLeft", {}, true, KeyCode::Left, 0},
    {"ArrowRight", {}, true, KeyCode::Right, 0},
    {"Right", {}, true, KeyCode::Right, 0},  // older browsers' name
    {"ContextMenu", {}, true, KeyCode::Menu, 0},
    {"F10", {.shift = true}, true, KeyCode::F10, 0},
    // Characters, one code point however many bytes it takes.
    {"a", {}, true, KeyCode::Char, U'a'},
    {"Å", {.shift = true}, true, KeyCode::Char, U'Å'},
    {"€", {}, true, KeyCode::Char, U'€'},
    {"😀", {}, true, KeyCode::Char, U'😀'},
    // The memo's copy keys.
    {"c", {.ctrl = true}, true, KeyCode::Char, U'c'},
    {"A", {.shift = true, .ctrl = true}, true, KeyCode::Char, U'A'},
    {"Insert", {.ctrl = true}, true, KeyCode::Insert, 0},
    // The browser's own: reload, new tab, tab switching, history, zoom, dead keys, lone modifiers.
    {"F5", {}, false, KeyCode::None, 0},
    {"r", {.ctrl = true}, false, KeyCode::None, 0},
    {"t", {.ctrl = true}, false, KeyCode::None, 0},
    {"+", {.ctrl = true}, false, KeyCode::None, 0},
    {"Tab", {.ctrl = true}, false, KeyCode::None, 0},
    {"ArrowLeft", {.alt = true}, false, KeyCode::None, 0},
    {"c", {.meta = true}, false, KeyCode::None, 0},
    {" ", {.ctrl = true}, false, KeyCode::None, 0},
    {"Shift", {.shift = true}, false, KeyCode::None, 0},
    {"Dead", {}, false, KeyCode::None, 0},
    {"Unidentified", {}, false, KeyCode::None, 0},
    {"", {}, false, KeyCode::None, 0},
    // Not one character: a broken sequence, two characters, a control character.
    {"\xC3", {}, false, KeyCode::None, 0},
    {"ab", {}, false, KeyCode::None, 0},
    {"\x7F", {}, false, KeyCode::None, 0},
};

TEST(WebInput, KeysTakenFromTheBrowserAndWhatTheyBecome) {
  for (const KeyCase& c : kKeys) {
    SCOPED_TRACE(std::string("key \"") + c.key + "\" shift " + std::to_string(c.mods.shift) + " ctrl " +
                 std::to_string(c.mods.ctrl) + " alt " + std::to_string(c.mods.alt) + " meta " +
                 std::to_string(c.mods.meta));
    gui::Event e;
    ASSERT_EQ(gui::web::KeyFromBrowser(c.key, c.mods, e), c.ours);
    if (!c.ours) continue;
    EXPECT_EQ(e.type, gui::EventType::Key);
    EXPECT_EQ(e.key, c.code);
    EXPECT_EQ(e.ch, c.ch);
    EXPECT_EQ(e.shift, c.mods.shift);
    EXPECT_EQ(e.ctrl, c.mods.ctrl);
  }
}

TEST(WebInput, ButtonsAndClickCounts) {
  const int buttons[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 0}, {-1, 0}};
  for (auto [browser, ours] : buttons) EXPECT_EQ(gui::web::ButtonFromBrowser(browser), ours) << browser;
}

struct Press {
  double ms, x, y;
  int button;
  bool touch;
  int clicks;
};

TEST(WebInput, ClickCountsOfASeriesOfPresses) {
  const struct {
    const char* what;
    std::vector<Press> presses;
  } series[] = {
      {"a triple click is a double click and then a single one, as Windows counts them",
       {{1000, 50, 50, 1, false, 1}, {1200, 50, 50, 1, false, 2}, {1400, 50, 50, 1, false, 1},
        {1600, 50, 50, 1, false, 2}}},
      {"too slow for a double click",
       {{1000, 50, 50, 1, false, 1}, {1501, 50, 50, 1, false, 1}, {1900, 50, 50, 1, false, 2}}},
      {"another button starts a series of its own",
       {{1000, 50, 50, 1, false, 1}, {1100, 50, 50, 3, false, 1}, {1200, 50, 50, 3, false, 2}}},
      {"a mouse moved away between the presses",
       {{1000, 50, 50, 1, false, 1}, {1100, 55, 50, 1, false, 1}, {1200, 55, 54, 1, false, 2}}},
      // A fingertip lands a few pixels off where it landed before; further off it is another tap.
      {"a double tap",
       {{1000, 50, 50, 1, true, 1}, {1250, 62, 40, 1, true, 2}, {2000, 50, 50, 1, true, 1},
        {2100, 50, 67, 1, true, 1}}},
      // A clock that went back (another time origin) never makes a double click.
      {"times out of order", {{1000, 50, 50, 1, false, 1}, {900, 50, 50, 1, false, 1}}},
  };
  for (const auto& s : series) {
    SCOPED_TRACE(s.what);
    gui::web::ClickCounter counter;
    for (size_t i = 0; i < s.presses.size(); ++i) {
      const Press& p = s.presses[i];
      EXPECT_EQ(counter.Press(p.ms, p.x, p.y, p.button, p.touch), p.clicks) << "press " << i + 1;
    }
  }
}

struct ViewCase {
  double cssWidth, cssHeight;
  double ratio;
  TSize screen;
  int ppi;
  double cssX, cssY;
  TPoint at;
};

TEST(WebInput, ViewportInDevicePixels) {
  const ViewCase cases[] = {
      {1024, 768, 1, {1024, 768}, 96, 192.5, 114.9, {192, 114}},
      {1024, 768, 2, {2048, 1536}, 192, 192.5, 114.9, {385, 229}},
      {1280, 720, 1.5, {1920, 1080}, 144, 100.4, 0, {150, 0}},
      // Zoomed out a step: fractions of a device pixel round to the nearest whole one.
      {1366, 768, 0.9, {1229, 691}, 86, 10, 10, {9, 9}},
      // A browser that reports no ratio at all is taken as 1.
      {800, 600, 0, {800, 600}, 96, 5, 5, {5, 5}},
      // Zoomed to 150 %: the visible viewport is 682.67 CSS pixels of a 1024-pixel window, which
      // is 1024 device pixels, not the 1025 that 683 would give.
      {1024 / 1.5, 768 / 1.5, 1.5, {1024, 768}, 144, 682.5, 511.9, {1023, 767}},
      // A phone of 1080x2400 device pixels at 2.625 (411.43 CSS pixels wide) whose toolbar takes
      // 56 CSS pixels of the height.
      {1080 / 2.625, 2400 / 2.625 - 56, 2.625, {1080, 2253}, 252, 411.3, 858.2, {1079, 2252}},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.cssWidth) + "x" + std::to_string(c.cssHeight) + " at " + std::to_string(c.ratio));
    gui::web::Viewport v{c.cssWidth, c.cssHeight, c.ratio};
    EXPECT_EQ(v.Screen(), c.screen);
    EXPECT_EQ(v.SystemDensity().PixelsPerInch(), c.ppi);
    EXPECT_EQ(v.ToScreen(c.cssX, c.cssY), c.at);
  }
}

// What the program's three windows need of the screen, as it tells the backend, whatever the
// screen it started on: taken once on a desktop and once on a phone held upright, since a need
// that followed the screen would keep a turned phone at the density of the other orientation.
std::vector<gui::LayoutNeed> ProgramNeeds(gui::HeadlessOptions screen) {
  std::vector<gui::LayoutNeed> needs;
  program_probes::RunProgram("probe needs\n", {{"needs", [&](gui::HeadlessBackend&) {
                                                  for (TForm* f : {(TForm*)Form1, (TForm*)Form2, (TForm*)Form3})
                                                    needs.push_back(f->ScreenNeed());
                                                }}},
                             screen);
  return needs;
}

TEST(WebInput, TheDensityTheFormsAreLaidOutAtOnPhonesAndTablets) {
  const std::vector<gui::LayoutNeed> desktop = ProgramNeeds({}), phone = ProgramNeeds({1080, 2340, 24, 288});
  ASSERT_EQ(desktop.size(), 3u);
  for (size_t i = 0; i < desktop.size(); ++i) {
    SCOPED_TRACE("window " + std::to_string(i + 1));
    EXPECT_EQ(phone[i].place, desktop[i].place);
    EXPECT_EQ(phone[i].design, desktop[i].design);
  }
  const struct {
    const char* what;
    double cssWidth, cssHeight, ratio;
    int ppi;
  } cases[] = {
      // Where everything fits, the device's own density.
      {"a desktop", 1024, 768, 1, 96},
      {"a desktop at a ratio of 2", 1280, 800, 2, 192},
      {"a tablet on its side", 1280, 800, 2, 192},
      // The intro's right edge: 192 + 343 * p / 96 pixels of 1080.
      {"a phone held upright at 3", 360, 780, 3, 248},
      {"a phone held upright at 2", 360, 740, 2, 147},
      // The progress window's quit button: 433 * p / 96 of 1170.
      {"a phone on its side at 3", 844, 390, 3, 259},
      {"the upright phone at 3 on its side", 780, 360, 3, 239},
      {"a tablet held upright", 800, 1280, 2, 192},
      // No fit at all: the smallest density, never less.
      {"a frame of next to nothing", 40, 30, 2, gui::kSmallestFitPixelsPerInch},
      // Zoomed out below the design's density: the device's own, never more.
      {"a desktop zoomed out", 1366 / 0.5, 768 / 0.5, 0.5, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gui::web::Viewport view{c.cssWidth, c.cssHeight, c.ratio};
    gui::Density d = gui::FitDensity(desktop, {0, 0, view.Screen().cx, view.Screen().cy}, view.SystemDensity());
    EXPECT_EQ(d.PixelsPerInch(), c.ppi);
    // Every window inside the screen at it, and at one more pixel per inch one of them not.
    auto inside = [&](gui::Density at) {
      for (const gui::LayoutNeed& n : desktop)
        if (n.place.X + at.Scale(n.design.cx) > view.Screen().cx || n.place.Y + at.Scale(n.design.cy) > view.Screen().cy)
          return false;
      return true;
    };
    if (d.PixelsPerInch() > gui::kSmallestFitPixelsPerInch) EXPECT_TRUE(inside(d));
    if (d.PixelsPerInch() < view.SystemDensity().PixelsPerInch()) EXPECT_FALSE(inside(gui::Density(d.PixelsPerInch() + 1)));
  }
}

}  // namespace
