#include "gui/controls/panel.h"

#include "gui/base/density.h"
#include "gui/base/exceptions.h"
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
}
