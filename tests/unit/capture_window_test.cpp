// The capture window: its five seconds on the virtual clock, the one completion notice, how it
// closes, and the black screen with the silver cross and no pointer.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gui/graphics/bitmap.h"
#include "gui/graphics/canvas.h"
#include "gui/graphics/fontengine.h"
#include "gui/platform/headless/headless.h"
#include "windows/unit3.h"
#include "program_probes.h"

namespace {

using program_probes::Probe;

struct Line {
  long long ms;
  std::string event;
};

std::vector<Line> TraceLines(const std::string& script, std::map<std::string, Probe> probes = {}) {
  std::istringstream trace(program_probes::RunProgram(script, std::move(probes)));
  std::vector<Line> lines;
  std::string text;
  while (std::getline(trace, text)) {
    size_t space = text.find(' ');
    lines.push_back({std::stoll(text.substr(0, space)), text.substr(space + 1)});
  }
  return lines;
}

std::vector<long long> TimesOf(const std::vector<Line>& trace, const std::string& prefix) {
  std::vector<long long> out;
  for (const Line& l : trace)
    if (l.event.rfind(prefix, 0) == 0) out.push_back(l.ms);
  return out;
}

// Index of the first line starting with `prefix` at or after `from`; -1 when none.
int IndexOf(const std::vector<Line>& trace, const std::string& prefix, int from = 0) {
  for (int i = from; i < int(trace.size()); ++i)
    if (trace[size_t(i)].event.rfind(prefix, 0) == 0) return i;
  return -1;
}

std::string Dump(const std::vector<Line>& trace) {
  std::string s;
  for (const Line& l : trace) s += std::to_string(l.ms) + " " + l.event + "\n";
  return s;
}

const char* const kCompletionOpen = "notice open \"FOTOGRAFERING SLUTF";

// Up to the capture window: start, and the sit-still notice dismissed `sitStill` ms after it opened.
std::string ToCapture(int sitStill) {
  return "click Form1.Button1\nwait 8000\n" + (sitStill ? "wait " + std::to_string(sitStill) + "\n" : "") +
         "click notice\n";
}

TEST(CaptureWindow, CompletionNoticeFiveSecondsAfterShowThenTheWindowHidesHoweverDismissed) {
  struct Case {
    const char* dismiss;
    int sitStill;    // how long the sit-still notice stayed open
    int leftOpen;    // how long the completion notice stayed open
  };
  const Case cases[] = {
      {"click notice", 0, 0},         {"key Return", 12345, 1000},  {"key space", 3, 60000},
      {"key Escape", 0, 600000},      {"close notice", 7777, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dismiss);
    std::string script = ToCapture(c.sitStill) + "wait 5000\n" +
                         (c.leftOpen ? "wait " + std::to_string(c.leftOpen) + "\n" : "") + c.dismiss +
                         "\nwait 20000\n";
    std::vector<Line> trace = TraceLines(script);
    long long d = 8000 + c.sitStill;
    ASSERT_EQ(TimesOf(trace, "show Form3"), std::vector<long long>{d}) << Dump(trace);
    // Exactly one completion notice, 5 s after the window was shown.
    EXPECT_EQ(TimesOf(trace, kCompletionOpen), std::vector<long long>{d + 5000}) << Dump(trace);
    EXPECT_EQ(TimesOf(trace, "fire Form3.Timer1"), std::vector<long long>{d + 5000});
    // The timer stops before the notice opens; the window hides after the notice closes.
    int off = IndexOf(trace, "timer Form3.Timer1 off");
    int open = IndexOf(trace, kCompletionOpen);
    int close = IndexOf(trace, "notice close", open);
    int hide = IndexOf(trace, "hide Form3");
    ASSERT_TRUE(off >= 0 && open >= 0 && close >= 0 && hide >= 0) << Dump(trace);
    EXPECT_LT(off, open);
    EXPECT_EQ(hide, close + 1) << Dump(trace);
    EXPECT_EQ(trace[size_t(hide)].ms, d + 5000 + c.leftOpen);
    EXPECT_EQ(TimesOf(trace, "show Form3").size(), 1u);
    EXPECT_EQ(TimesOf(trace, "hide Form3").size(), 1u);
  }
}

TEST(CaptureWindow, ShowingItAgainWhileVisibleNeitherRerunsShowNorRestartsTheCountdown) {
  std::vector<Line> trace = TraceLines(ToCapture(0) + "wait 2000\nprobe again\nwait 3000\nclick notice\nwait 10\n",
                                       {{"again", [](gui::HeadlessBackend&) { Form3->Show(); }}});
  EXPECT_EQ(TimesOf(trace, "show Form3").size(), 1u) << Dump(trace);
  EXPECT_EQ(TimesOf(trace, "cursor Form3"), std::vector<long long>{8000}) << Dump(trace);
  EXPECT_EQ(TimesOf(trace, "timer Form3.Timer1 on"), std::vector<long long>{8000}) << Dump(trace);
  EXPECT_EQ(TimesOf(trace, kCompletionOpen), std::vector<long long>{13000}) << Dump(trace);
}

std::string Str(const TRect& r) {
  return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom) + ")";
}

bool Silver(uint32_t rgb) { return rgb == 0xC0C0C0u; }

// Non-black pixels of `b` within `area`, as a bounding box.
TRect InkBox(const TBitmap& b, const TRect& area) {
  TRect box{area.Right, area.Bottom, area.Left, area.Top};
  for (int y = area.Top; y < area.Bottom; ++y)
    for (int x = area.Left; x < area.Right; ++x)
      if (b.PixelRGB(x, y) != 0)
        box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
  return box;
}

