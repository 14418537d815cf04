#pragma once
// One node of the accessibility tree: the application, a window, a control, or a part that a
// control draws itself (a box's message, a menu's entries). A node asks its control afresh each
// time, so what it says is never stale; only its id and place are kept. Adapters hold nodes by
// pointer until the sink hears NodeRemoved, or by id (Tree::Find) as long as they like.
#include <cstdint>
#include <vector>

#include "gui/access/accessible.h"

class TControl;

namespace gui::access {

using NodeId = uint32_t;  // 1 is the root; never reused within a run; 0 is no node

class Tree;

class Node {
 public:
  NodeId Id() const { return id_; }
  // nullptr for the root.
  Node* Parent() const { return parent_; }
  // The children in the order they are drawn in (windows in creation order, visible ones only;
  // controls in their parent's order, hidden ones included, then the parts).
  std::vector<Node*> Children();
  // This node's place among its parent's children; -1 for the root.
  int IndexInParent();
  Description Describe() const;
  // Describe().bounds on the screen, where the window system has put the window; the root's is the
  // screen.
  TRect ScreenBounds() const;
  // The window node it lies in: itself for a window, nullptr for the root.
  Node* Window();
  bool IsRoot() const { return control_ == nullptr; }

  // What an assistive technology may do. Each returns false and changes nothing where the node
  // cannot do it now (a button in a window behind an open box, a menu entry that is greyed).
  // Otherwise it returns true at once and the program does it on its loop, as it would a click:
  // a handler may open a box and wait in it, which must not happen inside the adapter's call. The
  // adapter then has the backend's wait return an EventType::Accessibility event (Tree::HasPending).
  bool DoAction(Action action);
  // Moves the keyboard focus here (the window is brought to the front first).
  bool GrabFocus();
  // Role::Text: selects characters [start, end), the caret going to end. start == end only moves
  // the caret.
  bool SetSelection(int start, int end);
  // Role::Text: the character at `offset` on the screen; empty when it is not laid out.
  TRect CharacterBounds(int offset) const;
  // Role::Text: the offset of the character at a point on the screen; -1 when none is there.
  int OffsetAtPoint(TPoint screen) const;

  // For the library's own use and for tests: what the node stands for.
  TControl* Control() const { return control_; }
  int Part() const { return part_; }  // -1: the control itself

 private:
  friend class Tree;
  Node(Tree& tree, NodeId id, Node* parent, TControl* control, int part)
      : tree_(tree), id_(id), parent_(parent), control_(control), part_(part) {}
  TPoint WindowOrigin() const;
  Tree& tree_;
  NodeId id_;
  Node* parent_;
  TControl* control_;
  int part_;
};

}  // namespace gui::access
