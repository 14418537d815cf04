// The intro memo's text as the platform's edit control lets one have it: copied with Ctrl+C or
// Ctrl+Insert, selected whole with Ctrl+A or by words with a double click, and the context menu
// by mouse and by keys, with its pixels. The program runs from a script on the headless backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/forms/popupmenu.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/fontengine.h"
#include "gui/platform/headless/headless.h"
#include "program_probes.h"
#include "windows/unit1.h"

namespace {

using gui::ClipboardKind;
using program_probes::Count;
using program_probes::RunProgram;

// Windows-1252 text without the 0x80-0x9F extras is Latin-1: each byte is its own code point.
std::string Latin1ToUtf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The memo's whole text as other programs get it: the stored lines in UTF-8, LF between them.
std::string WholeText(const std::vector<AnsiString>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += Latin1ToUtf8(lines[i]);
  }
  return out;
}

struct Seen {
  std::vector<AnsiString> linesBefore, linesAfter;
  std::string copied, selected;
  bool hasSelection = false;
  std::string trace;
};

// Runs `keys` between a look at the memo before and after.
Seen RunKeys(const std::string& keys) {
  Seen s;
  s.trace = RunProgram("probe before\n" + keys + "probe after\n",
                       {{"before", [&](gui::HeadlessBackend&) { s.linesBefore = Form1->Memo1->Lines(); }},
                        {"after", [&](gui::HeadlessBackend& b) {
                           s.linesAfter = Form1->Memo1->Lines();
                           s.copied = b.ClipboardText(ClipboardKind::Copy);
                           s.selected = b.ClipboardText(ClipboardKind::Selection);
                           s.hasSelection = Form1->Memo1->HasSelection();
                         }}});
  return s;
}

TEST(MemoClipboard, CtrlAThenCtrlCCopiesTheWholeTextAsUtf8AndChangesNothing) {
  Seen s = RunKeys("key ctrl+a\nkey ctrl+c\n");
  ASSERT_EQ(s.linesBefore.size(), 17u);
  std::string whole = WholeText(s.linesBefore);
  EXPECT_EQ(s.copied, whole);
  EXPECT_EQ(s.selected, whole) << "the selection is offered to X11's middle button too";
  EXPECT_EQ(Count(whole, "\n"), 16u);
  EXPECT_EQ(whole.find('\r'), std::string::npos);
  EXPECT_EQ(whole.substr(0, 23), "Vindara 1.0 bygger p\xC3\xA5 ");
  EXPECT_EQ(s.linesAfter, s.linesBefore);
  EXPECT_TRUE(s.hasSelection) << "copying keeps the selection";
  // One trace line for the one copy, the text quoted as the trace quotes texts.
  EXPECT_EQ(Count(s.trace, " clipboard \""), 1u) << s.trace;
  EXPECT_NE(s.trace.find("0 clipboard \"Vindara 1.0 bygger p\xC3\xA5 en revolutionerande teknik som \\nutvecklades"),
            std::string::npos)
      << s.trace;
}