// Pure silver pixels down through the middle of the horizontal bar's left arm.
int BarThickness(const TBitmap& b, const TRect& ink) {
  int x = ink.Left + ink.Width() / 6, n = 0;
  for (int y = ink.Top; y < ink.Bottom; ++y) n += Silver(b.PixelRGB(x, y));
  return n;
}

// "+" in `font` (silver) drawn at (0, 0) on black.
struct Glyph {
  TBitmap bitmap{300, 300};
  int advance = 0;
  TRect ink;
  explicit Glyph(const TFont& font) {
    TCanvas& c = bitmap.Canvas();
    c.FillRect({0, 0, 300, 300}, clBlack);
    c.Font = font;
    advance = c.TextWidth("+");
    c.TextOut(0, 0, "+");
    ink = InkBox(bitmap, {0, 0, 300, 300});
  }
};

TEST(CaptureWindow, BlackScreenWithBevelCentredBoldSilverCrossAndNoPointer) {
  TBitmap screen;
  gui::CursorKind cursor = gui::CursorKind::Default;
  bool covers = false;
  int bandHeight = 0, crossWidth = 0, regularThickness = 0;
  TRect ink;  // where "+" puts its pixels when drawn at (0, 0) in the panel's font
  TraceLines(ToCapture(0) + "wait 1000\nprobe look\n", {{"look", [&](gui::HeadlessBackend& b) {
                                                          cursor = b.CursorOf(Form3->Handle());
                                                          covers = b.ClientOrigin(Form3->Handle()) == TPoint{} &&
                                                                   Form3->Panel1->BoundsRect() == TRect{0, 0, 1024, 768};
                                                          const TBitmap& s = b.Compose();
                                                          screen.SetSize(s.Width(), s.Height());
                                                          for (int y = 0; y < s.Height(); ++y)
                                                            std::copy_n(s.Row32(y), s.Width(), screen.Row32(y));
                                                          TFont font = Form3->Panel1->EffectiveFont();
                                                          bandHeight = font.Face().Height();
                                                          Glyph bold(font);
                                                          crossWidth = bold.advance;
                                                          ink = bold.ink;
                                                          font.Style = 0;
                                                          Glyph regular(font);
                                                          regularThickness = BarThickness(regular.bitmap, regular.ink);
                                                        }}});
  EXPECT_EQ(cursor, gui::CursorKind::None);
  ASSERT_TRUE(covers) << "the panel fills the maximised window, which fills the screen";
  ASSERT_EQ(screen.Width(), 1024);
  ASSERT_FALSE(ink.IsEmpty());

  // The raised one-pixel bevel along the screen's edge.
  for (int x = 0; x < 1023; ++x) ASSERT_EQ(screen.PixelRGB(x, 0), 0xFFFFFFu) << "top x=" << x;
  for (int y = 0; y < 767; ++y) ASSERT_EQ(screen.PixelRGB(0, y), 0xFFFFFFu) << "left y=" << y;
  for (int x = 0; x < 1024; ++x) ASSERT_EQ(screen.PixelRGB(x, 767), 0x808080u) << "bottom x=" << x;
  for (int y = 0; y < 768; ++y) ASSERT_EQ(screen.PixelRGB(1023, y), 0x808080u) << "right y=" << y;
  EXPECT_EQ(screen.PixelRGB(1023, 0), 0x808080u);
  EXPECT_EQ(screen.PixelRGB(0, 767), 0x808080u);

  // Inside: black except for the cross, which is silver (with anti-aliased edges).
  for (int y = 1; y < 767; ++y)
    for (int x = 1; x < 1023; ++x) {
      uint32_t p = screen.PixelRGB(x, y);
      uint8_t r = p >> 16, g = (p >> 8) & 0xFF, bl = p & 0xFF;
      ASSERT_TRUE(r == g && g == bl && r <= 0xC0) << "not a shade of silver at " << x << "," << y;
    }
  TRect seen = InkBox(screen, {1, 1, 1023, 767});
  // Horizontally centred in the inside (1..1023); vertically in a band one line high whose top is
  // (inside top + inside bottom - band height) / 2, rounded down.
  int left = 1 + (1022 - crossWidth) / 2;
  int bandTop = (1 + 767 - bandHeight) / 2;
  EXPECT_EQ(Str(seen), Str(ink.Offset(left, bandTop)));
  EXPECT_GE(seen.Top, bandTop);
  EXPECT_LE(seen.Bottom, bandTop + bandHeight);
  EXPECT_LE(std::abs((seen.Left + seen.Right) - 1024), 4) << "the cross stands at the screen's centre";

  // Bold and large: the bar is several pure silver pixels thick, thicker than the same face's
  // regular weight draws it; both bars are long.
  int thick = BarThickness(screen, seen);
  EXPECT_GE(thick, 6);
  EXPECT_GT(thick, regularThickness);
  EXPECT_LE(thick, seen.Height() / 3);
  EXPECT_GE(seen.Width(), 50);
  EXPECT_GE(seen.Height(), 50);
}

TEST(CaptureWindow, CompletionTextIs58BytesOfWindows1252) {
  AnsiString text = CompletionText();
  EXPECT_EQ(text.size(), 58u);
  EXPECT_EQ(text, "FOTOGRAFERING SLUTF\xD6RD! Tryck p\xE5 OK f\xF6r att se resultatet.");
}

}  // namespace
