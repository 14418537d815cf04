/*
 * Answers for one node by asking its control at the moment of the call, and turns requests into
 * work for later. A null control marks the root, a part number of 0 or more a piece the control
 * draws itself. DoAction, GrabFocus and SetSelection check what they can at once, then queue a
 * lambda that holds the node's id instead of its pointer and runs from Tree::RunPending.
 */
#include "gui/access/node.h"

#include <algorithm>

#include "gui/access/tree.h"
#include "gui/base/ansistring.h"
#include "gui/controls/wincontrol.h"
#include "gui/forms/application.h"
#include "gui/forms/form.h"

namespace gui::access {

std::vector<Node*> Node::Children() {
  std::vector<Node*> out;
  if (!control_) {
    for (TForm* f : tree_.application_.Windows())
      if (f->Visible() && f->Handle())
        if (Node* n = tree_.Make(this, f, -1)) out.push_back(n);
    return out;
  }
  // Parts are leaves. Without this a part would list its control's children and parts as its own.
  if (part_ >= 0) return out;
  if (auto* w = dynamic_cast<TWinControl*>(control_))
    for (TControl* c : w->Controls()) out.push_back(tree_.Make(this, c, -1));
  for (int i = 0, n = control_->AccessibleParts(); i < n; ++i) out.push_back(tree_.Make(this, control_, i));
  return out;
}

// Comparing pointers works because Tree::Make returns the same node for the same control and part.
// A hidden window gets -1 too, since Children leaves it out.
int Node::IndexInParent() {
  if (!parent_) return -1;
  std::vector<Node*> siblings = parent_->Children();
  auto it = std::find(siblings.begin(), siblings.end(), this);
  return it == siblings.end() ? -1 : int(it - siblings.begin());
}

Description Node::Describe() const {
  Description d;
  if (!control_) {
    d.role = Role::Application;
    d.name = AnsiToUtf8(tree_.application_.Title());
    d.states = Visible | Showing | Enabled;
    TSize s = tree_.application_.Backend().ScreenSize();
    d.bounds = {0, 0, s.cx, s.cy};
    return d;
  }
  if (part_ >= 0) control_->DescribePart(part_, d);
  else control_->Describe(d);
  return d;
}

TPoint Node::WindowOrigin() const {
  TForm* form = control_ ? control_->ParentForm() : nullptr;
  if (!form || !form->Handle()) return {};
  return tree_.application_.Backend().ClientToScreen(form->Handle(), {0, 0});
}

TRect Node::ScreenBounds() const {
  Description d = Describe();
  if (!control_) return d.bounds;
  TPoint o = WindowOrigin();
  // Bounds are relative to the window's client area: with its origin at (195, 140), a control at
  // (10, 20) is at (205, 160) on the screen.
  return d.bounds.Offset(o.X, o.Y);
}

// Climbs until the parent is the root, the one node without a control.
Node* Node::Window() {
  if (!control_) return nullptr;
  Node* n = this;
  while (n->parent_ && n->parent_->control_) n = n->parent_;
  return n;
}

bool Node::DoAction(Action action) {
  if (!control_) return false;
  Description d = Describe();
  bool offered = std::find(d.actions.begin(), d.actions.end(), action) != d.actions.end();
  if (!offered || !(d.states & Showing) || !(d.states & Enabled)) return false;
  // Looked up again when the loop takes it: the control may have gone in between.
  tree_.Defer([&tree = tree_, id = id_, action] {
    if (Node* n = tree.Find(id)) n->control_->AccessibleAction(n->part_, action);
  });
  return true;
}

bool Node::GrabFocus() {
  if (!control_ || part_ >= 0) return false;
  TForm* form = control_->ParentForm();
  if (!form || !form->Visible() || !form->InputEnabled()) return false;
  // The window itself need not be Focusable: for it the request only means coming to the front.
  if (control_ != form && !(Describe().states & Focusable)) return false;
  tree_.Defer([&tree = tree_, id = id_] {
    Node* n = tree.Find(id);
    TForm* f = n ? n->control_->ParentForm() : nullptr;
    // Checked again because a box may have opened, or the window closed, since the request was
    // queued.
    if (!f || !f->Visible() || !f->InputEnabled()) return;
    tree.application_.BringToFront(f);
    // The cast is unchecked, so a control that reports Focusable has to be a TWinControl.
    if (n->control_ != f) f->SetActiveControl(static_cast<TWinControl*>(n->control_));
  });
  return true;
}

bool Node::SetSelection(int start, int end) {
  if (!control_ || part_ >= 0) return false;
  Description d = Describe();
  if (d.role != Role::Text) return false;
  // Counts characters, not UTF-8 bytes: "é" takes two bytes but has length 1, so 1 is its last
  // valid offset.
  int length = int(AnsiToUnicode(Utf8ToAnsi(d.text)).size());
  if (start < 0 || end < 0 || start > length || end > length) return false;
  tree_.Defer([&tree = tree_, id = id_, start, end] {
    if (Node* n = tree.Find(id)) n->control_->AccessibleSelect(start, end);
  });
  return true;
}

TRect Node::CharacterBounds(int offset) const {
  if (!control_ || part_ >= 0) return {};
  TRect r = control_->AccessibleCharacterRect(offset);
  // Returned before the shift, so that "not laid out" stays an empty rectangle at the origin.
  if (r.IsEmpty()) return {};
  TPoint o = WindowOrigin();
  return r.Offset(o.X, o.Y);
}

int Node::OffsetAtPoint(TPoint screen) const {
  if (!control_ || part_ >= 0) return -1;
  TPoint o = WindowOrigin();
  return control_->AccessibleOffsetAt({screen.X - o.X, screen.Y - o.Y});
}

}  // namespace gui::access
