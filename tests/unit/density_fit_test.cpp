// A screen too small for its density: the windows are laid out at the largest density at which
// every one of them fits, so nothing is ever cut where a lower density could show it whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/base/densityfit.h"
#include "gui/forms/application.h"
#include "tests/unit/program_probes.h"
#include "windows/unit1.h"
#include "windows/unit2.h"

namespace {

using program_probes::RunProgram;

TEST(DensityFit, TheLargestDensityAtWhichEveryNeedFits) {
  const std::vector<gui::LayoutNeed> needs = {{{192, 108}, {343, 305}}, {{0, 0}, {0, 200}}};
  const TRect area{0, 0, 1280, 800};
  const struct {
    int system, want;
  } cases[] = {
      {96, 96},    // fits at the system's: kept
      {192, 192},  // 108 + 305 * 2 = 718: still inside
      // 108 + 305 * p / 96 <= 800 up to p = 217; 192 + 343 * p / 96 <= 1280 up to 304.
      {240, 217},
      {48, 48},
      {30, 30},    // below the smallest: the system's, never more
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.system));
    EXPECT_EQ(gui::FitDensity(needs, area, gui::Density(c.system)).PixelsPerInch(), c.want);
  }
  // A work area whose corner is not the screen's: a panel along the top leaves less below.
  EXPECT_EQ(gui::FitDensity(needs, {0, 40, 1280, 760}, gui::Density(240)).PixelsPerInch(), 205);
  // Nothing fits: the smallest density, not nothing.
  EXPECT_EQ(gui::FitDensity(needs, {0, 0, 100, 100}, gui::Density(192)).PixelsPerInch(), gui::kSmallestFitPixelsPerInch);

  gui::DensityChoice choice(gui::Density(240), area);
  EXPECT_EQ(choice.Chosen().PixelsPerInch(), 240);  // no needs told yet
  choice.SetNeeds(needs);
  EXPECT_EQ(choice.Chosen().PixelsPerInch(), 217);
  EXPECT_FALSE(choice.Update(gui::Density(260), area));  // the same choice: nothing to lay out
  EXPECT_TRUE(choice.Update(gui::Density(144), area));
  EXPECT_EQ(choice.Chosen().PixelsPerInch(), 144);
  EXPECT_EQ(choice.System().PixelsPerInch(), 144);
}

// The whole sequence at a density its screen is too small for, started there and come to at the
// intro: every window shown inside the screen at every stage, the quit button whole.
TEST(DensityFit, EveryWindowInsideASmallScreenAtAHighDensity) {
  const std::string stages =
      "probe look\nclick Form1.Button1\nwait 7500\nprobe look\nwait 500\nprobe look\nclick notice\n"
      "wait 5000\nprobe look\nclick notice\nwait 100\nprobe look\n";
  const struct {
    int width, height, dpi;
  } screens[] = {{1280, 800, 192}, {1920, 1080, 240}};
  for (const auto& s : screens) {
    for (bool cameTo : {false, true}) {
      SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " at " + std::to_string(s.dpi) +
                   (cameTo ? ", come to at the intro" : ", from the start"));
      int looks = 0, chosen = 0;
      const TRect screen{0, 0, s.width, s.height};
      auto look = [&](gui::HeadlessBackend& b) {
        ++looks;
        chosen = b.ScreenDensity().PixelsPerInch();
        for (TForm* f : Application->Windows()) {
          if (!f->Visible()) continue;
          SCOPED_TRACE(f->Name);
          gui::FrameInsets in = b.Insets(f->Frame());
          TPoint o = b.ClientOrigin(f->Handle());
          TRect outer{o.X - in.left, o.Y - in.top, o.X + f->Width() + in.right, o.Y + f->Height() + in.bottom};
          EXPECT_EQ(outer.Intersect(screen), outer);
        }
        if (Form2->Visible()) {
          TPoint o = b.ClientOrigin(Form2->Handle());
          TButton* quit = Form2->Button1;
          TRect button = TRect::FromBounds(o.X + quit->Left(), o.Y + quit->Top(), quit->Width(), quit->Height());
          EXPECT_EQ(button.Intersect(screen), button) << "the quit button cut";
        }
      };
      const int startDpi = cameTo ? 96 : s.dpi;
      RunProgram((cameTo ? "density " + std::to_string(s.dpi) + "\n" : std::string()) + stages, {{"look", look}},
                 {s.width, s.height, 24, startDpi});
      EXPECT_EQ(looks, 5);
      // Lowered, but no further than it had to be.
      EXPECT_LT(chosen, s.dpi);
      EXPECT_GT(chosen, s.dpi * 3 / 4);
    }
  }
}

}  // namespace
