// The intro window as the user meets it: its stored text, the read-only memo, and what the
// headless screen shows of it. The program runs from a script; probes look at it while it runs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gui/graphics/bitmap.h"
#include "gui/platform/headless/headless.h"
#include "windows/unit1.h"
#include "program_probes.h"

namespace {

using program_probes::RunProgram;

// The 17 stored lines, byte for byte (Windows-1252; the trailing spaces belong to the lines).
const std::vector<std::string> kIntroLines = {
    "Vindara 1.0 bygger p\xE5 en revolutionerande teknik som ",
    "utvecklades som ett examensarbete i elektrofysik p\xE5 Vretholm ",
    "Tekniska H\xF6gskola av Kelvo Tramsell, Orvid Bjurn\xE4s och Ansgren ",
    "Lydemark.",
    "",
    "N\xE5got f\xF6renklat s\xE5 byggar det p\xE5 att din datorsk\xE4rm skickar ut ",
    "st\xE4ndiga elektromagnetiska pulser som reflekteras och \xE5terkastas in i ",
    "bilden. Sedan ett par \xE5r tillbaka s\xE5 byggs alla nya sk\xE4rmar, b\xE5"
    "de TFT ",
    "och CRT med ett avancerat filter som m\xE4ter den reflekterade ",
    "str\xE5lningen f\xF6r att p\xE5 ett mycket exakt s\xE4tt f\xE5 kontrasten att bli oerh\xF6rt ",
    "h\xF6g! Detta filter \xE4r orsaken till att det idag g\xE5r att med hj\xE4lp av denna ",
    "nya teknik ta enkla fotografier med hj\xE4lp av en helt vanlig sk\xE4rm.",
    "",
    "Detta program ger dig helt enkelt m\xF6jlighet att testa denna ",
    "fascinerande, banbrytande teknik och \xE4ven om kvalit\xE9n inte \xE4r perfekt ",
    "\xE4nnu s\xE5 kan man \xE5tminstonde ana vad som d\xF6ljer sig framf\xF6r ",
    "sk\xE4rmen...",
};

TEST(IntroWindow, MemoHoldsTheSeventeenStoredLinesByteForByte) {
  std::vector<std::string> lines;
  std::string caption;
  bool selected = true;
  RunProgram("probe read\n", {{"read", [&](gui::HeadlessBackend&) {
                               lines = Form1->Memo1->Lines();
                               caption = Form1->Caption();
                               selected = Form1->Memo1->HasSelection();
                             }}});
  ASSERT_EQ(lines.size(), 17u);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], kIntroLines[i]) << "line " << i + 1;
  EXPECT_EQ(caption, "Vindara 1.0");
  EXPECT_FALSE(selected) << "the memo takes the focus without selecting its text";
}

