#pragma once
// The accessibility tree in the event trace: a dump of the whole tree and a sink that writes each
// event as a line, so that scenario tests see what an assistive technology would.
#include "gui/access/tree.h"

namespace gui::access {

// "Form1.Memo1", "notice[0]" for a part, "Application" for the root.
std::string NodeName(const Node& node);

// One trace line per node, depth first, indented two spaces a level:
// `access  Form1 dialog "Vindara 1.0" [visible showing enabled active] 195,140 337x289`, then
// what applies of ` description "..."`, ` actions press`, ` text "..." caret N selection A-B`.
void TraceTree(Tree& tree);

class TraceEventSink : public EventSink {
 public:
  void FocusMoved(Node& node) override;
  void WindowActivated(Node& window) override;
  void WindowDeactivated(Node& window) override;
  void WindowShown(Node& window) override;
  void WindowHidden(Node& window) override;
  void NoticeOpened(Node& window) override;
  void StateChanged(Node& node, State state, bool on) override;
  void NameChanged(Node& node) override;
  void TextSelectionChanged(Node& node) override;
  void CaretMoved(Node& node, int offset) override;
  void NodeRemoved(Node& node) override;
};

}  // namespace gui::access
