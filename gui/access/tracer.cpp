/*
 * Writes the accessibility tree and its events as trace lines starting with "access". TraceTree
 * checks once that tracing is on, then TraceNode prints a node and recurses into its children. The
 * sink's methods pass through Line, except NodeRemoved, which must not describe the node and so
 * builds its own line. Details come from Describe at the time of the event.
 */
#include "gui/access/tracer.h"

#include "gui/base/ansistring.h"
#include "gui/base/trace.h"
#include "gui/controls/control.h"

namespace gui::access {

namespace {
// Descriptions carry UTF-8, so the text is converted back to the library's ANSI encoding before
// quoting.
std::string Quoted(const std::string& utf8) { return TraceQuote(Utf8ToAnsi(utf8)); }

void TraceNode(Node& node, int depth) {
  Description d = node.Describe();
  // The position printed is on the screen, not the window-relative one in `d.bounds`.
  TRect r = node.ScreenBounds();
  std::string line = "access " + std::string(size_t(depth) * 2, ' ') + NodeName(node) + " " + RoleName(d.role) +
                     " " + Quoted(d.name) + " [" + StateNames(d.states) + "] " + std::to_string(r.Left) + "," +
                     std::to_string(r.Top) + " " + std::to_string(r.Width()) + "x" + std::to_string(r.Height());
  if (!d.description.empty()) line += " description " + Quoted(d.description);
  if (!d.actions.empty()) {
    line += " actions";
    for (Action a : d.actions) line += std::string(" ") + ActionName(a);
  }
  // Text fields are printed even when empty, so a caret of -1 or a selection of 0-0 shows in the
  // trace.
  if (d.role == Role::Text)
    line += " text " + Quoted(d.text) + " caret " + std::to_string(d.caret) + " selection " +
            std::to_string(d.selectionStart) + "-" + std::to_string(d.selectionEnd);
  TraceEvent(line);
  // Children creates nodes not met before, so a dump also hands out ids to them.
  for (Node* child : node.Children()) TraceNode(*child, depth + 1);
}

// `rest` brings its own leading space, as nothing is put between it and the name.
void Line(const std::string& what, const Node& node, const std::string& rest = {}) {
  if (TraceEnabled()) TraceEvent("access " + what + " " + NodeName(node) + rest);
}
}  // namespace

std::string NodeName(const Node& node) {
  if (!node.Control()) return "Application";
  std::string path = node.Control()->Path();
  // Part 0 of a control with the path "notice" becomes "notice[0]".
  return node.Part() >= 0 ? path + "[" + std::to_string(node.Part()) + "]" : path;
}

void TraceTree(Tree& tree) {
  if (TraceEnabled()) TraceNode(tree.Root(), 0);
}

void TraceEventSink::FocusMoved(Node& node) { Line("focus", node); }
void TraceEventSink::WindowActivated(Node& window) { Line("activate", window); }
void TraceEventSink::WindowDeactivated(Node& window) { Line("deactivate", window); }
void TraceEventSink::WindowShown(Node& window) { Line("shown", window); }
void TraceEventSink::WindowHidden(Node& window) { Line("hidden", window); }
void TraceEventSink::NoticeOpened(Node& window) {
  Description d = window.Describe();
  Line("notice", window, " " + Quoted(d.name) + " " + Quoted(d.description));
}
void TraceEventSink::StateChanged(Node& node, State state, bool on) {
  // `state` is a single flag, so StateNames gives one word: "state Form1.Button1 enabled off".
  Line("state", node, " " + StateNames(state) + (on ? " on" : " off"));
}
void TraceEventSink::NameChanged(Node& node) { Line("name", node, " " + Quoted(node.Describe().name)); }
void TraceEventSink::TextSelectionChanged(Node& node) {
  Description d = node.Describe();
  Line("selection", node, " " + std::to_string(d.selectionStart) + "-" + std::to_string(d.selectionEnd));
}
// Prints the offset it is handed and does not ask the node for its caret.
void TraceEventSink::CaretMoved(Node& node, int offset) { Line("caret", node, " " + std::to_string(offset)); }
// An adapter may ask nothing but the id now. The control's own name is still there (its component
// base goes last), its owner's may not be.
void TraceEventSink::NodeRemoved(Node& node) {
  // This line does not go through Line, so it needs its own check.
  if (!TraceEnabled()) return;
  std::string name = node.Control() ? node.Control()->Name : "Application";
  if (node.Part() >= 0) name += "[" + std::to_string(node.Part()) + "]";
  TraceEvent("access removed " + name);
}

}  // namespace gui::access
