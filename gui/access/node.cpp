#include "gui/access/node.h"

#include <algorithm>

#include "gui/access/tree.h"
#include "gui/base/ansistring.h"
#include "gui/controls/wincontrol.h"
#include "gui/forms/application.h"
#include "gui/forms/form.h"

namespace gui::access {

namespace {
// Rows from the top, each left to right, as a reader goes through a window: a step's "OK!" marker
// is read with its step, not after every other step. A control starting above the middle of a
// row's first one is in that row. Equal places keep their parent's order.
std::vector<TControl*> ReadingOrder(std::vector<TControl*> controls) {
  std::stable_sort(controls.begin(), controls.end(), [](TControl* a, TControl* b) { return a->Top() < b->Top(); });
  for (auto row = controls.begin(); row != controls.end();) {
    int middle = (*row)->Top() + (*row)->Height() / 2;
    auto end = std::find_if(row + 1, controls.end(), [&](TControl* c) { return c->Top() > middle; });
    std::stable_sort(row, end, [](TControl* a, TControl* b) { return a->Left() < b->Left(); });
    row = end;
  }
  return controls;
}
}  // namespace

std::vector<Node*> Node::Children() {
  std::vector<Node*> out;
  if (!control_) {
    for (TForm* f : tree_.application_.Windows())
      if (f->Visible() && f->Handle())
        if (Node* n = tree_.Make(this, f, -1)) out.push_back(n);
    return out;
  }
  if (part_ >= 0) return out;
  if (auto* w = dynamic_cast<TWinControl*>(control_))
    for (TControl* c : ReadingOrder(w->Controls())) out.push_back(tree_.Make(this, c, -1));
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

uintptr_t Node::NativeWindow() const {
  if (!control_ || part_ >= 0 || (parent_ && parent_->control_)) return 0;
  auto* form = dynamic_cast<TForm*>(control_);
  return form ? form->Handle() : 0;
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
  // A covered window is not raised from behind the one covering it: that would end the capture.
  auto reachable = [&app = tree_.application_](TForm* f) {
    return f && f->Visible() && f->InputEnabled() && !app.Covered(f);
  };
  if (!reachable(form)) return false;
  if (control_ != form && !(Describe().states & Focusable)) return false;
  tree_.Defer([&tree = tree_, id = id_, reachable] {
    Node* n = tree.Find(id);
    TForm* f = n ? n->control_->ParentForm() : nullptr;
    if (!reachable(f)) return;
    tree.application_.BringToFront(f);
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
