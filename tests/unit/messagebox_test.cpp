// The notice box and the error box: the full-stop rule, errors raised in handlers, the notice's
// wrapping and placement, the ways to dismiss it, and modality.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/controls/button.h"
#include "gui/base/density.h"
#include "gui/forms/application.h"
#include "gui/forms/messagebox.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/fontengine.h"
#include "gui/platform/headless/headless.h"
#include "tests/unit/headless_loop.h"
#include "tests/unit/program_probes.h"
#include "windows/unit1.h"
#include "windows/unit2.h"

namespace {

using program_probes::RunProgram;

bool Has(const std::string& trace, const std::string& part) { return trace.find(part) != std::string::npos; }

const char* const kToSitStillNotice = "click Form1.Button1\nwait 8000\n";

TEST(ErrorBox, FullStopIsAppendedWhenTheLastCharacterComesAfterTheFullStop) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc", "abc."},
      {"abc.", "abc."},
      {"42", "42."},
      {"JPEG error #42", "JPEG error #42."},
      {"x!", "x!"},
      {"a,", "a,"},
      {"(a)", "(a)"},
      {"a-", "a-"},
      {"", ""},
      {"/", "/."},  // the one character right after the full stop
      {"st\xF6", "st\xF6."},  // Windows-1252 letters are above 127: compared unsigned
      {"\xA0", "\xA0."},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorBoxText(message), shown) << '"' << message << '"';
}

TEST(ErrorBox, ErrorInATimerHandlerIsShownAndTheLoopGoesOn) {
  const std::vector<std::pair<std::function<void()>, std::string>> errors = {
      {[] { throw EInvalidOperation(Utf8ToAnsi("Kunde inte öppna kameran")); }, "Kunde inte öppna kameran."},
      {[] { throw std::bad_alloc(); }, "Out of memory."},
      // Not of the class library's family: the loop must not let them through either.
      {[] { throw std::length_error("vector too long"); }, "vector too long."},
      {[] { throw 42; }, "Unknown error."},
  };
  for (const auto& [raise, shown] : errors) {
    HeadlessLoop loop;
    int calls = 0;
    TTimer* t = loop.AddTimer("T", 1000, [&](TObject*) {
      if (++calls == 1) raise();
    });
    loop.Then([t] { t->SetEnabled(true); });
    loop.Wait(1500);
    loop.Key(gui::KeyCode::Return);
    loop.Wait(1000);
    loop.Run();

    EXPECT_EQ(loop.Lines("error"), (std::vector<std::string>{"1000 error \"" + shown + "\"", "1500 error close"}));
    EXPECT_EQ(loop.Lines("fire"), (std::vector<std::string>{"1000 fire T", "2000 fire T"}));
  }
}

TEST(ErrorBox, ErrorInAClickHandlerIsShownAndTheSequenceGoesOn) {
  bool form2Active = false;
  std::string trace = RunProgram(
      "probe break\nclick Form1.Button1\nwait 100\nclick Form2.Button1\nwait 100\nkey Return\nprobe after\nwait 4000\n",
      {{"break", [](gui::HeadlessBackend&) { Form2->Button1->OnClick = [](TObject*) { throw EInvalidOperation("Fel"); }; }},
       {"after", [&](gui::HeadlessBackend& b) {
          form2Active = Application->ActiveForm() == Form2 && b.Focused() == Form2->Handle();
        }}});
  EXPECT_TRUE(Has(trace, "100 error \"Fel.\"\n200 error close\n")) << trace;
  EXPECT_FALSE(Has(trace, "terminate")) << trace;
  EXPECT_TRUE(Has(trace, "4000 fire Form2.Timer2\n")) << trace;
  EXPECT_TRUE(form2Active);
}

