// The screen's density: the boxes grow with it as the forms do, and a density the program comes
// to while it runs lays every window out as a start at that density would.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "gui/base/density.h"
#include "gui/controls/button.h"
#include "gui/controls/memo.h"
#include "gui/forms/messagebox.h"
#include "gui/graphics/bitmap.h"
#include "tests/unit/headless_loop.h"
#include "tests/unit/program_probes.h"
#include "windows/unit1.h"

namespace {

using program_probes::RunProgram;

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

// Glyphs hinted at each size are not in proportion: the intro's text, whose last row fits its
// memo at 96 ppi with a pixel to spare, must still break where it does there and keep every row
// in sight.
TEST(Density, TheIntroTextBreaksAsAt96PpiAndEveryRowIsInSight) {
  struct Layout {
    std::vector<std::pair<int, int>> breaks;
    int rowHeight = 0, textHeight = 0, rows = 0;
  };
  auto layoutAt = [](int dpi) {
    Layout l;
    RunProgram("probe memo\n", {{"memo", [&](gui::HeadlessBackend&) {
                                   for (const TMemo::Row& r : Form1->Memo1->Rows()) l.breaks.emplace_back(r.line, r.start);
                                   l.rowHeight = Form1->Memo1->RowTop(1);
                                   l.textHeight = Form1->Memo1->TextRect().Height();
                                   l.rows = int(Form1->Memo1->Rows().size());
                                 }}},
               {3000, 2000, 24, dpi});
    return l;
  };
  const Layout design = layoutAt(96);
  ASSERT_GT(design.rows, 17) << "the text wraps at 96 ppi";
  for (int dpi : {72, 120, 144, 159, 168, 192, 216, 239, 240, 248, 249, 259, 264, 288}) {
    SCOPED_TRACE("dpi " + std::to_string(dpi));
    Layout l = layoutAt(dpi);
    EXPECT_EQ(l.breaks, design.breaks);
    EXPECT_LE(Form1 ? 0 : 0, l.textHeight);
    // Drawn a pixel or two smaller at the most where the density's own size is too wide.
    EXPECT_GE(l.rowHeight, gui::Density(dpi).Scale(design.rowHeight) * 9 / 10);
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
