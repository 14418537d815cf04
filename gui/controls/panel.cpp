#include "gui/controls/panel.h"

#include "gui/base/density.h"
#include "gui/graphics/classiclook.h"

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
  TabStop = false;
  color_ = clBtnFace;
  SetBounds(0, 0, 185, 41);
}

int TPanel::BevelPixels() const { return gui::ScreenDensity().Line(BevelWidth); }

TRect TPanel::InsideRect() const {
  int edge = (BevelOuter != bvNone ? BevelPixels() : 0) + (BevelInner != bvNone ? BevelPixels() : 0);
  return ClientRect().Inflate(-edge);
}

namespace {
void DrawBevel(TCanvas& canvas, TRect& r, TBevelCut cut, int width) {
  if (cut == bvNone) return;
  TColor light = cut == bvLowered ? clBtnShadow : clBtnHighlight;
  TColor dark = cut == bvLowered ? clBtnHighlight : clBtnShadow;
  if (cut == bvSpace) light = dark = clBtnFace;
  r = gui::classic::BevelLine(canvas, r, light, dark, width);
}

// Rounds down for negative values too, when the caption is larger than the space: -3 gives -2,
// where plain division gives -1.
int FloorDiv2(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
}  // namespace

void TPanel::Paint(TCanvas& canvas) {
  // The face first, under the bevels: the fill then spans whole rows, one pass over the memory
  // of a panel as wide as its window, where the inside alone would be a run per row.
  canvas.FillRect(ClientRect(), Color());
  TRect r = ClientRect();
  DrawBevel(canvas, r, BevelOuter, BevelPixels());
  DrawBevel(canvas, r, BevelInner, BevelPixels());
  const AnsiString& text = Caption();
  if (text.empty()) return;
  int band = canvas.TextHeight("W");
  int top = FloorDiv2(r.Top + r.Bottom - band);
  int x = r.Left + FloorDiv2(r.Width() - canvas.TextWidth(text));
  canvas.IntersectClip(r);
  canvas.TextOut(x, top, text);
}

namespace {
TBevelCut BevelOf(const DfmValue& v) {
  return DfmEnum<TBevelCut>(v, {{"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised},
                                {"bvSpace", bvSpace}});
}

const PropertyTable<TPanel> kPanelProperties{{
    {"BevelOuter", [](TPanel& p, const DfmValue& v) { p.BevelOuter = BevelOf(v); }},
    {"BevelInner", [](TPanel& p, const DfmValue& v) { p.BevelInner = BevelOf(v); }},
    {"BevelWidth", [](TPanel& p, const DfmValue& v) { p.BevelWidth = DfmInt(v); }},
}};
}  // namespace

bool TPanel::SetProperty(const std::string& name, const DfmValue& value) {
  return kPanelProperties.Apply(*this, name, value) || TCustomControl::SetProperty(name, value);
}

void TPanel::Describe(gui::access::Description& d) const {
  TCustomControl::Describe(d);
  d.role = gui::access::Role::Panel;
  // A child filling the whole panel (the picture, once shown) hides its caption: the panel is
  // then named by what it shows.
  for (TControl* c : Controls()) {
    TRect inside = ClientRect();
    if (!c->Visible() || TRect::FromBounds(c->Left(), c->Top(), c->Width(), c->Height()).Intersect(inside) != inside)
      continue;
    gui::access::Description shown;
    c->Describe(shown);
    d.name = shown.name;
    break;
  }
}