TEST(IntroWindow, NoKeyChangesTheReadOnlyText) {
  // Every key that would edit a writable memo, pressed where it could do harm: at the start, after
  // moving into the text, and with a selection.
  std::vector<std::string> after;
  bool stillShown = false;
  std::string trace = RunProgram(
      "type hej då\n"
      "key BackSpace\nkey Delete\nkey ctrl+v\nkey Return\nkey space\n"
      "key Down\nkey Down\nkey End\nkey BackSpace\nkey Return\ntype x\n"
      "key shift+Up\nkey shift+Left\nkey Delete\nkey BackSpace\ntype y\nkey ctrl+v\nkey Return\n"
      "probe read\n",
      {{"read", [&](gui::HeadlessBackend& b) {
          after = Form1->Memo1->Lines();
          stillShown = b.IsShown(Form1->Handle());
        }}});
  EXPECT_EQ(after, kIntroLines);
  EXPECT_TRUE(stillShown);
  // Return went to the memo each time: the sequence never started (the intro window is hidden
  // only by the shutdown after the script's end).
  std::string beforeEnd = trace.substr(0, trace.find(" end\n"));
  EXPECT_EQ(beforeEnd.find("hide Form1"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("show Form2"), std::string::npos) << trace;
}

TEST(IntroWindow, WholeTextFitsTheMemoWithEveryLineOnANewRow) {
  size_t rows = 0;
  int rowHeight = 0, rowsBottom = 0, textHeight = 0;
  std::vector<int> firstRowOfLine;
  RunProgram("probe layout\n", {{"layout", [&](gui::HeadlessBackend&) {
                            TMemo& memo = *Form1->Memo1;
                            const auto& r = memo.Rows();
                            rows = r.size();
                            rowHeight = memo.RowTop(1);
                            rowsBottom = memo.RowTop(int(r.size()));
                            textHeight = memo.TextRect().Height();
                            for (const auto& row : r)
                              if (row.start == 0) firstRowOfLine.push_back(row.line);
                          }}});
  ASSERT_GT(rowHeight, 0);
  EXPECT_GE(rows, 17u);
  EXPECT_LE(rowsBottom, textHeight) << rows << " rows of " << rowHeight << " px";
  std::vector<int> all(17);
  for (int i = 0; i < 17; ++i) all[size_t(i)] = i;
  EXPECT_EQ(firstRowOfLine, all);
}

// Pixels of the intro window on the headless screen, in its client coordinates.
struct IntroPixels {
  TPoint origin;
  const TBitmap* screen = nullptr;
  uint32_t At(int x, int y) const { return screen->PixelRGB(origin.X + x, origin.Y + y); }
};

// A one-pixel 3-D edge around `r`: top and left in `topLeft`, right and bottom in `bottomRight`,
// which also takes the top-right and bottom-left corners.
void ExpectBevel(const IntroPixels& p, const TRect& r, uint32_t topLeft, uint32_t bottomRight, const char* ring) {
  const int right = r.Right - 1, bottom = r.Bottom - 1;
  for (int x = r.Left; x < right; ++x) ASSERT_EQ(p.At(x, r.Top), topLeft) << ring << " top x=" << x;
  for (int y = r.Top; y < bottom; ++y) ASSERT_EQ(p.At(r.Left, y), topLeft) << ring << " left y=" << y;
  for (int x = r.Left; x <= right; ++x) ASSERT_EQ(p.At(x, bottom), bottomRight) << ring << " bottom x=" << x;
  for (int y = r.Top; y <= bottom; ++y) ASSERT_EQ(p.At(right, y), bottomRight) << ring << " right y=" << y;
}

void ExpectDefaultButtonFrame(const IntroPixels& p, const char* when) {
  // Button1: (0, 264), 337 x 25; its outermost ring is black.
  for (int x = 0; x < 337; ++x) {
    ASSERT_EQ(p.At(x, 264), 0x000000u) << when << " top x=" << x;
    ASSERT_EQ(p.At(x, 288), 0x000000u) << when << " bottom x=" << x;
  }
  for (int y = 264; y < 289; ++y) {
    ASSERT_EQ(p.At(0, y), 0x000000u) << when << " left y=" << y;
    ASSERT_EQ(p.At(336, y), 0x000000u) << when << " right y=" << y;
  }
}

TEST(IntroWindow, ScreenShowsSunkenMemoStripAndDefaultButton) {
  TBitmap memoFocused, buttonFocused;
  TPoint origin, formPos;
  auto grab = [&](TBitmap& into) {
    return [&into, &origin, &formPos](gui::HeadlessBackend& b) {
      origin = b.ClientOrigin(Form1->Handle());
      formPos = {Form1->Left(), Form1->Top()};
      const TBitmap& s = b.Compose();
      into.SetSize(s.Width(), s.Height());
      for (int y = 0; y < s.Height(); ++y) std::copy_n(s.Row32(y), s.Width(), into.Row32(y));
    };
  };
  RunProgram("probe memo\nkey Tab\nprobe button\n", {{"memo", grab(memoFocused)}, {"button", grab(buttonFocused)}});

  // The frame's outer corner at the stored Left/Top; the client 3 px in and below the title bar.
  EXPECT_EQ(origin, (TPoint{192 + 3, 114 + 22}));
  EXPECT_EQ(formPos, (TPoint{192, 114}));

  IntroPixels p{origin, &memoFocused};
  // Client area exactly 337 x 289: the memo's gray edge starts at its top-left corner and the
  // button's black ring ends at its bottom-right; one pixel further is frame.
  EXPECT_EQ(p.At(0, 0), 0x808080u);
  EXPECT_NE(p.At(-1, 0), 0x808080u);
  EXPECT_NE(p.At(0, -1), 0x808080u);
  EXPECT_EQ(p.At(336, 288), 0x000000u);
  EXPECT_NE(p.At(337, 288), 0x000000u);
  EXPECT_NE(p.At(336, 289), 0x000000u);

  // The memo's sunken edge: outer ring gray over white, inner ring black over light gray.
  ExpectBevel(p, {0, 0, 337, 257}, 0x808080u, 0xFFFFFFu, "outer");
  ExpectBevel(p, {1, 1, 336, 256}, 0x000000u, 0xC0C0C0u, "inner");
  // Inside the edge the memo is white with dark (anti-aliased) text on it, down to its last row.
  EXPECT_EQ(p.At(2, 2), 0xFFFFFFu);
  auto dark = [](uint32_t rgb) { return (rgb >> 16) < 0x80 && ((rgb >> 8) & 0xFF) < 0x80 && (rgb & 0xFF) < 0x80; };
  int darkPixels = 0, lowestDarkRow = 0;
  for (int y = 2; y < 255; ++y)
    for (int x = 2; x < 335; ++x)
      if (dark(p.At(x, y))) {
        ++darkPixels;
        lowestDarkRow = y;
      }
  EXPECT_GT(darkPixels, 2000) << "the 17 lines put many dark pixels on the memo";
  EXPECT_GT(lowestDarkRow, 230) << "the last line stands near the memo's bottom";

  // The 7-pixel strip of window background between memo (bottom 257) and button (top 264).
  for (int y = 257; y < 264; ++y)
    for (int x = 0; x < 337; ++x) ASSERT_EQ(p.At(x, y), 0xC0C0C0u) << "strip " << x << "," << y;

  ExpectDefaultButtonFrame(p, "memo focused");
  ExpectDefaultButtonFrame(IntroPixels{origin, &buttonFocused}, "button focused");
  // The focus shows on the button only when it has it: the dotted rectangle 4 px inside.
  int dotsMemo = 0, dotsButton = 0;
  for (int x = 4; x < 333; ++x) {
    dotsMemo += p.At(x, 268) == 0x000000u;
    dotsButton += IntroPixels{origin, &buttonFocused}.At(x, 268) == 0x000000u;
  }
  EXPECT_EQ(dotsMemo, 0);
  EXPECT_GT(dotsButton, 100);
}

}  // namespace
