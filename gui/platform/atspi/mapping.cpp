#include "gui/platform/atspi/mapping.h"

#include <algorithm>
#include <vector>

namespace gui::atspi {

uint32_t RoleNumber(access::Role role) {
  using access::Role;
  switch (role) {
    case Role::Application: return kRoleApplication;
    case Role::Dialog: return kRoleDialog;
    case Role::Window: return kRoleWindow;
    case Role::Menu: return kRolePopupMenu;
    case Role::MenuItem: return kRoleMenuItem;
    case Role::Separator: return kRoleSeparator;
    case Role::PushButton: return kRolePushButton;
    case Role::Text: return kRoleText;
    case Role::Label: return kRoleLabel;
    case Role::Image: return kRoleImage;
    case Role::Panel: return kRolePanel;
  }
  return kRolePanel;
}

namespace {
struct StateMap {
  access::State state;
  uint32_t number;
  const char* event;
};
// Enabled is the platform's enabled and sensitive at once: Vindara greys nothing it could still take.
constexpr StateMap kStates[] = {
    {access::Visible, kStateVisible, "visible"},
    {access::Showing, kStateShowing, "showing"},
    {access::Enabled, kStateEnabled, "enabled"},
    {access::Enabled, kStateSensitive, "sensitive"},
    {access::Focusable, kStateFocusable, "focusable"},
    {access::Focused, kStateFocused, "focused"},
    {access::Active, kStateActive, "active"},
    {access::Modal, kStateModal, "modal"},
    {access::Default, kStateIsDefault, "is-default"},
    {access::ReadOnly, kStateReadOnly, "read-only"},
    {access::MultiLine, kStateMultiLine, "multi-line"},
    {access::SelectableText, kStateSelectableText, "selectable-text"},
};
}  // namespace

std::array<uint32_t, 2> StateWords(access::States states) {
  std::array<uint32_t, 2> words{};
  for (const StateMap& m : kStates)
    if (states & m.state) words[m.number / 32] |= 1u << (m.number % 32);
  return words;
}

const char* StateEventName(access::State state) {
  for (const StateMap& m : kStates)
    if (m.state == state) return m.event;
  return "";
}

namespace {
// Letters and digits of Latin-1 (where Windows-1252's letters lie), the rest of Unicode as letters
// only when a caller hands it in.
bool IsWordChar(char32_t c) {
  if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
  if (c >= 0xC0 && c <= 0xFF) return c != 0xD7 && c != 0xF7;
  return c > 0xFF;
}
bool IsSentenceEnd(char32_t c) { return c == U'.' || c == U'!' || c == U'?'; }
bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }

// Where units of that kind begin, 0 and the text's length included, in order.
std::vector<int> Boundaries(const std::u32string& t, Boundary kind) {
  int n = int(t.size());
  std::vector<int> b{0};
  auto word = [&](int i) { return i >= 0 && i < n && IsWordChar(t[size_t(i)]); };
  for (int i = 1; i < n; ++i) {
    switch (kind) {
      case Boundary::Char: b.push_back(i); break;
      case Boundary::WordStart: if (word(i) && !word(i - 1)) b.push_back(i); break;
      case Boundary::WordEnd: if (!word(i) && word(i - 1)) b.push_back(i); break;
      case Boundary::LineStart: if (t[size_t(i - 1)] == U'\n') b.push_back(i); break;
      case Boundary::LineEnd: if (t[size_t(i)] == U'\n') b.push_back(i); break;
      case Boundary::SentenceStart:
      case Boundary::SentenceEnd: {
        // A sentence ends after its run of . ! ?, where a blank follows; the next one starts at the
        // first character after the blanks.
        if (!IsSentenceEnd(t[size_t(i - 1)]) || !IsBlank(t[size_t(i)])) break;
        if (kind == Boundary::SentenceEnd) {
          b.push_back(i);
        } else {
          int j = i;
          while (j < n && IsBlank(t[size_t(j)])) ++j;
          if (j < n) b.push_back(j);
        }
        break;
      }
    }
  }
  if (n > 0) b.push_back(n);
  b.erase(std::unique(b.begin(), b.end()), b.end());
  return b;
}
}  // namespace

TextRange UnitAt(const std::u32string& text, int offset, Boundary boundary, int step) {
  int n = int(text.size());
  if (offset < 0 || offset > n || n == 0) return {};
  std::vector<int> b = Boundaries(text, boundary);
  // The unit that holds the offset; at the very end, the last one.
  int k = int(std::upper_bound(b.begin(), b.end(), offset) - b.begin()) - 1;
  k = std::min(k, int(b.size()) - 2);
  k += step;
  if (k < 0 || k + 1 >= int(b.size())) return {};
  return {b[size_t(k)], b[size_t(k + 1)]};
}

TextRange StringAt(const std::u32string& text, int offset, Granularity granularity) {
  int n = int(text.size());
  if (offset < 0 || offset > n || n == 0) return {};
  switch (granularity) {
    case Granularity::Char:
      return offset < n ? TextRange{offset, offset + 1} : TextRange{};
    case Granularity::Word: {
      // The word itself, without the blanks around it; on a blank, the word before it.
      TextRange r = UnitAt(text, offset, Boundary::WordStart);
      int end = r.start;
      while (end < n && IsWordChar(text[size_t(end)])) ++end;
      if (end == r.start) return UnitAt(text, offset, Boundary::WordEnd);
      return {r.start, end};
    }
    case Granularity::Sentence:
      return UnitAt(text, offset, Boundary::SentenceStart);
    case Granularity::Line:
    case Granularity::Paragraph: {
      TextRange r = UnitAt(text, offset, Boundary::LineStart);
      if (r.end > r.start && text[size_t(r.end - 1)] == U'\n') --r.end;
      return r;
    }
  }
  return {};
}

}  // namespace gui::atspi
