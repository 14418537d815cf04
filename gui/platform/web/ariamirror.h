#pragma once
// The accessibility tree in the page: a hidden copy of it in ARIA (dialogs, buttons, the memo as a
// read-only text box, labels as status text) that browser screen readers read in place of the
// canvas, kept in step with the tree and with the keyboard focus. This part only listens and
// describes; page.js makes the elements.
#include <string>

#include "gui/access/tree.h"

namespace gui::web {

class AriaMirror final : public access::EventSink {
 public:
  // Listens to `tree` until destroyed. `ratio`: device pixels per CSS pixel, for the elements'
  // places over the canvas.
  AriaMirror(access::Tree& tree, double ratio);
  ~AriaMirror() override;

  // Whether the tree changed since the last snapshot.
  bool Changed() const { return changed_; }
  // The whole tree below the root as a JSON array of nodes, parents before their children:
  // {"id","parent","role","name","description","describedBy" (the node whose text describes it, 0:
  // none),"text","disabled","hidden" (also inert: not on the screen, or covered),"focusable"} and
  // the place in CSS pixels {"x","y","w","h"}.
  std::string Snapshot();
  // The node with the keyboard focus (0: none), to focus its element.
  access::NodeId FocusId() const { return focus_; }
  // The element of `id` was activated by a screen reader (its click): the node's press action.
  // True when the program has work for its loop (Tree::HasPending).
  bool Press(access::NodeId id);

  void FocusMoved(access::Node& node) override;
  void WindowActivated(access::Node&) override { changed_ = true; }
  void WindowDeactivated(access::Node&) override { changed_ = true; }
  void WindowShown(access::Node&) override { changed_ = true; }
  void WindowHidden(access::Node&) override { changed_ = true; }
  void NoticeOpened(access::Node&) override { changed_ = true; }
  void StateChanged(access::Node&, access::State, bool) override { changed_ = true; }
  void NameChanged(access::Node&) override { changed_ = true; }
  void NodeRemoved(access::Node& node) override;
  // A window moved on the screen (its title bar dragged) or was laid out again at another
  // density: every element of it moves along.
  void WindowMoved() { changed_ = true; }
  // The device pixels to a CSS pixel changed (the browser's zoom, another screen): the same
  // places on the screen are other places in the page.
  void SetRatio(double ratio);

 private:
  void Add(access::Node& node, std::string& out, bool inNotice = false);
  access::Tree& tree_;
  double ratio_;
  bool changed_ = true;
  access::NodeId focus_ = 0;
};

// The ARIA role a node of the tree takes in the page.
const char* AriaRole(access::Role role, access::States states);

}  // namespace gui::web
