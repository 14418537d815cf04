// The progress window: its notice text, how the staged sequence goes on after the sit-still
// notice, and what the headless screen shows from the first marker to the revealed picture.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui/graphics/bitmap.h"
#include "gui/platform/headless/headless.h"
#include "picture/jpegimage.h"
#include "windows/unit2.h"
#include "windows/unit3.h"
#include "program_probes.h"

namespace {

using program_probes::Appears;
using program_probes::Count;
using program_probes::RunProgram;

TEST(ProgressWindow, SitStillTextIs211BytesWithABareCarriageReturn) {
  AnsiString text = SitStillText();
  EXPECT_EQ(text.size(), 211u);
  EXPECT_EQ(text,
            "NU KOMMER FOTOGRAFERINGEN ATT SKE!!!\r"
            "Det tar ett par sekunder att ta bilden och d\xE4rf\xF6r M\xC5STE du sitta helt stilla.. "
            "Bilden blir b\xE4st i mitten av sk\xE4rmen, koncentrera dig d\xE4rf\xF6r p\xE5 det korset som finns "
            "centrerat.");
  EXPECT_EQ(text.find('\n'), AnsiString::npos);
}

TEST(ProgressWindow, SequenceGoesOnHoweverTheSitStillNoticeIsDismissed) {
  for (const char* dismiss : {"click notice", "key Return", "key space", "key Escape", "close notice"}) {
    SCOPED_TRACE(dismiss);
    std::string trace = RunProgram(std::string("click Form1.Button1\nwait 9000\n") + dismiss + "\nwait 10\n");
    // Dismissed at 9000: the rest of the handler runs then, in its order.
    EXPECT_NE(trace.find("9000 notice close\n"
                         "9000 show Form3\n"
                         "9000 cursor Form3 none\n"
                         "9000 timer Form3.Timer1 on\n"
                         "9000 active Form3\n"
                         "9000 visible Form2.Label8\n"
                         "9000 visible Form2.Image1\n"
                         "9000 timer Form2.Timer1 off\n"),
              std::string::npos)
        << trace;
    EXPECT_EQ(Count(trace, "fire Form2.Timer1"), 1u);
    EXPECT_EQ(Count(trace, "terminate"), 0u) << "the keys went to the notice, not to the quit button";
  }
}

bool Red(uint32_t rgb) { return rgb == 0xFF0000u; }
bool Dark(uint32_t rgb) { return (rgb >> 16) < 0x80 && ((rgb >> 8) & 0xFF) < 0x80 && (rgb & 0xFF) < 0x80; }

// The progress window covers the screen from (0, 0), so screen and client coordinates agree.
struct Screen {
  const TBitmap& s;
  int Dark(const TRect& r) const {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) n += ::Dark(s.PixelRGB(x, y));
    return n;
  }
  // Red pixels and where they are.
  int Red(const TRect& r, TRect* box = nullptr) const {
    int n = 0;
    TRect b{r.Right, r.Bottom, r.Left, r.Top};
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (::Red(s.PixelRGB(x, y))) {
          ++n;
          b = {std::min(b.Left, x), std::min(b.Top, y), std::max(b.Right, x + 1), std::max(b.Bottom, y + 1)};
        }
    if (box) *box = b;
    return n;
  }
};

constexpr int kRowTops[4] = {0, 16, 32, 48};

// Which OK markers the screen shows, and that each stands where it belongs: right of its step
// label, from x = 176, within its label's line.
std::vector<bool> MarkersOnScreen(const Screen& screen, int markerWidth) {
  std::vector<bool> shown;
  EXPECT_EQ(screen.Red({0, 0, 176, 64}), 0) << "no red left of the markers' column";
  for (int top : kRowTops) {
    TRect box;
    int n = screen.Red({0, top, 400, top + 16}, &box);
    shown.push_back(n > 0);
    if (n == 0) continue;
    EXPECT_GE(box.Left, 176);
    EXPECT_LE(box.Right, 176 + markerWidth);
    EXPECT_GE(box.Top, top);
    EXPECT_LE(box.Bottom, top + 13);
    EXPECT_GT(n, 20) << "a bold OK! has many pure red pixels";
  }
  return shown;
}