TEST(MemoClipboard, TheEditControlsShortcuts) {
  struct Case {
    const char* keys;
    const char* copied;  // nullptr: the whole text; "": nothing was copied
  };
  const Case cases[] = {
      {"key ctrl+c\n", ""},                                      // nothing selected: nothing copied
      {"key ctrl+Insert\n", ""},
      {"key ctrl+a\nkey ctrl+Insert\n", nullptr},
      {"key ctrl+A\nkey ctrl+C\n", nullptr},                     // with Shift held too
      {"key shift+Right\nkey shift+Right\nkey shift+Right\nkey ctrl+c\n", "Vin"},
      {"key shift+Right\nkey ctrl+c\nkey shift+Right\n", "V"},   // a later selection is no copy
      // Cut, paste, delete and undo would change the text: they do nothing, the clipboard included.
      {"key ctrl+a\nkey ctrl+x\nkey shift+Delete\nkey shift+Insert\nkey ctrl+v\nkey ctrl+z\nkey Insert\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Seen s = RunKeys(c.keys);
    EXPECT_EQ(s.copied, c.copied ? std::string(c.copied) : WholeText(s.linesBefore));
    EXPECT_EQ(Count(s.trace, " clipboard "), s.copied.empty() ? 0u : 1u) << s.trace;
    EXPECT_EQ(s.linesAfter, s.linesBefore);
  }
}

// The screen point inside character `col` of stored line `line`, on the row that holds it.
TPoint CharPoint(gui::HeadlessBackend& b, int line, int col) {
  TMemo& memo = *Form1->Memo1;
  const auto& rows = memo.Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const TMemo::Row& r = rows[i];
    if (r.line != line || col < r.start || col > r.start + r.length) continue;
    std::u32string before = AnsiToUnicode(memo.Lines()[size_t(line)]).substr(size_t(r.start), size_t(col - r.start));
    int x = memo.TextRect().Left + memo.EffectiveFont().Face().TextWidth(before) + 1;
    int y = memo.TextRect().Top + (memo.RowTop(int(i)) + memo.RowTop(int(i) + 1)) / 2;
    TPoint o = memo.FormOrigin();
    return b.ClientToScreen(Form1->Handle(), {o.X + x, o.Y + y});
  }
  ADD_FAILURE() << "no row holds line " << line << " column " << col;
  return {};
}

TEST(MemoClipboard, DoubleClickSelectsAWordWithTheBlanksAfterIt) {
  struct Case {
    int line, col;
    const char* word;  // Windows-1252; "" when nothing is selected
  };
  const Case cases[] = {
      {0, 0, "Vindara "},            // the first letter
      {0, 8, "1.0 "},                // a word is everything between blanks
      {0, 7, "Vindara "},            // on the blank after a word: that word
      {0, 50, "som "},               // the line's own trailing blank belongs to its last word
      {3, 3, "Lydemark."},           // a line's last word without a blank after it
      {1, 50, "p\xE5 "},            // on the Swedish letter
      {4, 0, ""},                    // an empty line has no word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.col));
    std::string selected, copied;
    AnsiString selText;
    std::string trace = RunProgram(
        "probe dblclick\nprobe read\n",
        {{"dblclick", [&](gui::HeadlessBackend& b) { b.DoubleClick(CharPoint(b, c.line, c.col)); }},
         {"read", [&](gui::HeadlessBackend& b) {
            selText = Form1->Memo1->SelText();
            selected = b.ClipboardText(ClipboardKind::Selection);
            copied = b.ClipboardText(ClipboardKind::Copy);
          }}});
    EXPECT_EQ(selText, c.word);
    EXPECT_EQ(selected, Latin1ToUtf8(c.word));
    EXPECT_EQ(copied, "") << "selecting is no copy";
    EXPECT_EQ(Count(trace, " clipboard "), 0u);
  }
}

// The entries of the memo's menu as the probe saw them; highlighted entry.
struct MenuSeen {
  bool open = false;
  std::vector<std::string> captions;
  std::vector<bool> enabled;
  int highlighted = -2;
  TRect screenRect;
};

program_probes::Probe LookAtMenu(MenuSeen& seen) {
  return [&seen](gui::HeadlessBackend& b) {
    TPopupMenu* menu = TPopupMenu::Current();
    seen = {};
    seen.open = menu && menu->Visible();
    if (!seen.open) return;
    for (const TMenuItem& item : menu->Items()) {
      seen.captions.push_back(item.Caption);
      seen.enabled.push_back(item.Enabled);
    }
    seen.highlighted = menu->Highlighted();
    TPoint o = b.ClientOrigin(menu->Handle());
    seen.screenRect = TRect::FromBounds(o.X, o.Y, menu->Width(), menu->Height());
  };
}

