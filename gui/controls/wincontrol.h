#pragma once
// A control that can hold children and take the keyboard focus.
#include <vector>

#include "gui/controls/control.h"

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  const std::vector<TControl*>& Controls() const { return controls_; }
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  int TabOrder = -1;
  bool TabStop = false;
  // Visible, enabled, up to the form.
  virtual bool CanFocus() const;
  bool Focused() const;
  void SetFocus();
  // Called when the focus arrives or leaves.
  virtual void DoEnter() { Invalidate(); }
  virtual void DoExit() { Invalidate(); }
  // Keys the control handles itself rather than the form's dialog keys (Tab, arrows, Return ...).
  virtual bool WantsKey(const TKey& key) const { return false; }
  // A key for the focused control; true when handled.
  virtual bool KeyDown(const TKey& key) { return false; }

  // Deepest visible, enabled control at (x, y) in this control's coordinates (this when none).
  TControl* ControlAt(int x, int y);
  // Repositions children with an Align other than alNone.
  void Realign();

  // Adds focusable and focused to what every control says.
  void Describe(gui::access::Description& d) const override;
  void AddDescribedChild(TComponent* child) override;
  bool SetProperty(const std::string& name, const DfmValue& value) override;
  void ScaleBy(int m, int d) override;
  void KeepDesign() override;
  void RestoreDesign() override;

 protected:
  void Resized() override { Realign(); }

 private:
  std::vector<TControl*> controls_;
};

// A windowed control that paints itself.
class TCustomControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
};
