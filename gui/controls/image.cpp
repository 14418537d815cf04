/*
 * Shows a picture unscaled at the control's top-left corner and works out whether it hides what
 * lies beneath. A change reported by the picture, a property read from the form description and a
 * scaling of the form all lead to PictureChanged, which refreshes density, bounds and opacity
 * before asking for a repaint.
 */
#include "gui/controls/image.h"

#include "gui/base/density.h"

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 105, 105);
  picture_.OnChange = [this] { PictureChanged(); };
}

void TImage::PictureChanged() {
  // A picture read after the form was laid out comes at the design density.
  TGraphic* g = picture_.Graphic();
  if (g) g->SetDensity(scaled_ ? gui::ScreenDensity() : gui::Density());
  int w = picture_.Width(), h = picture_.Height();
  if (AutoSize && w > 0 && h > 0) SetBounds(Left(), Top(), w, h);
  // Measured after AutoSize has set the bounds. A 100 by 100 picture in the default 105 by 105
  // control leaves a strip bare, so the parent must still paint beneath; an empty picture does not
  // count as covering.
  opaque_ = g && !Transparent && !g->Transparent() && w >= Width() && h >= Height() && w > 0 && h > 0;
  Invalidate();
}

void TImage::ScaleBy(int m, int d) {
  TGraphicControl::ScaleBy(m, d);
  // Set before PictureChanged, which picks the density by it; a picture read later then gets the
  // screen's density too.
  scaled_ = true;
  PictureChanged();
}

void TImage::Paint(TCanvas& canvas) {
  if (TGraphic* g = picture_.Graphic()) g->Draw(canvas, {0, 0, g->Width(), g->Height()});
}

bool TImage::SetProperty(const std::string& name, const DfmValue& value) {
  static const PropertyTable<TImage> kProperties{{
      {"Picture.Data", [](TImage& i, const DfmValue& v) {
         if (v.kind != DfmKind::Binary) InvalidPropertyValue();
         i.picture_.TraceName = i.Path();
         i.picture_.ReadData(reinterpret_cast<const uint8_t*>(v.text.data()), v.text.size());
       }},
      {"AutoSize", [](TImage& i, const DfmValue& v) { i.AutoSize = DfmBool(v); i.PictureChanged(); }},
      {"Transparent", [](TImage& i, const DfmValue& v) { i.Transparent = DfmBool(v); i.PictureChanged(); }},
      {"Center", [](TImage& i, const DfmValue& v) { i.Center = DfmBool(v); i.PictureChanged(); }},
      {"Stretch", [](TImage& i, const DfmValue& v) { i.Stretch = DfmBool(v); i.PictureChanged(); }},
  }};
  return kProperties.Apply(*this, name, value) || TGraphicControl::SetProperty(name, value);
}

void TImage::Describe(gui::access::Description& d) const {
  TGraphicControl::Describe(d);
  d.role = gui::access::Role::Image;
  // A picture has no caption; without a hint it is called what it is, in the program's language
  // as the memo's menu entries are.
  d.name = AnsiToUtf8(Hint.empty() ? AnsiString("Bild") : ShortHint());
  d.description = AnsiToUtf8(LongHint());
}
