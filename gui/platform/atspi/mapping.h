#pragma once
// How the tree's roles and states read in AT-SPI 2's numbers, and the pieces of text its Text
// interface asks for. No D-Bus here: the tests take these as they are.
#include <array>
#include <cstdint>
#include <string>

#include "gui/access/accessible.h"

namespace gui::atspi {

// AT-SPI's role numbers, those Vindara's controls take.
enum AtspiRole : uint32_t {
  kRoleDialog = 16,
  kRoleImage = 27,
  kRoleLabel = 29,
  kRolePanel = 39,
  kRolePopupMenu = 41,
  kRolePushButton = 43,
  kRoleMenuItem = 35,
  kRoleSeparator = 50,
  kRoleText = 61,
  kRoleWindow = 69,
  kRoleApplication = 75,
};
uint32_t RoleNumber(access::Role role);

// AT-SPI's state numbers, those the tree's states become.
enum AtspiState : uint32_t {
  kStateActive = 1,
  kStateDefunct = 6,
  kStateEnabled = 8,
  kStateFocusable = 11,
  kStateFocused = 12,
  kStateModal = 16,
  kStateMultiLine = 17,
  kStateSensitive = 24,
  kStateShowing = 25,
  kStateVisible = 30,
  kStateSelectableText = 38,
  kStateIsDefault = 39,
  kStateReadOnly = 43,
};
// The state set as GetState sends it: two 32-bit words, the states 0-31 and 32-63.
std::array<uint32_t, 2> StateWords(access::States states);
// The name a StateChanged event carries for one of the tree's states ("showing"); "" for a state
// that has none.
const char* StateEventName(access::State state);

// Text units: the boundary types of GetTextAtOffset and friends, and GetStringAtOffset's
// granularities, as AT-SPI numbers them.
enum class Boundary : uint32_t { Char, WordStart, WordEnd, SentenceStart, SentenceEnd, LineStart, LineEnd };
enum class Granularity : uint32_t { Char, Word, Sentence, Line, Paragraph };

struct TextRange {
  int start = 0, end = 0;
  bool operator==(const TextRange&) const = default;
};
// The unit of `text` (characters, not bytes) that holds `offset`, or the one before or after it
// (`step` -1, 0, 1). Lines are the text's own, ended by line feeds, whatever the memo wraps; an
// offset outside the text, or a step past either end, gives an empty range.
TextRange UnitAt(const std::u32string& text, int offset, Boundary boundary, int step = 0);
TextRange StringAt(const std::u32string& text, int offset, Granularity granularity);

}  // namespace gui::atspi
