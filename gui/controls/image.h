#pragma once
#include "gui/controls/control.h"
#include "gui/graphics/graphic.h"

// Shows a picture, at its size at the density its form is laid out at, at its top-left corner.
// Opaque when the picture covers it and it is not transparent, so its parent does not paint
// underneath.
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
  // A form is scaled to lay it out at the screen's density: the picture goes to that density too,
  // so that the control shows the same part of it at any density.
  void ScaleBy(int m, int d) override;
  void Describe(gui::access::Description& d) const override;

 private:
  void PictureChanged();
  TPicture picture_;
  bool scaled_ = false;  // laid out at the screen's density, not the design's
  bool opaque_ = false;
};
