#include "gui/controls/image.h"

#include "gui/base/density.h"
#include "gui/base/exceptions.h"

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 105, 105);
  picture_.OnChange = [this] { PictureChanged(); };
}

void TImage::PictureChanged() {
  // A picture read after the form was laid out comes at the design density.
  TGraphic* g = picture_.Graphic();
  if (g) g->SetDensity(density_);
  int w = picture_.Width(), h = picture_.Height();
  if (AutoSize && w > 0 && h > 0) SetBounds(Left(), Top(), w, h);
  opaque_ = g && !Transparent && !g->Transparent() && w >= Width() && h >= Height() && w > 0 && h > 0;
  Invalidate();
}

void TImage::ScaleBy(int m, int d) {
  TGraphicControl::ScaleBy(m, d);
  density_ = gui::ScreenDensity();
  PictureChanged();
}

void TImage::Paint(TCanvas& canvas) {
  if (TGraphic* g = picture_.Graphic()) g->Draw(canvas, {0, 0, g->Width(), g->Height()});
}

bool TImage::SetProperty(const std::string& name, const DfmValue& value) {
  if (name == "Picture.Data") {
    if (value.kind != DfmKind::Binary) throw EReadError("Invalid property value");
    picture_.TraceName = Path();
    picture_.ReadData(reinterpret_cast<const uint8_t*>(value.text.data()), value.text.size());
    return true;
  }
  bool* flag = name == "AutoSize" ? &AutoSize
             : name == "Transparent" ? &Transparent
             : name == "Center" ? &Center
             : name == "Stretch" ? &Stretch : nullptr;
  if (flag) {
    *flag = DfmBool(value);
    PictureChanged();
    return true;
  }
  return TGraphicControl::SetProperty(name, value);
}

void TImage::Describe(gui::access::Description& d) const {
  TGraphicControl::Describe(d);
  d.role = gui::access::Role::Image;
  // A picture has no caption; without a hint it is called what it is, in the program's language
  // as the memo's menu entries are.
  d.name = AnsiToUtf8(Hint.empty() ? AnsiString("Bild") : ShortHint());
  d.description = AnsiToUtf8(LongHint());
}
