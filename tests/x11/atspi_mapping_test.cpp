// What the AT-SPI bridge tells a screen reader in numbers and text units: the state words of
// GetState, and the words, sentences and lines Orca reads by with GetTextAtOffset.
#include <gtest/gtest.h>

#include <string>

#include "gui/platform/atspi/mapping.h"

namespace {

using gui::atspi::Boundary;
using gui::atspi::Granularity;
using gui::atspi::StringAt;
using gui::atspi::TextRange;
using gui::atspi::UnitAt;

TEST(AtspiStates, EachStateLandsOnItsBitInTheRightWord) {
  namespace a = gui::access;
  struct Case {
    a::States states;
    uint32_t low, high;
  };
  const Case cases[] = {
      {0, 0, 0},
      {a::Visible, 1u << 30, 0},
      {a::Showing, 1u << 25, 0},
      {a::Enabled, (1u << 8) | (1u << 24), 0},  // enabled and sensitive at once
      {a::Focused | a::Focusable, (1u << 12) | (1u << 11), 0},
      {a::Active | a::Modal, (1u << 1) | (1u << 16), 0},
      {a::Default, 0, 1u << (39 - 32)},
      {a::ReadOnly, 0, 1u << (43 - 32)},
      {a::SelectableText | a::MultiLine, 1u << 17, 1u << (38 - 32)},
      {a::Notice, 0, 0},  // a reader learns it from the events, not from a state
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(a::StateNames(c.states));
    auto words = gui::atspi::StateWords(c.states);
    EXPECT_EQ(words[0], c.low);
    EXPECT_EQ(words[1], c.high);
  }
}

TEST(AtspiStates, EventNamesForTheStatesTheTreeReports) {
  namespace a = gui::access;
  EXPECT_STREQ(gui::atspi::StateEventName(a::Showing), "showing");
  EXPECT_STREQ(gui::atspi::StateEventName(a::Visible), "visible");
  EXPECT_STREQ(gui::atspi::StateEventName(a::Enabled), "enabled");
  EXPECT_STREQ(gui::atspi::StateEventName(a::Notice), "");
}

// Two lines, the first ending in a sentence and a blank as the memo's stored lines do.
const std::u32string kText = U"Vindara 1.0 bygger på. Det går!\nLydemark.";
//                              0       8   12     19  23  27  31 32      41

TEST(AtspiText, UnitsAtBeforeAndAfterAnOffset) {
  struct Case {
    int offset;
    Boundary boundary;
    int step;
    TextRange expected;
  };
  const Case cases[] = {
      {0, Boundary::Char, 0, {0, 1}},
      {41, Boundary::Char, 0, {40, 41}},       // at the very end: the last character
      {0, Boundary::Char, -1, {}},             // nothing before the first
      {3, Boundary::WordStart, 0, {0, 8}},     // a word with the blank after it
      {7, Boundary::WordStart, 0, {0, 8}},     // on that blank
      {9, Boundary::WordStart, 0, {8, 10}},    // "1.0": the full stop parts it
      {20, Boundary::WordStart, 0, {19, 23}},  // "på. "
      {20, Boundary::WordStart, 1, {23, 27}},
      {20, Boundary::WordStart, -1, {12, 19}},
      {20, Boundary::WordEnd, 0, {18, 21}},    // the blank before it, then the word
      {5, Boundary::LineStart, 0, {0, 32}},    // the line with its line feed
      {31, Boundary::LineStart, 0, {0, 32}},   // the line feed belongs to its line
      {35, Boundary::LineStart, 0, {32, 41}},
      {35, Boundary::LineStart, -1, {0, 32}},
      {5, Boundary::LineStart, 1, {32, 41}},
      {35, Boundary::LineStart, 1, {}},        // no line after the last
      {35, Boundary::LineEnd, 0, {31, 41}},    // the line feed before it, then the line
      {2, Boundary::SentenceStart, 0, {0, 23}},
      {25, Boundary::SentenceStart, 0, {23, 32}},  // ends at the line feed's blank
      {25, Boundary::SentenceEnd, 0, {22, 31}},
      {-1, Boundary::Char, 0, {}},
      {42, Boundary::LineStart, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.offset) + " boundary " + std::to_string(int(c.boundary)) + " step " +
                 std::to_string(c.step));
    EXPECT_EQ(UnitAt(kText, c.offset, c.boundary, c.step), c.expected);
  }
}

TEST(AtspiText, UnitsCoverTheTextWithoutGapsOrOverlaps) {
  for (Boundary b : {Boundary::Char, Boundary::WordStart, Boundary::WordEnd, Boundary::SentenceStart,
                     Boundary::SentenceEnd, Boundary::LineStart, Boundary::LineEnd}) {
    SCOPED_TRACE(int(b));
    int at = 0, units = 0;
    TextRange r = UnitAt(kText, 0, b);
    EXPECT_EQ(r.start, 0);
    while (r.end > r.start) {
      EXPECT_EQ(r.start, at);
      at = r.end;
      ++units;
      r = UnitAt(kText, r.start, b, 1);
    }
    EXPECT_EQ(at, int(kText.size()));
    EXPECT_GT(units, 1);
  }
}

TEST(AtspiText, StringsAtAnOffset) {
  struct Case {
    int offset;
    Granularity granularity;
    TextRange expected;
  };
  const Case cases[] = {
      {3, Granularity::Char, {3, 4}},
      {41, Granularity::Char, {}},
      {3, Granularity::Word, {0, 7}},        // the word alone
      {7, Granularity::Word, {0, 7}},        // on the blank after it: that word
      {20, Granularity::Word, {19, 21}},     // "på", accented letters in the word
      {5, Granularity::Line, {0, 31}},       // without the line feed
      {36, Granularity::Paragraph, {32, 41}},
      {25, Granularity::Sentence, {23, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.offset) + " granularity " + std::to_string(int(c.granularity)));
    EXPECT_EQ(StringAt(kText, c.offset, c.granularity), c.expected);
  }
}

}  // namespace