TEST(ProgressWindow, MarkersComeOneByOneBesideTheirSteps) {
  struct Moment {
    const char* script;
    std::vector<bool> markers;
    bool captionSeen;
  };
  const Moment moments[] = {
      {"wait 10\n", {false, false, false, false}, true},
      {"wait 3999\n", {false, false, false, false}, true},
      {"wait 4000\n", {true, false, false, false}, true},
      {"wait 6999\n", {true, false, false, false}, true},
      {"wait 7000\n", {true, true, false, false}, true},
      // The third marker is seen behind the sit-still notice.
      {"wait 8000\n", {true, true, true, false}, true},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.script);
    bool looked = false;
    RunProgram(std::string("click Form1.Button1\n") + m.script + "probe look\n",
               {{"look", [&](gui::HeadlessBackend& b) {
                   looked = true;
                   Screen screen{b.Compose()};
                   EXPECT_EQ(MarkersOnScreen(screen, Form2->Label5->Width()), m.markers);
                   // Four step labels, each on its own line with background between the lines.
                   for (int top : kRowTops) {
                     EXPECT_GT(screen.Dark({0, top, 157, top + 13}), 40) << "step label at y=" << top;
                     EXPECT_EQ(screen.Dark({0, top + 13, 400, top + 16}), 0) << "gap under y=" << top;
                   }
                   // The frame's caption "Inväntar data..." in the middle of the frame.
                   EXPECT_EQ(screen.Dark({60, 84 + 140, 250, 84 + 172}) > 100, m.captionSeen);
                   EXPECT_EQ(screen.s.PixelRGB(0, 84), 0xFFFFFFu) << "the frame's bevel";
                 }}});
    EXPECT_TRUE(looked);
  }
}

// Every pixel of the frame, client (0, 84) to (312, 396), is picture pixel (x + 120, y - 84 + 16).
void ExpectFrameShowsPicture(const TBitmap& screen, const TBitmap& picture) {
  int wrong = 0;
  for (int y = 0; y < 313; ++y)
    for (int x = 0; x < 313; ++x) wrong += screen.PixelRGB(x, 84 + y) != picture.PixelRGB(120 + x, 16 + y);
  EXPECT_EQ(wrong, 0);
  // Right of and below the frame is background again: the picture is clipped to it.
  for (int y = 84; y < 397; ++y) ASSERT_EQ(screen.PixelRGB(313, y), 0xC0C0C0u) << "right of the frame, y=" << y;
  for (int x = 140; x < 313; ++x) ASSERT_EQ(screen.PixelRGB(x, 397), 0xC0C0C0u) << "below the frame, x=" << x;
}

const TJPEGImage* ResultPicture() { return dynamic_cast<const TJPEGImage*>(Form2->Image1->Picture().Graphic()); }

TEST(ProgressWindow, FinalStateShowsFourMarkersAndThePictureClippedToTheFrame) {
  bool looked = false;
  std::string trace = RunProgram(
      "click Form1.Button1\nwait 8000\nclick notice\nwait 5000\nclick notice\nwait 60000\nprobe final\n",
      {{"final", [&](gui::HeadlessBackend& b) {
          looked = true;
          const TJPEGImage* jpeg = ResultPicture();
          ASSERT_TRUE(jpeg && jpeg->Bitmap());
          const TBitmap& picture = *jpeg->Bitmap();
          ASSERT_EQ(picture.Width(), 500);
          ASSERT_EQ(picture.Height(), 375);
          EXPECT_EQ(Form2->Image1->BoundsRect(), (TRect{-120, -16, 380, 359}));
          const TBitmap& screen = b.Compose();
          Screen s{screen};
          EXPECT_EQ(MarkersOnScreen(s, Form2->Label8->Width()), (std::vector<bool>{true, true, true, true}));
          for (int top : kRowTops) EXPECT_GT(s.Dark({0, top, 157, top + 13}), 40) << "step label at y=" << top;
          ExpectFrameShowsPicture(screen, picture);
          // The search finds a piece of the visible region where it belongs ...
          EXPECT_TRUE(Appears(screen, picture, 250, 150, 10, 10));
          // ... but the red mark near the picture's lower right corner is nowhere on the screen.
          EXPECT_FALSE(Appears(screen, picture, 470, 340, 10, 10));
          EXPECT_FALSE(Form2->Timer1->Enabled() || Form2->Timer2->Enabled() || Form2->Timer3->Enabled());
          EXPECT_TRUE(b.IsShown(Form2->Handle()));
          EXPECT_FALSE(b.IsShown(Form3->Handle()));
        }}});
  EXPECT_TRUE(looked);
  EXPECT_EQ(Count(trace, "jpeg decode"), 1u) << trace;
}

