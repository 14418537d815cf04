#pragma once
#include "gui/controls/control.h"
#include "gui/graphics/graphic.h"

// Shows a picture unscaled at its top-left corner. Opaque when the picture covers it and it is not
// transparent, so its parent does not paint underneath.
class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* owner);
  const char* ClassName() const override { return "TImage"; }

  TPicture& Picture() { return picture_; }
  bool AutoSize = false;
  bool Transparent = false;
  bool Center = false;
  bool Stretch = false;

  void Paint(TCanvas& canvas) override;
  bool IsOpaque() const override { return opaque_; }
  bool SetProperty(const std::string& name, const DfmValue& value) override;
  // The position scales with the window; the picture keeps its natural size.
  void ScaleBy(int m, int d) override;
  void Describe(gui::access::Description& d) const override;

 private:
  void PictureChanged();
  TPicture picture_;
  bool opaque_ = false;
};
