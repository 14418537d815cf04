/*
 * Keeps the list of a control's children and carries out what has to reach them: hit testing,
 * alignment, scaling, and keeping and restoring the design layout. Scaling and the design calls
 * treat the control itself first and then pass down the tree through its children. The focus is
 * not stored here: Focused and SetFocus go to the parent form, which holds the one active control.
 */
#include "gui/controls/wincontrol.h"

#include <algorithm>

#include "gui/forms/form.h"

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // The list does not own the children: they are detached, not deleted, so that none keeps a
  // pointer to this parent.
  for (TControl* c : controls_) c->DetachFromParent();
}

// SetParent is the only caller of these two; it keeps the control's side in step.
void TWinControl::InsertControl(TControl* control) { controls_.push_back(control); }

void TWinControl::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

// A disabled ancestor at any level rules the control out, so disabling a container also takes its
// contents out of the tab order.
bool TWinControl::CanFocus() const {
  if (!Showing() || !Enabled()) return false;
  for (const TControl* p = Parent(); p; p = p->Parent())
    if (!p->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const {
  TForm* form = ParentForm();
  return form && form->ActiveControl() == this && form->IsActive();
}

void TWinControl::SetFocus() {
  if (TForm* form = ParentForm()) form->SetActiveControl(this);
}

TControl* TWinControl::ControlAt(int x, int y) {
  // Windowed children lie above graphic ones; later siblings above earlier ones.
  for (int pass = 0; pass < 2; ++pass)
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
      TControl* c = *it;
      bool windowed = dynamic_cast<TWinControl*>(c) != nullptr;
      // The first pass admits only windowed children, the second only graphic ones.
      if (windowed != (pass == 0) || !c->Visible()) continue;
      if (!c->BoundsRect().Contains({x, y})) continue;
      // The point is made relative to the child: (25, 30) over a child at (10, 20) goes on as (15,
      // 10). The child answers with itself at least, so the search ends here.
      if (auto* w = dynamic_cast<TWinControl*>(c)) return w->ControlAt(x - c->Left(), y - c->Top());
      return c;
    }
  return this;
}

void TWinControl::Realign() {
  TRect r = ClientRect();
  for (TControl* c : controls_) {
    if (c->Align != alClient) continue;
    c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  }
}

void TWinControl::AddDescribedChild(TComponent* child) {
  // Components that are not controls have no place in the parent's list and are passed over.
  if (auto* control = dynamic_cast<TControl*>(child)) control->SetParent(this);
}

bool TWinControl::SetProperty(const std::string& name, const DfmValue& value) {
  static const PropertyTable<TWinControl> kProperties{{
      {"TabOrder", [](TWinControl& c, const DfmValue& v) { c.TabOrder = DfmInt(v); }},
      {"TabStop", [](TWinControl& c, const DfmValue& v) { c.TabStop = DfmBool(v); }},
  }};
  return kProperties.Apply(*this, name, value) || TControl::SetProperty(name, value);
}

void TWinControl::ScaleBy(int m, int d) {
  TControl::ScaleBy(m, d);
  for (TControl* c : controls_) c->ScaleBy(m, d);
}

void TWinControl::KeepDesign() {
  TControl::KeepDesign();
  for (TControl* c : controls_) c->KeepDesign();
}

void TWinControl::RestoreDesign() {
  TControl::RestoreDesign();
  for (TControl* c : controls_) c->RestoreDesign();
}

void TWinControl::Describe(gui::access::Description& d) const {
  TControl::Describe(d);
  TForm* form = ParentForm();
  // The base class has to fill in the states first, since its Showing bit is read here. A form
  // whose input is disabled, as behind a modal box, offers no focusable controls.
  if (TabStop && CanFocus() && form && form->InputEnabled() && (d.states & gui::access::Showing))
    d.states |= gui::access::Focusable;
  if (Focused()) d.states |= gui::access::Focused;
}
