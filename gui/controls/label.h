#pragma once
#include "gui/controls/control.h"

// One line of text. Opaque unless Transparent: it fills its rectangle with its colour first.
class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* owner);
  const char* ClassName() const override { return "TLabel"; }

  bool AutoSize = true;
  bool Transparent = false;

  void Paint(TCanvas& canvas) override;
  bool IsOpaque() const override { return !Transparent; }
  bool SetProperty(const std::string& name, const DfmValue& value) override;
  void Loaded() override { AdjustSize(); }
  void ScaleBy(int m, int d) override;
  // Sizes the label to its caption in its font.
  void AdjustSize();
  void Describe(gui::access::Description& d) const override;
};
