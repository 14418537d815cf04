#include "gui/access/tree.h"

#include <climits>

#include "gui/controls/wincontrol.h"
#include "gui/forms/application.h"
#include "gui/forms/form.h"
#include "gui/forms/popupmenu.h"

namespace gui::access {

namespace detail {
Tree* listening = nullptr;
}

// The library reports to the tree from the moment it exists, with or without a sink: its nodes
// must go with their controls whoever is listening.
Tree::Tree(TApplication& application) : application_(application), root_(*this, 1, nullptr, nullptr, -1) {
  byId_[1] = &root_;
  detail::listening = this;
}

Tree::~Tree() {
  if (detail::listening == this) detail::listening = nullptr;
}

void Tree::SetSink(EventSink* sink) { sink_ = sink; }

void Tree::RunPending() {
  std::vector<std::function<void()>> now;
  now.swap(pending_);
  for (auto& action : now) action();
}

Node* Tree::Find(NodeId id) {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

Node* Tree::Make(Node* parent, TControl* control, int part) {
  auto& slot = nodes_[{control, part}];
  if (!slot) {
    slot.reset(new Node(*this, nextId_++, parent, control, part));
    byId_[slot->id_] = slot.get();
  }
  slot->parent_ = parent;
  return slot.get();
}

Node* Tree::NodeOf(TControl* control, int part) {
  if (!control) return nullptr;
  if (auto it = nodes_.find({control, part}); it != nodes_.end() && it->second->parent_) return it->second.get();
  Node* parent;
  if (part >= 0) parent = NodeOf(control, -1);
  else if (control->Parent()) parent = NodeOf(control->Parent(), -1);
  else parent = dynamic_cast<TForm*>(control) ? &root_ : nullptr;
  return parent ? Make(parent, control, part) : nullptr;
}

Node* Tree::Focus() {
  // An open menu has the keyboard, on its highlighted entry once there is one.
  if (TPopupMenu* menu = application_.Popup()) return NodeOf(menu, menu->Highlighted());
  TForm* form = application_.ActiveForm();
  if (!form) return nullptr;
  if (form->ActiveControl()) return NodeOf(form->ActiveControl());
  return NodeOf(form);
}

void Tree::Remove(Node* node) {
  if (sink_) sink_->NodeRemoved(*node);
  for (auto& [key, n] : nodes_)
    if (n->parent_ == node) n->parent_ = nullptr;
  byId_.erase(node->id_);
}

void Tree::ControlDestroyed(TControl& control) {
  ++changes_;
  covered_.erase(&control);
  auto first = nodes_.lower_bound({&control, INT_MIN});
  auto last = nodes_.upper_bound({&control, INT_MAX});
  // Parts go before their control.
  for (auto it = last; it != first;) {
    --it;
    Remove(it->second.get());
  }
  nodes_.erase(first, last);
}

void Tree::ActiveControlChanged(TForm& form) {
  ++changes_;
  if (!sink_ || application_.ActiveForm() != &form || application_.Popup()) return;
  if (Node* n = Focus()) sink_->FocusMoved(*n);
}

void Tree::ActiveFormChanged(TForm* previous, TForm* now) {
  ++changes_;
  if (!sink_) return;
  if (previous)
    if (Node* n = NodeOf(previous)) sink_->WindowDeactivated(*n);
  if (!now) return;
  if (Node* n = NodeOf(now)) sink_->WindowActivated(*n);
  // A window whose focus is still to be chosen reports it when it is (ActiveControlChanged).
  if (now->ActiveControl())
    if (Node* n = Focus()) sink_->FocusMoved(*n);
}

void Tree::FormShown(TForm& form) {
  ++changes_;
  if (!sink_) return;
  Node* n = NodeOf(&form);
  if (!n) return;
  sink_->WindowShown(*n);
  if (n->Describe().states & Notice) sink_->NoticeOpened(*n);
  if (&form == application_.Popup())
    if (Node* f = Focus()) sink_->FocusMoved(*f);
}

void Tree::StackChanged() {
  ++changes_;
  ReportCovered();
}

void Tree::ReportCovered() {
  if (!sink_) return;
  for (TForm* f : application_.Windows()) {
    bool now = f->Visible() && f->Handle() && application_.Covered(f);
    if (now == (covered_.count(f) > 0)) continue;
    if (now) covered_.insert(f);
    else covered_.erase(f);
    // A window hidden meanwhile was reported hidden; it comes back through WindowShown.
    if (!f->Visible()) continue;
    if (Node* n = NodeOf(f)) sink_->StateChanged(*n, Showing, !now);
  }
}

void Tree::FormHidden(TForm& form) {
  ++changes_;
  if (!sink_) return;
  if (Node* n = NodeOf(&form)) sink_->WindowHidden(*n);
  ReportCovered();
  // A menu closing gives the focus back to the control it was opened for.
  if (form.Frame() == gui::FrameKind::Popup)
    if (Node* f = Focus()) sink_->FocusMoved(*f);
}

void Tree::VisibleChanged(TControl& control) {
  ++changes_;
  if (!sink_ || !control.Parent()) return;
  Node* n = NodeOf(&control);
  if (!n) return;
  States states = n->Describe().states;
  sink_->StateChanged(*n, Visible, states & Visible);
  TForm* form = control.ParentForm();
  // Showing changes with Visible only where the parents are on the screen, not behind a window
  // covering theirs.
  if (control.Parent()->Showing() && form && form->Visible() && !application_.Covered(form))
    sink_->StateChanged(*n, Showing, states & Showing);
  // A frame is named by what shows in it (a picture filling it hides its caption).
  if (Node* p = NodeOf(control.Parent()); p && p->Describe().role == Role::Panel) sink_->NameChanged(*p);
}

// Windows off the screen are not reported: nobody can meet them there.
bool Tree::OnScreen(TControl& control) {
  TForm* form = control.ParentForm();
  return form && form->Handle() && form->Visible();
}

void Tree::EnabledChanged(TControl& control) {
  ++changes_;
  if (!sink_ || !OnScreen(control)) return;
  if (Node* n = NodeOf(&control)) sink_->StateChanged(*n, Enabled, n->Describe().states & Enabled);
}

void Tree::CaptionChanged(TControl& control) {
  ++changes_;
  if (!sink_ || !OnScreen(control)) return;
  if (Node* n = NodeOf(&control)) sink_->NameChanged(*n);
}

void Tree::TextSelectionChanged(TControl& control, int caret) {
  ++changes_;
  if (!sink_) return;
  Node* n = NodeOf(&control);
  if (!n) return;
  sink_->TextSelectionChanged(*n);
  sink_->CaretMoved(*n, caret);
}

void Tree::PartFocused(TControl& control, int part) {
  ++changes_;
  if (!sink_ || part < 0) return;
  if (Node* n = NodeOf(&control, part)) sink_->FocusMoved(*n);
}

}  // namespace gui::access
