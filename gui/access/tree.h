#pragma once
// The accessibility tree of the running program, one for all platforms. It is built only when a
// backend's adapter asks for it (an assistive technology came), nodes are made as they are
// reached, and the library reports its changes to the tree only while a sink listens: with none,
// each report costs the library one pointer test (Listening()).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "gui/access/node.h"

class TApplication;
class TControl;
class TForm;

namespace gui::access {

// What an adapter hears. Every call comes on the GUI thread, from inside the library's handling of
// an event, after the change was made: describing the node gives the new state.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // The keyboard focus is on `node` now: a control, a menu entry, or a window that has no control
  // to take it.
  virtual void FocusMoved(Node& node) { (void)node; }
  // A window became the active one / stopped being it. Activation comes before the focus inside.
  virtual void WindowActivated(Node& window) { (void)window; }
  virtual void WindowDeactivated(Node& window) { (void)window; }
  // A window came on the screen (it is now a child of the root) / went from it (no longer one).
  virtual void WindowShown(Node& window) { (void)window; }
  virtual void WindowHidden(Node& window) { (void)window; }
  // A box with the Notice state has come up, before it is activated: its name and description are
  // what a platform's message box would have read out.
  virtual void NoticeOpened(Node& window) { (void)window; }
  // One of Visible, Showing, Enabled changed on a control or window (a marker appearing, the
  // windows behind a box disabled and enabled again).
  virtual void StateChanged(Node& node, State state, bool on) { (void)node, (void)state, (void)on; }
  virtual void NameChanged(Node& node) { (void)node; }
  // Role::Text: the selection or the caret moved.
  virtual void TextSelectionChanged(Node& node) { (void)node; }
  virtual void CaretMoved(Node& node, int offset) { (void)node, (void)offset; }
  // The node is about to go with its control (a box closing, shutdown). Only its Id() may be
  // asked now; drop every pointer to it.
  virtual void NodeRemoved(Node& node) { (void)node; }
};

class Tree {
 public:
  explicit Tree(TApplication& application);
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  Node& Root() { return root_; }
  // nullptr for an id never given or whose node has gone.
  Node* Find(NodeId id);
  // The node of `control` (or of its part), made when first asked for; nullptr for a control that
  // lies in no window.
  Node* NodeOf(TControl* control, int part = -1);
  // Where the keyboard focus is: an open menu's highlighted entry, or the menu while none is; else
  // the active window's focused control, or the window when none has it; nullptr when no window of
  // ours is active.
  Node* Focus();
  TApplication& Application() { return application_; }

  // While a sink is set, the library reports its changes here and the sink hears them. nullptr
  // stops both. Not owned.
  void SetSink(EventSink* sink);
  EventSink* Sink() const { return sink_; }

  // How many changes the library has reported (whoever listened): a copy of the tree made at
  // one count is still right while the count stays.
  uint64_t Changes() const { return changes_; }

  // Actions asked for through nodes, waiting for the loop (Node::DoAction). The application runs
  // them when the backend delivers an EventType::Accessibility event.
  bool HasPending() const { return !pending_.empty(); }
  void RunPending();

  // The library's reports, made only while Listening() returns this tree.
  void ActiveControlChanged(TForm& form);
  void ActiveFormChanged(TForm* previous, TForm* now);
  void FormShown(TForm& form);
  void FormHidden(TForm& form);
  // The windows' order front to back changed: a window may have come to cover others, or gone.
  void StackChanged();
  void VisibleChanged(TControl& control);
  void EnabledChanged(TControl& control);
  void CaptionChanged(TControl& control);
  void TextSelectionChanged(TControl& control, int caret);
  // A part of `control` (a menu entry) took the focus.
  void PartFocused(TControl& control, int part);
  void ControlDestroyed(TControl& control);

 private:
  friend class Node;
  Node* Make(Node* parent, TControl* control, int part);
  void Defer(std::function<void()> action) { pending_.push_back(std::move(action)); }
  void Remove(Node* node);
  static bool OnScreen(TControl& control);
  // Tells the sink of each window that a window in front came to cover or uncovered since the
  // last time: it stops or starts showing, with everything in it.
  void ReportCovered();
  TApplication& application_;
  Node root_;
  EventSink* sink_ = nullptr;
  uint64_t changes_ = 0;
  NodeId nextId_ = 2;
  std::map<std::pair<const TControl*, int>, std::unique_ptr<Node>> nodes_;
  std::unordered_map<NodeId, Node*> byId_;
  std::vector<std::function<void()>> pending_;
  std::set<const TControl*> covered_;  // windows, as last reported
};

// Where a backend's adapter gets the tree: the application offers it at start-up
// (Backend::OfferAccessibility), and the tree is built on the first call.
class TreeSource {
 public:
  virtual ~TreeSource() = default;
  virtual Tree& AccessTree() = 0;
};

namespace detail {
extern Tree* listening;
}
// The tree the library reports to now: nullptr unless an adapter listens.
inline Tree* Listening() { return detail::listening; }

}  // namespace gui::access