TEST(NoticeBox, WrapsAtHalfTheScreenWidthAndBreaksAtCarriageReturn) {
  std::vector<AnsiString> lines;
  int widest = 0, halfScreen = 320;
  bool greedy = true, centred = false, buttonCentred = false, okIsDefaultCancelFocused = false;
  int inkLeft = -1, inkRight = -1, inkTop = -1, inkBottom = -1, lineHeight = 0, textLeft = 0;
  std::string caption;
  RunProgram(std::string(kToSitStillNotice) + "probe box\nclick notice\n",
             {{"box", [&](gui::HeadlessBackend& b) {
                TMessageForm* box = TMessageForm::Current();
                ASSERT_NE(box, nullptr);
                caption = box->Caption();
                lines = box->TextLines();
                const gui::FontFace& face = box->Font().Face();
                lineHeight = face.Height();
                auto width = [&](const AnsiString& s) { return face.TextWidth(AnsiToUnicode(s)); };
                for (size_t i = 0; i < lines.size(); ++i) {
                  widest = std::max(widest, width(lines[i]));
                  // Each wrapped line took as many words as fit: the next word would not have.
                  if (i >= 1 && i + 1 < lines.size()) {
                    AnsiString next = lines[i + 1].substr(0, lines[i + 1].find(' '));
                    if (width(lines[i] + " " + next) <= halfScreen) greedy = false;
                  }
                }
                gui::FrameInsets in = b.Insets(gui::FrameKind::Notice);
                TPoint origin = b.ClientOrigin(box->Handle());
                int outerW = box->Width() + in.left + in.right, outerH = box->Height() + in.top + in.bottom;
                centred = std::abs(origin.X - in.left - (640 - outerW) / 2) <= 1 &&
                          std::abs(origin.Y - in.top - (480 - outerH) / 2) <= 1;
                TButton* ok = box->OkButton();
                buttonCentred = std::abs(ok->Left() * 2 + ok->Width() - box->Width()) <= 1;
                okIsDefaultCancelFocused = ok->Caption() == "OK" && ok->Default && ok->Cancel && box->ActiveControl() == ok;
                // The ink of the text on the screen, above the button.
                const TBitmap& screen = b.Compose();
                uint32_t face0 = screen.PixelRGB(origin.X + 1, origin.Y + 1);
                for (int y = 0; y < ok->Top(); ++y)
                  for (int x = 0; x < box->Width(); ++x)
                    if (screen.PixelRGB(origin.X + x, origin.Y + y) != face0) {
                      if (inkLeft < 0 || x < inkLeft) inkLeft = x;
                      inkRight = std::max(inkRight, x);
                      if (inkTop < 0) inkTop = y;
                      inkBottom = y;
                    }
                textLeft = box->TextBounds().Left;
              }}},
             {640, 480, 24, 96});
  EXPECT_EQ(caption, "Vindara");
  ASSERT_GE(lines.size(), 4u);
  // The carriage return ends the first part; the second starts a line of its own.
  EXPECT_EQ(lines[0], "NU KOMMER FOTOGRAFERINGEN ATT SKE!!!");
  EXPECT_EQ(lines[1].substr(0, 8), "Det tar ");
  EXPECT_LE(widest, halfScreen);
  EXPECT_TRUE(greedy);
  // What reaches the screen: no ink beyond half the screen's width from the text's left edge, and
  // as many lines as the box says.
  ASSERT_GE(inkLeft, 0);
  EXPECT_GE(inkLeft, textLeft - 1);
  EXPECT_LE(inkRight - textLeft + 1, halfScreen);
  EXPECT_GT(inkBottom - inkTop + 1, int(lines.size() - 1) * lineHeight);
  EXPECT_TRUE(centred);
  EXPECT_TRUE(buttonCentred);
  EXPECT_TRUE(okIsDefaultCancelFocused);
}

TEST(NoticeBox, EachWayToDismissItLetsTheHandlerGoOn) {
  const std::vector<std::string> ways = {"click notice", "key Return", "key space", "key Escape", "close notice"};
  for (const std::string& way : ways) {
    std::string trace = RunProgram(std::string(kToSitStillNotice) + way + "\nwait 10\n");
    EXPECT_TRUE(Has(trace, "8000 notice close\n8000 show Form3\n")) << way << "\n" << trace;
  }
  // Keys that are no dismissal: the box stays until the wait is over.
  for (const char* key : {"key Tab", "key Left", "type x"}) {
    std::string trace = RunProgram(std::string(kToSitStillNotice) + key + "\nwait 500\nkey Return\nwait 10\n");
    EXPECT_TRUE(Has(trace, "8500 notice close\n")) << key << "\n" << trace;
  }
}

