#pragma once
#include "gui/controls/wincontrol.h"

// A push button: pressed by a click, or by Enter or Space while it has the focus.
class TButton : public TCustomControl {
 public:
  explicit TButton(TComponent* owner);
  const char* ClassName() const override { return "TButton"; }

  bool Default = false;  // drawn with the heavier frame; pressed by Enter anywhere in its form
  bool Cancel = false;   // pressed by Escape anywhere in its form

  void Paint(TCanvas& canvas) override;
  bool IsOpaque() const override { return true; }
  void MouseDown(int x, int y) override;
  void MouseMove(int x, int y) override;
  void MouseUp(int x, int y) override;
  bool KeyDown(const TKey& key) override;
  bool SetProperty(const std::string& name, const DfmValue& value) override;
  bool Pressed() const { return pressed_; }
  void Describe(gui::access::Description& d) const override;
  bool AccessibleAction(int part, gui::access::Action action) override;

 private:
  bool tracking_ = false;
  bool pressed_ = false;
};
