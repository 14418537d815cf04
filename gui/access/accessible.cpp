/*
 * Gives roles, states and actions the fixed words that traces print. The switches have no default
 * branch, so a compiler can warn about an enumerator without a name; a value outside the
 * enumeration reaches the "unknown" after the switch.
 */
#include "gui/access/accessible.h"

namespace gui::access {

const char* RoleName(Role role) {
  switch (role) {
    case Role::Application: return "application";
    case Role::Dialog: return "dialog";
    case Role::Window: return "window";
    case Role::Menu: return "menu";
    case Role::MenuItem: return "menu item";
    case Role::Separator: return "separator";
    case Role::PushButton: return "push button";
    case Role::Text: return "text";
    case Role::Label: return "label";
    case Role::Image: return "image";
    case Role::Panel: return "panel";
  }
  return "unknown";
}

std::string StateNames(States states) {
  // The order here is the order in the output, whatever order the caller combined the flags in.
  static const std::pair<State, const char*> kNames[] = {
      {Visible, "visible"},   {Showing, "showing"},     {Enabled, "enabled"},
      {Focusable, "focusable"}, {Focused, "focused"},   {Active, "active"},
      {Modal, "modal"},       {Default, "default"},     {ReadOnly, "read-only"},
      {MultiLine, "multi-line"}, {SelectableText, "selectable-text"}, {Notice, "notice"}};
  std::string out;
  for (auto [state, name] : kNames) {
    // Visible | Enabled (1 | 4 = 5) gives "visible enabled"; 0 gives an empty string, and bits
    // without an entry are passed over.
    if (!(states & state)) continue;
    if (!out.empty()) out += ' ';
    out += name;
  }
  return out;
}

const char* ActionName(Action action) {
  switch (action) {
    case Action::Press: return "press";
  }
  return "unknown";
}

}  // namespace gui::access
