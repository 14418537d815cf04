// The screen's density: the boxes grow with it as the forms do, and a density the program comes
// to while it runs lays every window out as a start at that density would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/base/density.h"
#include "gui/controls/button.h"
#include "gui/controls/memo.h"
#include "gui/forms/messagebox.h"
#include "gui/forms/popupmenu.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/classiclook.h"
#include "gui/graphics/fontengine.h"
#include "tests/unit/headless_loop.h"
#include "tests/unit/program_probes.h"
#include "windows/unit1.h"

namespace {

using program_probes::RunProgram;

// One rounding for every length: to the nearest pixel, halves away from zero, the same for an
// em given as a negative height; a line never thins out of sight.
TEST(Density, LengthsRoundToTheNearestPixelAndLinesNeverVanish) {
  struct Case {
    int ppi, length, scaled, unscaled, line;
  } cases[] = {
      {96, -11, -11, -11, 1}, {144, 11, 17, 7, 2},    {144, -11, -17, -7, 2}, {120, 1, 1, 1, 1},
      {72, 1, 1, 1, 1},       {48, 1, 1, 2, 1},       {240, 3, 8, 1, 3},      {248, -11, -28, -4, 3},
      {143, 1, 1, 1, 1},      {144, 0, 0, 0, 2},      {192, 7, 14, 4, 2},     {288, 3, 9, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ppi " + std::to_string(c.ppi) + ", length " + std::to_string(c.length));
    gui::Density d(c.ppi);
    EXPECT_EQ(d.Scale(c.length), c.scaled);
    EXPECT_EQ(d.Unscale(c.length), c.unscaled);
    EXPECT_EQ(d.Line(), c.line);
    EXPECT_EQ(d.From(gui::Density(c.ppi * 2), c.length * 2), c.length) << "a form stored at twice the density";
  }
  EXPECT_EQ(gui::Density(144).Line(0), 0) << "no line stays none";
  EXPECT_EQ(gui::Rescale(int64_t(1) << 40, 3, 2), (int64_t(3) << 39)) << "lengths beyond int";
}

struct BoxLayout {
  TRect button, text, client;
  int fontHeight = 0, lines = 0;
};

BoxLayout LayoutOf(const TMessageForm& box) {
  return {box.OkButton()->BoundsRect(), box.TextBounds(), box.ClientRect(),
          const_cast<TMessageForm&>(box).Font().Height, int(box.TextLines().size())};
}

TEST(Density, NoticeAndErrorBoxAreLaidOutAtTheScreensDensity) {
  for (int dpi : {96, 120, 144, 192, 288}) {
    SCOPED_TRACE("dpi " + std::to_string(dpi));
    gui::Density d(dpi);
    BoxLayout notice;
    RunProgram("click Form1.Button1\nwait 8000\nprobe box\nclick notice\n",
               {{"box", [&](gui::HeadlessBackend&) { notice = LayoutOf(*TMessageForm::Current()); }}},
               {3840, 2160, 24, dpi});
    EXPECT_EQ(notice.fontHeight, d.Scale(-11));
    EXPECT_EQ(notice.button.Width(), d.Scale(75));
    EXPECT_EQ(notice.button.Height(), d.Scale(23));
    EXPECT_EQ(notice.text.Left, d.Scale(12));
    EXPECT_EQ(notice.client.Bottom - notice.button.Bottom, d.Scale(12));
    // Each line is the message font's at that density (give or take the hinting of each size).
    ASSERT_GT(notice.lines, 0);
    EXPECT_NEAR(notice.text.Height() / notice.lines, d.Scale(13), dpi / 96);

    HeadlessLoop loop({3840, 2160, 24, dpi});
    BoxLayout error;
    TTimer* timer = loop.AddTimer("Timer1", 10, [](TObject*) { throw Exception("Fel"); });
    loop.Then([&] { timer->SetEnabled(true); });
    loop.Wait(10);
    loop.Then([&] {
      error = LayoutOf(*TMessageForm::Current());
      TMessageForm::Current()->Close();
    });
    loop.Run();
    EXPECT_EQ(error.button.Width(), d.Scale(75));
    EXPECT_EQ(error.text.Left, d.Scale(12 + 32 + 12)) << "beside the error icon";
    EXPECT_GE(error.client.Height() - d.Scale(12 + 2 + 23 + 12), d.Scale(32 + 12)) << "the icon fits above the button";
  }
}

// One table over the densities people use, from 72 to 288 ppi: the design's -11 is one em in a
// form, a notice (where the system has no message font of its own), the menu and a caption; the intro's text breaks where it does at 96 ppi (glyphs
// hinted at each size are not in proportion), keeps every row in sight, and fills its memo as at
// 96 ppi, the band below its last row at most that of 96 ppi made larger and two pixels more.
TEST(Density, TheDesignFontAndTheIntroTextAreInProportionAtEveryDensity) {
  struct Layout {
    std::map<std::string, int> ems;
    std::vector<std::pair<int, int>> breaks;
    int rowsBottom = 0, textBottom = 0, memoHeight = 0;
    std::vector<int> tops;
  };
  auto layoutAt = [](int dpi) {
    Layout l;
    auto memo = [&](gui::HeadlessBackend&) {
      TMemo& m = *Form1->Memo1;
      for (const TMemo::Row& r : m.Rows()) l.breaks.emplace_back(r.line, r.start);
      for (int i = 0; i <= int(m.Rows().size()); ++i) l.tops.push_back(m.RowTop(i));
      l.rowsBottom = m.TextRect().Top + l.tops.back();
      l.textBottom = m.TextRect().Bottom;
      l.memoHeight = m.Height();
      l.ems["form"] = Form1->EffectiveFont().EmPixels();
      l.ems["button"] = Form1->Button1->EffectiveFont().EmPixels();
      l.ems["caption"] = gui::classic::WindowFrame(gui::ScreenDensity()).CaptionFont().EmPixels();
    };
    auto menu = [&](gui::HeadlessBackend&) { l.ems["menu"] = TPopupMenu::Current()->Font().EmPixels(); };
    auto notice = [&](gui::HeadlessBackend&) {
      l.ems["notice"] = TMessageForm::Current()->Font().EmPixels();
      l.ems["progress window"] = Form2->Label1->EffectiveFont().EmPixels();
    };
    RunProgram("probe memo\nclick right Form1.Memo1\nprobe menu\nkey Escape\nclick Form1.Button1\nwait 8000\n"
               "probe notice\nclick notice\n",
               {{"memo", memo}, {"menu", menu}, {"notice", notice}}, {3000, 2000, 24, dpi});
    return l;
  };
  const Layout design = layoutAt(96);
  ASSERT_GT(design.breaks.size(), 17u) << "the text wraps at 96 ppi";
  const int designBand = design.memoHeight - design.rowsBottom;
  const int designPitch = design.tops[1];
  std::vector<int> dpis;
  for (int dpi = 72; dpi <= 288; dpi += 6) dpis.push_back(dpi);
  // The commonest settings, and those either side of a line's width going up by a pixel.
  dpis.insert(dpis.end(), {120, 143, 144, 145, 168, 192, 239, 240, 248, 249, 264});
  for (int dpi : dpis) {
    SCOPED_TRACE("dpi " + std::to_string(dpi));
    const gui::Density d(dpi);
    Layout l = layoutAt(dpi);
    ASSERT_EQ(l.ems.size(), 6u) << "every probe ran";
    // Where the system names a message font (Windows), the boxes take its em at the density, as
    // the system's own message boxes do; everywhere else the design's.
    const std::optional<gui::SystemFont> system = gui::SystemMessageFont(dpi);
    for (const auto& [where, em] : l.ems)
      EXPECT_EQ(em, where == "notice" && system ? std::abs(system->height) : d.Scale(11)) << where;
    EXPECT_EQ(l.breaks, design.breaks);
    EXPECT_LE(l.rowsBottom, l.textBottom) << "the last row is cut";
    const int band = l.memoHeight - l.rowsBottom;
    EXPECT_LE(band * 96, designBand * dpi + 2 * 96) << "the text ends " << band << " px above the memo's bottom";
    // One pitch for all rows, each top rounded once: not a rounded pitch added up, which would
    // end the text a pixel further off for every row.
    const double pitch = double(l.tops.back()) / double(l.tops.size() - 1);
    EXPECT_NEAR(pitch, designPitch * dpi / 96.0, 1.0);
    for (size_t i = 1; i < l.tops.size(); ++i) EXPECT_NEAR(l.tops[i], pitch * double(i), 1.0) << "row " << i;
  }
}

// The classic look's lines are a line of the density's width, as Windows' edge metrics grow:
// round(ppi / 96) pixels, never none. From the outside in at each edge, the colours of the
// standard scheme, each that many lines wide.
TEST(Density, TheClassicLooksEdgesAreLinesOfTheDensitysWidth) {
  constexpr uint32_t kBlack = 0x000000, kShadow = 0x808080;
  struct Edge {
    std::string what;
    TPoint from;  // on the screen, the outermost pixel
    int step;     // inwards along the row: +1 from a left side, -1 from a right one
    std::vector<std::pair<uint32_t, int>> lines;  // each colour and its width in lines
  };
  for (int dpi : {72, 96, 120, 143, 144, 192, 240, 248, 288}) {
    SCOPED_TRACE("dpi " + std::to_string(dpi));
    const int line = std::max(1, int(std::lround(dpi / 96.0)));
    int measured = 0;
    auto measure = [&](gui::HeadlessBackend& b, const std::vector<Edge>& edges) {
      const TBitmap& screen = b.Compose();
      for (const Edge& e : edges) {
        int x = e.from.X;
        for (const auto& [rgb, lines] : e.lines) {
          int width = 0;
          for (; screen.PixelRGB(x, e.from.Y) == rgb; x += e.step) ++width;
          EXPECT_EQ(width, lines * line) << e.what << ", the run of " << std::hex << rgb;
        }
        ++measured;
      }
    };
    auto intro = [&](gui::HeadlessBackend& b) {
      TPoint o = b.ClientOrigin(Form1->Handle());
      const int border = gui::classic::WindowFrame(gui::ScreenDensity()).Border();
      const TMemo& memo = *Form1->Memo1;
      const TButton& button = *Form1->Button1;
      measure(b, {{"the frame's right", {o.X + Form1->Width() + border - 1, o.Y + 10}, -1, {{kBlack, 1}, {kShadow, 1}}},
                  {"the memo's left", {o.X + memo.Left(), o.Y + memo.Top() + memo.Height() / 2}, 1,
                   {{kShadow, 1}, {kBlack, 1}}},
                  {"the focused default button's right",
                   {o.X + button.Left() + button.Width() - 1, o.Y + button.Top() + button.Height() / 3}, -1,
                   {{kBlack, 2}, {kShadow, 1}}}});
    };
    auto steps = [&](gui::HeadlessBackend& b) {
      TPoint o = b.ClientOrigin(Form2->Handle());
      const TControl& panel = *Form2->Panel1;
      measure(b, {{"the picture's frame, right", {o.X + panel.Left() + panel.Width() - 1, o.Y + panel.Top() + 3}, -1,
                   {{kShadow, 1}}}});
    };
    RunProgram("key Tab\nprobe intro\nkey Return\nwait 100\nprobe steps\n", {{"intro", intro}, {"steps", steps}},
               {3000, 2000, 24, dpi});
    EXPECT_EQ(measured, 4) << "every probe ran";
  }
}

// The screen as the user sees it at a point of the script.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

std::string Screens(const std::string& script, int dpi, std::vector<Shot>& shots) {
  return RunProgram(script,
                    {{"shot", [&](gui::HeadlessBackend& b) {
                        const TBitmap& screen = b.Compose();
                        Shot shot{screen.Width(), screen.Height(), {}};
                        for (int y = 0; y < screen.Height(); ++y)
                          shot.pixels.insert(shot.pixels.end(), screen.Row32(y), screen.Row32(y) + screen.Width());
                        shots.push_back(std::move(shot));
                      }}},
                    {1600, 1200, 24, dpi});
}

bool Same(const Shot& a, const Shot& b, std::string& where) {
  if (a.width != b.width || a.height != b.height) return where = "sizes differ", false;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    if (a.pixels[i] != b.pixels[i])
      return where = std::to_string(i % size_t(a.width)) + "," + std::to_string(i / size_t(a.width)), false;
  return true;
}

// The trace without the lines that hold `part`.
std::string Without(const std::string& trace, const std::string& part) {
  std::string out;
  for (size_t at = 0, end; at < trace.size(); at = end + 1) {
    end = trace.find('\n', at);
    std::string line = trace.substr(at, end - at + 1);
    if (line.find(part) == std::string::npos) out += line;
  }
  return out;
}

// The windows at every stage, once from a start at 192 ppi and once come to 192 ppi at a stage
// before (and once gone to 144 and back to 96, which must leave nothing of either behind).
TEST(Density, ADensityComeToWhileRunningLaysOutAsAStartAtIt) {
  const std::string stages =
      "probe shot\nclick Form1.Button1\nwait 7500\nprobe shot\nwait 500\nprobe shot\nclick notice\n"
      "wait 5000\nprobe shot\nclick notice\nwait 100\nprobe shot\n";
  struct Case {
    const char* name;
    int startDpi, wantDpi;
    std::string script;
  } cases[] = {
      {"at the start", 96, 192, "density 192\n" + stages},
      {"during the steps", 96, 192, "click Form1.Button1\nwait 3000\ndensity 192\nquit\n"},
      {"in the sit-still notice", 96, 192, "click Form1.Button1\nwait 8000\ndensity 192\nquit\n"},
      {"there and back", 96, 96, "density 144\ndensity 96\n" + stages},
  };
  std::vector<Shot> reference;
  Screens(stages, 192, reference);
  std::vector<Shot> plain;
  const std::string plainTrace = Screens(stages, 96, plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.script.find("quit") != std::string::npos) {
      // Mid-sequence: the screen after the change against the same moment of a start at 192.
      std::string upTo = c.script.substr(0, c.script.find("density"));
      std::vector<Shot> came, started;
      Screens(upTo + "density 192\nprobe shot\n", c.startDpi, came);
      Screens(upTo + "probe shot\n", c.wantDpi, started);
      ASSERT_EQ(came.size(), 1u);
      ASSERT_EQ(started.size(), 1u);
      std::string where;
      EXPECT_TRUE(Same(came[0], started[0], where)) << "first difference at " << where;
      continue;
    }
    std::vector<Shot> shots;
    std::string trace = Screens(c.script, c.startDpi, shots);
    const std::vector<Shot>& want = c.wantDpi == 192 ? reference : plain;
    ASSERT_EQ(shots.size(), want.size());
    for (size_t i = 0; i < shots.size(); ++i) {
      std::string where;
      EXPECT_TRUE(Same(shots[i], want[i], where)) << "stage " << i << ": first difference at " << where;
    }
    if (c.wantDpi == 96) EXPECT_EQ(Without(trace, " density "), plainTrace);
  }
}

}  // namespace
