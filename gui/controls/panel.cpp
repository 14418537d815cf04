#include "gui/controls/panel.h"

#include "gui/base/exceptions.h"

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
  TabStop = false;
  color_ = clBtnFace;
  SetBounds(0, 0, 185, 41);
}

TRect TPanel::InsideRect() const {
  int edge = (BevelOuter != bvNone ? BevelWidth : 0) + (BevelInner != bvNone ? BevelWidth : 0);
  return ClientRect().Inflate(-edge);
}

namespace {
void DrawBevel(TCanvas& canvas, TRect& r, TBevelCut cut, int width) {
  if (cut == bvNone) return;
  TColor light = cut == bvLowered ? clBtnShadow : clBtnHighlight;
  TColor dark = cut == bvLowered ? clBtnHighlight : clBtnShadow;
  if (cut == bvSpace) light = dark = clBtnFace;
  for (int i = 0; i < width; ++i) {
    canvas.Bevel(r, light, dark);
    r = r.Inflate(-1);
  }
}

int FloorDiv2(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
}  // namespace

void TPanel::Paint(TCanvas& canvas) {
  // The face first, under the bevels: the fill then spans whole rows, one pass over the memory
  // of a panel as wide as its window, where the inside alone would be a run per row.
  canvas.FillRect(ClientRect(), Color());
  TRect r = ClientRect();
  DrawBevel(canvas, r, BevelOuter, BevelWidth);
  DrawBevel(canvas, r, BevelInner, BevelWidth);
  const AnsiString& text = Caption();
  if (text.empty()) return;
  int band = canvas.TextHeight("W");
  int top = FloorDiv2(r.Top + r.Bottom - band);
  int x = r.Left + FloorDiv2(r.Width() - canvas.TextWidth(text));
  canvas.IntersectClip(r);
  canvas.TextOut(x, top, text);
}

bool TPanel::SetProperty(const std::string& name, const DfmValue& value) {
  auto cut = [](const DfmValue& v) {
    const std::string& s = DfmIdent(v);
    if (s == "bvNone") return bvNone;
    if (s == "bvLowered") return bvLowered;
    if (s == "bvRaised") return bvRaised;
    if (s == "bvSpace") return bvSpace;
    throw EReadError("Invalid property value");
  };
  if (name == "BevelOuter") BevelOuter = cut(value);
  else if (name == "BevelInner") BevelInner = cut(value);
  else if (name == "BevelWidth") BevelWidth = DfmInt(value);
  else return TCustomControl::SetProperty(name, value);
  return true;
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
