#pragma once
// What a control tells an assistive technology about itself: a role, a name, its text, its states,
// where it is and what can be done with it. Controls fill one in on request (TControl::Describe);
// nothing here knows a platform's accessibility interface, and nothing is kept between requests.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/base/types.h"

namespace gui::access {

enum class Role {
  Application,  // the program itself: the root of the tree
  Dialog,       // a window with a dialog frame: the intro window, the notice and error boxes
  Window,       // a window without a frame (the full-screen ones)
  Menu,         // a context menu while it is open
  MenuItem,     // an entry of a menu
  Separator,    // the line between groups of menu entries
  PushButton,
  Text,         // text the user reads and selects: the memo
  Label,        // static text
  Image,
  Panel,        // a framed area that groups other controls
};

// A name for a role, for traces and diagnostics ("push button").
const char* RoleName(Role role);

enum State : uint32_t {
  Visible = 1u << 0,     // Visible itself
  Showing = 1u << 1,     // Visible, its parents too, and its window on the screen
  Enabled = 1u << 2,     // takes input: off for a disabled control and for the windows behind a box
  Focusable = 1u << 3,   // could take the keyboard focus now
  Focused = 1u << 4,     // has the keyboard focus in the active window
  Active = 1u << 5,      // the active window
  Modal = 1u << 6,       // a box that keeps the others disabled while it is open
  Default = 1u << 7,     // the button that Enter presses anywhere in its window
  ReadOnly = 1u << 8,    // text that can be read and selected, not changed
  MultiLine = 1u << 9,
  SelectableText = 1u << 10,
  Notice = 1u << 11,     // a box that tells something: read its message out when it opens
};
using States = uint32_t;

// Space-separated names of the set states ("visible showing enabled"), for traces.
std::string StateNames(States states);

enum class Action {
  Press,  // a button's click, a menu entry's choice
};
const char* ActionName(Action action);

struct Description {
  Role role = Role::Panel;
  std::string name;         // UTF-8: a caption, a window's title
  std::string description;  // UTF-8: read after the name; a notice box's message
  // Role::Text: the whole text in UTF-8, lines separated by "\n". Offsets below count characters
  // (code points, which are also UTF-16 units: every character comes from Windows-1252).
  std::string text;
  int caret = -1;                   // -1: no caret
  int selectionStart = 0, selectionEnd = 0;  // equal when nothing is selected; start <= end
  States states = 0;
  // In the client coordinates of the window it lies in, clipped to its parents (what of it can be
  // seen); a window's own is its client area at (0, 0).
  TRect bounds;
  std::vector<Action> actions;
};

}  // namespace gui::access
