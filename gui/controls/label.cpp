/*
 * Draws a caption and, when AutoSize is set, fits the bounds to its measured text after loading
 * and after scaling, leaving the top-left corner in place.
 */
#include "gui/controls/label.h"

#include "gui/graphics/fontengine.h"

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  ParentColor = true;
  SetBounds(0, 0, 65, 13);
}

void TLabel::AdjustSize() {
  // Skipped while loading; Loaded calls this again to measure the text then.
  if (!AutoSize || Loading()) return;
  const gui::FontFace& face = EffectiveFont().Face();
  SetBounds(Left(), Top(), face.TextWidth(AnsiToUnicode(Caption())), face.Height());
}

void TLabel::Paint(TCanvas& canvas) {
  if (!Transparent) canvas.FillRect(ClientRect(), Color());
  canvas.TextOut(0, 0, Caption());
}

void TLabel::ScaleBy(int m, int d) {
  TGraphicControl::ScaleBy(m, d);
  // Measured afresh, since scaled bounds need not match the text's width in the scaled font.
  AdjustSize();
}

bool TLabel::SetProperty(const std::string& name, const DfmValue& value) {
  static const PropertyTable<TLabel> kProperties{{
      {"AutoSize", [](TLabel& l, const DfmValue& v) { l.AutoSize = DfmBool(v); }},
      {"Transparent", [](TLabel& l, const DfmValue& v) { l.Transparent = DfmBool(v); }},
  }};
  return kProperties.Apply(*this, name, value) || TGraphicControl::SetProperty(name, value);
}

void TLabel::Describe(gui::access::Description& d) const {
  TGraphicControl::Describe(d);
  d.role = gui::access::Role::Label;
}
