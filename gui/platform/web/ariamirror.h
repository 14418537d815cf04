#pragma once
// The accessibility tree in the page: a hidden copy of it in ARIA (dialogs, buttons, the memo as a
// read-only text box, labels as status text) that browser screen readers read in place of the
// canvas, kept in step with the tree and with the keyboard focus. This part only listens and
// describes; page.js makes the elements.
#include <cstdint>
#include <optional>
#include <string>

#include "gui/access/tree.h"

namespace gui::web {

class AriaMirror final : public access::EventSink {
 public:
  // Listens to `tree` until destroyed. `ratio`: device pixels per CSS pixel, for the elements'
  // places over the canvas.
  AriaMirror(access::Tree& tree, double ratio);
  ~AriaMirror() override;

  // Whether the copy is behind what it describes: the tree changed since the last snapshot (its
  // change count), or the windows' places did (`places`: the desktop's count of its moves), or
  // the ratio.
  bool Changed(uint64_t places) const;
  // The whole tree below the root as a JSON array of nodes, parents before their children:
  // {"id","parent","role","name","description","describedBy" (the node whose text describes it, 0:
  // none),"text","disabled","hidden" (also inert: not on the screen, or covered),"focusable"} and
  // the place in CSS pixels {"x","y","w","h"}. `places` as for Changed.
  std::string Snapshot(uint64_t places);
  // The node with the keyboard focus (0: none), to focus its element.
  access::NodeId FocusId() const { return focus_; }
  // The element of `id` was activated by a screen reader (its click): the node's press action.
  // True when the program has work for its loop (Tree::HasPending).
  bool Press(access::NodeId id);

  // The focus is followed as the tree reports it; everything else is read again when it changed.
  void FocusMoved(access::Node& node) override;
  void NodeRemoved(access::Node& node) override;
  // The device pixels to a CSS pixel changed (the browser's zoom, another screen): the same
  // places on the screen are other places in the page.
  void SetRatio(double ratio) { ratio_ = ratio > 0 ? ratio : 1; }

 private:
  void Add(access::Node& node, std::string& out, bool inNotice = false);
  access::Tree& tree_;
  double ratio_;
  access::NodeId focus_ = 0;
  // What the last snapshot was made from; none before the first.
  std::optional<uint64_t> changes_, places_;
  double snapshotRatio_ = 0;
};

// The ARIA role a node of the tree takes in the page.
const char* AriaRole(access::Role role, access::States states);

}  // namespace gui::web