// Where the backend asks for a repaint in bands, the bands follow one another down the window, end
// where the repaint ends, and the pixels are those of a repaint in one piece: the step labels, the
// markers and the picture all lie across some band's edge at one count or another.
TEST(ProgressWindow, ARepaintInBandsPaintsWhatARepaintInOnePieceDoes) {
  int checked = 0;
  RunProgram(
      "click Form1.Button1\nwait 8000\nclick notice\nwait 5000\nclick notice\nwait 60000\nprobe bands\n",
      {{"bands", [&](gui::HeadlessBackend& b) {
          auto repaint = [&](int bands, const TRect& r) {
            std::vector<TRect> presented;
            b.Bands = [bands](const TRect&) { return bands; };
            b.OnPresent = [&](gui::NativeHandle window, const TRect& p) {
              if (window == Form2->Handle()) presented.push_back(p);
            };
            Form2->InvalidateRect(r);
            Form2->PaintInvalid();
            b.Bands = nullptr;
            b.OnPresent = nullptr;
            return presented;
          };
          TRect all = Form2->ClientRect();
          for (TRect r : {all, TRect{3, 5, 400, 371}}) {
            repaint(1, r);
            const TBitmap& backing = Form2->Backing();
            std::vector<uint32_t> whole;
            for (int y = 0; y < backing.Height(); ++y)
              whole.insert(whole.end(), backing.Row32(y), backing.Row32(y) + backing.Width());
            for (int bands : {2, 7, 13}) {
              SCOPED_TRACE(bands);
              // Scribbled over first, so that nothing left from the last repaint can pass for it.
              const_cast<TBitmap&>(backing).Canvas().FillRect(all, clFuchsia);
              std::vector<TRect> presented = repaint(bands, r);
              ASSERT_EQ(presented.size(), size_t(bands));
              for (size_t i = 0; i < presented.size(); ++i) {
                EXPECT_EQ(presented[i].Left, r.Left);
                EXPECT_EQ(presented[i].Right, r.Right);
                EXPECT_EQ(presented[i].Top, i ? presented[i - 1].Bottom : r.Top);
                EXPECT_GT(presented[i].Height(), 0);
              }
              EXPECT_EQ(presented.back().Bottom, r.Bottom);
              int differ = 0;
              for (int y = r.Top; y < r.Bottom; ++y)
                for (int x = r.Left; x < r.Right; ++x)
                  differ += backing.Row32(y)[x] != whole[size_t(y) * size_t(backing.Width()) + size_t(x)];
              EXPECT_EQ(differ, 0);
              ++checked;
            }
          }
        }}});
  EXPECT_EQ(checked, 6);
}

TEST(ProgressWindow, OnDenserScreensThePictureGrowsWithTheFrameAndFillsIt) {
  for (int dpi : {96, 120, 144}) {
    SCOPED_TRACE(dpi);
    bool looked = false;
    gui::HeadlessOptions screen;
    screen.dpi = dpi;
    auto final = [&](gui::HeadlessBackend& b) {
      looked = true;
      const TRect frame = Form2->Panel1->BoundsRect();
      const TRect image = Form2->Image1->BoundsRect();  // in the frame's coordinates
      auto scaled = [dpi](int v) { return double(v) * dpi / 96; };
      EXPECT_NEAR(frame.Top, scaled(84), 1);
      EXPECT_NEAR(frame.Width(), scaled(313), 1);
      EXPECT_NEAR(frame.Height(), scaled(313), 1);
      EXPECT_NEAR(image.Left, scaled(-120), 1);
      EXPECT_NEAR(image.Top, scaled(-16), 1);
      EXPECT_NEAR(image.Width(), scaled(500), 0.5);
      EXPECT_NEAR(image.Height(), scaled(375), 0.5);
      const TJPEGImage* jpeg = ResultPicture();
      ASSERT_TRUE(jpeg && jpeg->Bitmap());
      const TBitmap& screen = b.Compose();
      // Inside the frame: the picture where it reaches, the frame's own face and bevel elsewhere
      // (nowhere, as the picture covers the frame at every density).
      int wrong = 0, face = 0;
      for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) {
          uint32_t seen = screen.PixelRGB(frame.Left + x, frame.Top + y);
          if (image.Contains({x, y})) {
            wrong += seen != jpeg->Bitmap()->PixelRGB(x - image.Left, y - image.Top);
            continue;
          }
          bool bevelLight = (y == 0 && x < frame.Width() - 1) || (x == 0 && y < frame.Height() - 1);
          bool bevelDark = y == frame.Height() - 1 || x == frame.Width() - 1;
          uint32_t want = bevelLight ? 0xFFFFFFu : bevelDark ? 0x808080u : 0xC0C0C0u;
          wrong += seen != want;
          face += !bevelLight && !bevelDark;
        }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(face, 0) << "the picture fills the frame";
    };
    RunProgram("click Form1.Button1\nwait 8000\nclick notice\nwait 5000\nclick notice\nwait 10\nprobe final\n",
               {{"final", final}}, screen);
    EXPECT_TRUE(looked);
  }
}