TEST(MemoContextMenu, TheEditControlsEntriesWithThoseThatWouldChangeTheTextGreyed) {
  const std::vector<std::string> captions = {"&\xC5ngra", "-",        "Klipp &ut", "&Kopiera",
                                             "Klistra &in",  "&Ta bort", "-",         "Markera &allt"};
  struct Case {
    const char* before;
    bool copy, selectAll;
  };
  const Case cases[] = {
      {"", false, true},                 // nothing selected: nothing to copy
      {"key shift+Right\n", true, true},
      {"key ctrl+a\n", true, false},     // all of it selected already
  };
  for (const Case& c : cases) {
    for (const char* open : {"click right Form1.Memo1\n", "key shift+F10\n", "key Menu\n"}) {
      SCOPED_TRACE(std::string(c.before) + open);
      MenuSeen seen;
      std::string trace = RunProgram(std::string(c.before) + open + "probe menu\n", {{"menu", LookAtMenu(seen)}});
      ASSERT_TRUE(seen.open) << trace;
      EXPECT_EQ(seen.captions, captions);
      EXPECT_EQ(seen.enabled, (std::vector<bool>{false, false, false, c.copy, false, false, false, c.selectAll}));
      EXPECT_EQ(seen.highlighted, -1) << "nothing is highlighted when the menu opens";
      EXPECT_NE(trace.find("0 menu open Form1.Memo1\n"), std::string::npos) << trace;
      // The script ends with the menu open: it closes and the program ends as it does otherwise.
      EXPECT_NE(trace.find("0 end\n0 menu close\n0 hide Form1\n"), std::string::npos) << trace;
      EXPECT_NE(trace.find("exit 0\n"), std::string::npos) << trace;
    }
  }
}

TEST(MemoContextMenu, ArrowKeysWalkTheEntriesAndLettersChoose) {
  // Down from nothing takes the first entry, separators are passed over, both ends wrap, and
  // greyed entries can be highlighted but not chosen.
  std::vector<int> highlights;
  std::vector<bool> open;
  auto look = [&](gui::HeadlessBackend&) {
    TPopupMenu* menu = TPopupMenu::Current();
    open.push_back(menu != nullptr);
    highlights.push_back(menu ? menu->Highlighted() : -2);
  };
  std::string trace = RunProgram(
      "key Menu\n"
      "key Down\nprobe m\nkey Down\nprobe m\nkey Down\nkey Down\nkey Down\nprobe m\nkey Down\nprobe m\n"
      "key Down\nprobe m\nkey Up\nprobe m\nkey Up\nkey Up\nprobe m\n"
      "key Return\nprobe m\n"   // on the greyed "Klistra in": the menu stays
      "key u\nprobe m\n"        // the greyed "Klipp ut" by its letter: highlighted, not chosen
      "key Escape\nprobe m\n"
      "key Menu\nkey Up\nkey Return\nprobe m\n"    // "Markera allt" from the bottom end
      "key shift+F10\nkey K\nprobe m\n"            // "Kopiera" by its capital letter
      "key Menu\nkey \xC3\xA5\nprobe m\nkey Escape\n",  // the greyed "Ångra" by its small letter
      {{"m", look}});
  EXPECT_EQ(highlights, (std::vector<int>{0, 2, 5, 7, 0, 7, 4, 4, 2, -2, -2, -2, 0}));
  EXPECT_EQ(open, (std::vector<bool>{true, true, true, true, true, true, true, true, true, false, false, false, true}));
  EXPECT_EQ(Count(trace, "menu open Form1.Memo1"), 4u) << trace;
  EXPECT_EQ(Count(trace, "menu close"), 4u) << trace;
  // Select All, then Copy: the whole text on the clipboard, once, after the menu closed.
  EXPECT_EQ(Count(trace, " clipboard \"Vindara 1.0"), 1u) << trace;
  EXPECT_NE(trace.find("menu close\n0 clipboard \"Vindara"), std::string::npos) << trace;
}