TEST(NoticeBox, OtherWindowsAreDisabledWhileItIsOpenAndTheActiveWindowComesBack) {
  struct During {
    bool form2Disabled = false, form1Disabled = false, boxActive = false;
  } during;
  bool afterActive = false, afterEnabled = false, afterFocused = false;
  // Timer2's handler (the 4 s marker) is replaced by one that opens a notice and then looks at who
  // is active, before the capture window can take that over.
  std::string trace = RunProgram(
      "probe replace\nclick Form1.Button1\nwait 4000\nprobe during\nclick Form2.Button1\nkey Tab\nwait 100\n"
      "click notice\nwait 100\n",
      {{"replace",
        [&](gui::HeadlessBackend& b) {
          Form2->Timer2->OnTimer = [&](TObject*) {
            ShowMessage("hej");
            afterActive = Application->ActiveForm() == Form2;
            afterFocused = b.Focused() == Form2->Handle();
            afterEnabled = Form2->InputEnabled();
            Form2->Timer2->SetEnabled(false);
          };
        }},
       {"during", [&](gui::HeadlessBackend& b) {
          during.form2Disabled = !Form2->InputEnabled();
          during.form1Disabled = !Form1->InputEnabled();
          TMessageForm* box = TMessageForm::Current();
          during.boxActive = box && Application->ActiveForm() == box && b.Focused() == box->Handle();
        }}});
  EXPECT_TRUE(during.form2Disabled);
  EXPECT_TRUE(during.form1Disabled);
  EXPECT_TRUE(during.boxActive);
  // The click on the quit button behind the box did nothing.
  EXPECT_FALSE(Has(trace, "terminate")) << trace;
  EXPECT_TRUE(Has(trace, "4000 notice open \"hej\"\n4100 notice close\n")) << trace;
  EXPECT_TRUE(afterActive);
  EXPECT_TRUE(afterFocused);
  EXPECT_TRUE(afterEnabled);
}

TEST(NoticeBox, KeysThatReachAWindowBehindItGoToTheBox) {
  // Under some managers the keyboard stays with the window clicked last, however the program asks
  // for it: a key delivered to the disabled progress window must still answer the box. Keys that
  // are no dismissal change nothing behind it: Return would press the quit button there.
  auto keyToForm2 = [](gui::KeyCode key) {
    return [key](gui::HeadlessBackend& b) {
      gui::Event e;
      e.type = gui::EventType::Key;
      e.window = Form2->Handle();
      e.key = key;
      b.Post(e);
    };
  };
  std::string trace = RunProgram(std::string(kToSitStillNotice) + "probe tab\nwait 100\nprobe return\nwait 10\n",
                                 {{"tab", keyToForm2(gui::KeyCode::Tab)}, {"return", keyToForm2(gui::KeyCode::Return)}});
  EXPECT_TRUE(Has(trace, "8100 notice close\n8100 show Form3\n")) << trace;
  EXPECT_FALSE(Has(trace, "terminate")) << trace;
  EXPECT_FALSE(Has(trace, "8000 focus Form2")) << trace;
}

}  // namespace

namespace {

// Clearly red pixels of `control` on the composed screen: the "OK!" markers are red text.
int RedPixels(gui::HeadlessBackend& b, TControl& control) {
  const TBitmap& screen = b.Compose();
  TPoint origin = b.ClientOrigin(control.ParentForm()->Handle());
  TPoint o = control.FormOrigin();
  int n = 0;
  for (int y = 0; y < control.Height(); ++y)
    for (int x = 0; x < control.Width(); ++x) {
      uint32_t rgb = screen.PixelRGB(origin.X + o.X + x, origin.Y + o.Y + y);
      if ((rgb >> 16 & 0xFF) > 160 && (rgb >> 8 & 0xFF) < 90 && (rgb & 0xFF) < 90) ++n;
    }
  return n;
}

}  // namespace

