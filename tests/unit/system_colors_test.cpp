// The user's own system colours, where the window system has them: the windows are drawn in them
// from the start, and a change of them repaints every window shown. The headless backend stands
// in for such a window system here; elsewhere the standard scheme stays.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/base/color.h"
#include "gui/graphics/bitmap.h"
#include "gui/platform/headless/headless.h"
#include "program_probes.h"
#include "windows/unit1.h"

namespace {

using program_probes::RunProgram;

// Every colour with red above green above blue, 40 apart or more: text smoothed between two of
// them keeps that order, and no colour of the standard scheme has it (all are grey, or blue or
// green or cyan or pale yellow). So a pixel without it was drawn in some other scheme's colour.
TColorScheme UserScheme() {
  TColorScheme s{};
  for (int i = 0; i < kSystemColorCount; ++i) {
    int r = 250 - i * 2, g = 160 - i * 3, b = 40 - i;  // 0x00BBGGRR
    s[size_t(i)] = TColor(b << 16 | g << 8 | r);
  }
  return s;
}

bool RedOverGreenOverBlue(uint32_t pixel) {  // 0x00RRGGBB
  int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
  return r > g && g > b;
}

// The intro window's client area on the screen, 0x00RRGGBB.
struct Client {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Client IntroClient(gui::HeadlessBackend& backend) {
  const TBitmap& screen = backend.Compose();
  TPoint origin = backend.ClientOrigin(Form1->Handle());
  Client c;
  c.width = Form1->Width();
  c.height = Form1->Height();
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) c.pixels.push_back(screen.Row32(origin.Y + y)[origin.X + x] & 0xFFFFFF);
  return c;
}

// Where the intro window shows one system colour and nothing else: the memo's sunken edge and
// its empty corner, the form between memo and button, the default button's frame and bevels.
struct Spot {
  TPoint at;
  TColor color;
};
const Spot kSpots[] = {
    {{0, 0}, clBtnShadow},     {{1, 1}, cl3DDkShadow},    {{336, 256}, clBtnHighlight},
    {{335, 255}, cl3DLight},   {{333, 253}, clWindow},    {{5, 260}, clBtnFace},
    {{0, 264}, cl3DDkShadow},  {{1, 265}, clBtnHighlight}, {{2, 266}, cl3DLight},
    {{4, 268}, clBtnFace},
};

// What is wrong with `c` as the intro window drawn in `scheme`; empty when nothing is.
std::string Faults(const Client& c, const TColorScheme& scheme, bool wholeInUserScheme) {
  std::string faults;
  for (const Spot& s : kSpots) {
    uint32_t want = uint32_t(scheme[size_t(s.color & 0xFF)]);
    want = (want & 0xFF) << 16 | (want & 0xFF00) | (want >> 16 & 0xFF);
    if (c.At(s.at.X, s.at.Y) != want)
      faults += "(" + std::to_string(s.at.X) + "," + std::to_string(s.at.Y) + ") is not system colour " +
                std::to_string(s.color & 0xFF) + "; ";
  }
  if (wholeInUserScheme) {
    int foreign = 0;
    for (uint32_t p : c.pixels) foreign += !RedOverGreenOverBlue(p);
    if (foreign) faults += std::to_string(foreign) + " pixels in colours of another scheme; ";
  }
  return faults;
}

TEST(SystemColors, TheIntroWindowIsDrawnInTheUsersColoursFromTheStart) {
  Client seen;
  RunProgram("probe look\n", {{"look", [&](gui::HeadlessBackend& b) { seen = IntroClient(b); }}}, {},
             UserScheme());
  ASSERT_EQ(seen.width, 337);
  EXPECT_EQ(Faults(seen, UserScheme(), true), "");

  // The text is there, in the user's window text colour.
  uint32_t text = uint32_t(UserScheme()[8]);
  text = (text & 0xFF) << 16 | (text & 0xFF00) | (text >> 16 & 0xFF);
  int textPixels = 0;
  for (int y = 3; y < 254; ++y)
    for (int x = 3; x < 334; ++x) textPixels += seen.At(x, y) == text;
  EXPECT_GT(textPixels, 150);

  // The next program on a screen without colours of its own has the standard scheme again.
  Client plain;
  RunProgram("probe look\n", {{"look", [&](gui::HeadlessBackend& b) { plain = IntroClient(b); }}});
  EXPECT_EQ(Faults(plain, StandardColorScheme(), false), "");
}

TEST(SystemColors, AChangeRepaintsTheShownWindowsAndTheWindowsShownLater) {
  Client before, changed, same, back, progress;
  int presentsAfterNoChange = -1;
  int presents = 0;
  TColorScheme user = UserScheme();
  std::string trace = RunProgram(
      "probe before\nprobe change\nprobe changed\nprobe again\nprobe same\nprobe back\nprobe look-back\n"
      "probe change\nkey Tab\nkey Return\nwait 100\nprobe progress\n",
      {{"before",
        [&](gui::HeadlessBackend& b) {
          before = IntroClient(b);
          b.OnPresent = [&](gui::NativeHandle, const TRect&) { ++presents; };
        }},
       {"change", [&](gui::HeadlessBackend& b) { b.ChangeSystemColors(user); }},
       {"changed", [&](gui::HeadlessBackend& b) { changed = IntroClient(b); }},
       // The system announces a change that leaves the colours as they are (a second window's
       // copy of the same message, a setting beside the colours): nothing is painted for it.
       {"again",
        [&](gui::HeadlessBackend& b) {
          presents = 0;
          b.ChangeSystemColors(user);
        }},
       {"same",
        [&](gui::HeadlessBackend& b) {
          presentsAfterNoChange = presents;
          same = IntroClient(b);
        }},
       {"back", [&](gui::HeadlessBackend& b) { b.ChangeSystemColors(std::nullopt); }},
       {"look-back", [&](gui::HeadlessBackend& b) { back = IntroClient(b); }},
       {"progress", [&](gui::HeadlessBackend& b) {
          // The progress window was hidden through every change: it shows in today's colours.
          const TBitmap& screen = b.Compose();
          TPoint o = b.ClientOrigin(Form2->Handle());
          progress.width = 1;
          progress.pixels.push_back(screen.Row32(o.Y + 2)[o.X + 2] & 0xFFFFFF);
        }}});
  ASSERT_EQ(before.width, 337) << trace;
  EXPECT_EQ(Faults(before, StandardColorScheme(), false), "");
  EXPECT_EQ(Faults(changed, user, true), "");
  EXPECT_EQ(presentsAfterNoChange, 0);
  EXPECT_EQ(same.pixels, changed.pixels);
  EXPECT_TRUE(back.pixels == before.pixels) << "the standard scheme again, to the pixel";
  ASSERT_EQ(progress.pixels.size(), 1u) << trace;
  EXPECT_TRUE(RedOverGreenOverBlue(progress.pixels[0])) << std::hex << progress.pixels[0];
}

}  // namespace