TEST(MemoContextMenu, MouseChoosesAndAPressElsewhereOnlyClosesIt) {
  std::vector<MenuSeen> seen(4);
  bool selectedAll = false;
  std::string trace = RunProgram(
      "click right 300 200\nprobe m0\n"
      "click menu Klistra in\nprobe m1\n"   // greyed: nothing happens, the menu stays
      "click menu Markera allt\n"
      "probe all\n"
      "click right Form1.Memo1\nclick menu Kopiera\n"
      "click right Form1.Memo1\nmove 10 10\nprobe m2\n"
      "click Form1.Button1\nprobe m3\n",   // closes the menu; the button is not pressed
      {{"m0", LookAtMenu(seen[0])},
       {"m1", LookAtMenu(seen[1])},
       {"m2", LookAtMenu(seen[2])},
       {"m3", LookAtMenu(seen[3])},
       {"all", [&](gui::HeadlessBackend&) {
          const TMemo& memo = *Form1->Memo1;
          selectedAll = memo.Anchor() == TMemo::Pos{} &&
                        memo.Caret() == TMemo::Pos{16, int(memo.Lines().back().size())};
        }}});
  ASSERT_TRUE(seen[0].open);
  EXPECT_EQ(seen[0].screenRect.Left, 300) << "the menu opens at the pointer";
  EXPECT_EQ(seen[0].screenRect.Top, 200);
  EXPECT_TRUE(seen[1].open);
  EXPECT_EQ(seen[1].highlighted, 4);
  EXPECT_TRUE(selectedAll);
  EXPECT_TRUE(seen[2].open);
  EXPECT_EQ(seen[2].highlighted, -1) << "the pointer left the menu";
  EXPECT_FALSE(seen[3].open);
  EXPECT_EQ(trace.find("show Form2"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("focus Form1.Button1"), std::string::npos) << trace;
  EXPECT_EQ(Count(trace, " clipboard \"Vindara"), 1u) << trace;
}

TEST(MemoContextMenu, StaysOnTheScreenAtItsEdges) {
  // On a screen that ends just right of and below the memo, the menu opens to the left of and
  // above the pointer.
  MenuSeen seen;
  gui::HeadlessOptions small;
  small.width = 600;
  small.height = 450;
  RunProgram("click right 520 380\nprobe m\n", {{"m", LookAtMenu(seen)}}, small);
  ASSERT_TRUE(seen.open);
  EXPECT_EQ(seen.screenRect.Right, 520);
  EXPECT_EQ(seen.screenRect.Bottom, 380);
}

// The whole screen, copied.
program_probes::Probe Grab(TBitmap& into) {
  return [&into](gui::HeadlessBackend& b) {
    const TBitmap& s = b.Compose();
    into.SetSize(s.Width(), s.Height());
    for (int y = 0; y < s.Height(); ++y) std::copy_n(s.Row32(y), s.Width(), into.Row32(y));
  };
}

TEST(MemoContextMenu, DrawnInTheClassicLookAndGoneWithoutATrace) {
  TBitmap before, plain, lit, litGrey, after;
  MenuSeen seen;
  RunProgram("probe before\nclick right 300 200\nprobe menu\nprobe plain\nkey Up\nprobe lit\n"
             "key Down\nprobe litGrey\nkey Escape\nprobe after\n",
             {{"before", Grab(before)}, {"menu", LookAtMenu(seen)}, {"plain", Grab(plain)}, {"lit", Grab(lit)},
              {"litGrey", Grab(litGrey)}, {"after", Grab(after)}});
  ASSERT_TRUE(seen.open);
  const TRect m = seen.screenRect;
  ASSERT_GT(m.Width(), 60);
  ASSERT_GT(m.Height(), 100);

  // A raised edge: light grey and black outside, white and grey inside it, menu grey within.
  for (int x = m.Left; x < m.Right - 1; ++x) {
    ASSERT_EQ(plain.PixelRGB(x, m.Top), 0xC0C0C0u) << x;
    ASSERT_EQ(plain.PixelRGB(x, m.Bottom - 1), 0x000000u) << x;
  }
  for (int y = m.Top; y < m.Bottom - 1; ++y) {
    ASSERT_EQ(plain.PixelRGB(m.Left, y), 0xC0C0C0u) << y;
    ASSERT_EQ(plain.PixelRGB(m.Right - 1, y), 0x000000u) << y;
  }
  EXPECT_EQ(plain.PixelRGB(m.Left + 1, m.Top + 1), 0xFFFFFFu);
  EXPECT_EQ(plain.PixelRGB(m.Right - 2, m.Bottom - 2), 0x808080u);
  EXPECT_EQ(plain.PixelRGB(m.Left + 2, m.Top + 2), 0xC0C0C0u);

  // Each entry's colours, counted over its place in the menu.
  // Text is anti-aliased: its pixels are counted by how near they come to a colour.
  struct Colours {
    int dark = 0, white = 0, grey = 0, navy = 0;
  };
  auto count = [&](const TBitmap& shot, int itemTop, int itemBottom) {
    Colours c;
    for (int y = itemTop; y < itemBottom; ++y)
      for (int x = m.Left + 3; x < m.Right - 3; ++x) {
        uint32_t p = shot.PixelRGB(x, y);
        int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
        // Blended with navy, the blue stays up: grey and white are judged by red and green first.
        bool neutral = std::abs(r - g) < 8 && std::abs(g - b) < 8;
        c.dark += neutral && r < 0x50;
        c.white += r > 0xD8 && g > 0xD8 && b > 0xD8;
        c.grey += std::abs(r - g) < 8 && r >= 0x60 && r <= 0x98 && b >= 0x60 && b <= 0xA0;
        c.navy += p == 0x000080u;
      }
    return c;
  };
  // The entries lie in order from the top; the probe recorded none of their places, so the rows
  // are found from the colours: the highlighted "Markera allt" is the navy band at the bottom.
  int bandTop = -1, bandBottom = -1;
  for (int y = m.Top; y < m.Bottom; ++y)
    if (lit.PixelRGB(m.Left + 4, y) == 0x000080u) {
      if (bandTop < 0) bandTop = y;
      bandBottom = y + 1;
    }
  ASSERT_GT(bandTop, m.Top + m.Height() / 2) << "the last entry is highlighted by Up";
  int itemHeight = bandBottom - bandTop;
  EXPECT_EQ(bandBottom, m.Bottom - 3);
  // Enabled and highlighted: white text on navy. Enabled, plain: black text on grey.
  Colours litAll = count(lit, bandTop, bandBottom), plainAll = count(plain, bandTop, bandBottom);
  EXPECT_GT(litAll.navy, itemHeight * 40);
  EXPECT_GT(litAll.white, 20);
  EXPECT_EQ(litAll.dark, 0);
  EXPECT_EQ(plainAll.navy, 0);
  EXPECT_GT(plainAll.dark, 20);
  // The first entry ("Ångra", greyed): engraved, grey over white, no black; highlighted, grey on
  // navy without the white.
  int firstTop = m.Top + 3;
  Colours greyed = count(plain, firstTop, firstTop + itemHeight);
  EXPECT_GT(greyed.grey, 15);
  EXPECT_GT(greyed.white, 15);
  EXPECT_EQ(greyed.dark, 0);
  Colours greyedLit = count(litGrey, firstTop, firstTop + itemHeight);
  EXPECT_GT(greyedLit.navy, itemHeight * 40);
  EXPECT_GT(greyedLit.grey, 15);
  EXPECT_EQ(greyedLit.white, 0);
  // The separator under it: a grey line over a white one across the menu.
  int sepTop = firstTop + itemHeight;
  bool etched = false;
  for (int y = sepTop; y < sepTop + 9; ++y)
    etched |= plain.PixelRGB(m.Left + 10, y) == 0x808080u && plain.PixelRGB(m.Left + 10, y + 1) == 0xFFFFFFu &&
              plain.PixelRGB(m.Right - 10, y) == 0x808080u;
  EXPECT_TRUE(etched);

  // Closed, it leaves the screen as it was, the intro window's pixels included.
  ASSERT_EQ(after.Width(), before.Width());
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x) ASSERT_EQ(after.PixelRGB(x, y), before.PixelRGB(x, y)) << x << "," << y;
}

}  // namespace