TEST(NoticeBox, WindowsBehindItAreDisabledButStillPainted) {
  // The third marker is made visible just before the sit-still notice opens; the progress window
  // paints it while the notice waits.
  int before = -1, during = -1;
  bool disabled = false;
  RunProgram("click Form1.Button1\nwait 7500\nprobe before\nwait 500\nprobe during\nclick notice\n",
             {{"before", [&](gui::HeadlessBackend& b) { before = RedPixels(b, *Form2->Label7); }},
              {"during", [&](gui::HeadlessBackend& b) {
                 during = RedPixels(b, *Form2->Label7);
                 disabled = TMessageForm::Current() && !Form2->InputEnabled();
               }}});
  EXPECT_EQ(before, 0);
  EXPECT_GT(during, 10);
  EXPECT_TRUE(disabled);
}

TEST(NoticeBox, LineBreaksAndWordsWiderThanTheLimit) {
  HeadlessLoop loop({640, 480, 24, 96});
  const std::string longWord(120, 'W');
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"ett\ntv\xE5", {"ett", "tv\xE5"}},
      {"ett\r\ntv\xE5", {"ett", "tv\xE5"}},  // CR LF is one break
      {"ett\r\rtv\xE5", {"ett", "", "tv\xE5"}},
  };
  for (const auto& [text, lines] : cases) {
    TMessageForm box(text, "notice", false);
    std::vector<std::string> got(box.TextLines().begin(), box.TextLines().end());
    EXPECT_EQ(got, lines) << gui::TraceQuote(text);
  }
  // A word that no line can hold is broken between characters, and nothing is lost.
  TMessageForm box("kort " + longWord + " slut", "notice", false);
  const gui::FontFace& face = box.Font().Face();
  std::string joined;
  for (const AnsiString& l : box.TextLines()) {
    EXPECT_LE(face.TextWidth(AnsiToUnicode(l)), 320) << l;
    joined += l;
  }
  EXPECT_GE(box.TextLines().size(), 3u);
  std::string letters;
  for (char c : joined)
    if (c != ' ') letters += c;
  EXPECT_EQ(letters, "kort" + longWord + "slut");
}

// The boxes are in the system's message font where the system names one, as its own message
// boxes are (Windows: Tahoma under Wine with its fonts, Segoe UI on Windows 10 and 11), at the
// screen's density; elsewhere in DejaVu Sans, the design's -11 made larger.
TEST(NoticeBox, DrawnInTheSystemsMessageFontAtTheScreensDensity) {
  std::map<int, int> heights;
  for (int dpi : {96, 144}) {
    SCOPED_TRACE("dpi " + std::to_string(dpi));
    HeadlessLoop loop({1024, 768, 24, dpi});
    TMessageForm box("FOTOGRAFERING SLUTF\xD6RD!", "notice", false);
    const std::optional<gui::SystemFont> system = gui::SystemMessageFont(dpi);
    const std::string file = std::filesystem::path(box.Font().Face().FilePath()).filename().string();
    heights[dpi] = box.Font().Height;
#ifdef _WIN32
    ASSERT_TRUE(system);
    const std::map<std::string, std::string> files = {{"Tahoma", "tahoma.ttf"}, {"Segoe UI", "segoeui.ttf"}};
    ASSERT_TRUE(files.count(system->family)) << system->family;
    EXPECT_EQ(file, files.at(system->family));
    EXPECT_EQ(box.Font().Height, system->height);
#else
    EXPECT_FALSE(system);
    EXPECT_EQ(file, "DejaVuSans.ttf");
    EXPECT_EQ(box.Font().Height, gui::Density(dpi).Scale(-11));
#endif
  }
  EXPECT_LT(heights[144], heights[96]) << "a larger em at the higher density";
}