TEST(ProgressWindow, CoveringAndUncoveringRepaintsThePictureWithoutDecodingAgain) {
  bool invalidWhileCovered = false, invalidAfter = true, checked = false;
  std::string trace = RunProgram(
      "click Form1.Button1\nwait 8000\nclick notice\nwait 5000\nclick notice\nwait 100\n"
      "probe cover\nwait 1000\nprobe covered\nprobe uncover\nwait 10\nprobe check\n",
      {{"cover", program_probes::CoverProgressWindow},
       {"covered", [&](gui::HeadlessBackend&) {
          invalidWhileCovered = Form2->HasInvalid();
          EXPECT_EQ(Form2->Backing().Width(), 0) << "a covered window keeps no pixels";
        }},
       {"uncover", program_probes::UncoverProgressWindow},
       {"check", [&](gui::HeadlessBackend& b) {
          checked = true;
          invalidAfter = Form2->HasInvalid();
          const TJPEGImage* jpeg = ResultPicture();
          ASSERT_TRUE(jpeg && jpeg->Bitmap());
          ExpectFrameShowsPicture(b.Compose(), *jpeg->Bitmap());
        }}});
  ASSERT_TRUE(checked);
  EXPECT_TRUE(invalidWhileCovered) << "a covered window waits to be painted";
  EXPECT_FALSE(invalidAfter) << "uncovered, it was painted";
  EXPECT_EQ(Count(trace, "jpeg decode"), 1u) << trace;
  EXPECT_EQ(Count(trace, "error"), 0u) << trace;
}

// One screen of pixels: while the capture window covers the progress window, only the capture
// window holds any; the notice over it keeps its own small ones.
TEST(ProgressWindow, OnlyTheWindowsOnTopHoldPixels) {
  int checks = 0;
  auto held = [](TForm* f) { return f->Backing().Width() * f->Backing().Height(); };
  RunProgram("click Form1.Button1\nwait 8000\nprobe sitStill\nclick notice\nwait 5000\nprobe completion\n"
             "click notice\nwait 10\nprobe final\n",
             {{"sitStill", [&](gui::HeadlessBackend&) {
                 ++checks;
                 EXPECT_EQ(held(Form2), Form2->Width() * Form2->Height()) << "the notice leaves most of it in view";
                 EXPECT_EQ(held(Form3), 0);
               }},
              {"completion", [&](gui::HeadlessBackend&) {
                 ++checks;
                 EXPECT_EQ(held(Form2), 0);
                 EXPECT_EQ(held(Form3), Form3->Width() * Form3->Height());
               }},
              {"final", [&](gui::HeadlessBackend&) {
                 ++checks;
                 EXPECT_EQ(held(Form2), Form2->Width() * Form2->Height());
                 EXPECT_EQ(held(Form3), 0);
               }}});
  EXPECT_EQ(checks, 3);
}

// A marker turning visible puts its own box on the screen, not the window.
TEST(ProgressWindow, AMarkerTurningVisiblePresentsOnlyItsLabel) {
  std::vector<TRect> presented;
  TRect marker;
  RunProgram("click Form1.Button1\nwait 3990\nprobe watch\nwait 20\nprobe stop\n",
             {{"watch", [&](gui::HeadlessBackend& b) {
                 b.OnPresent = [&](gui::NativeHandle window, const TRect& r) {
                   if (window == Form2->Handle()) presented.push_back(r);
                 };
               }},
              {"stop", [&](gui::HeadlessBackend& b) {
                 b.OnPresent = nullptr;
                 marker = Form2->Label5->BoundsRect();
                 EXPECT_TRUE(Form2->Label5->Visible());
               }}});
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_EQ(presented[0], marker);
}

}  // namespace
