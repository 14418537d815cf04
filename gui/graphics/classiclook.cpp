#include "gui/graphics/classiclook.h"


#include "gui/base/ansistring.h"
#include "gui/base/color.h"
#include "gui/graphics/canvas.h"

namespace gui::classic {

void RaisedEdge(TCanvas& canvas, const TRect& r) {
  canvas.Bevel(r, cl3DLight, cl3DDkShadow);
  canvas.Bevel(r.Inflate(-1), clBtnHighlight, clBtnShadow);
}

void SunkenEdge(TCanvas& canvas, const TRect& r) {
  canvas.Bevel(r, clBtnShadow, clBtnHighlight);
  canvas.Bevel(r.Inflate(-1), cl3DDkShadow, cl3DLight);
}

void ButtonEdge(TCanvas& canvas, const TRect& r) {
  canvas.Bevel(r, clBtnHighlight, cl3DDkShadow);
  canvas.Bevel(r.Inflate(-1), cl3DLight, clBtnShadow);
}

WindowFrame::WindowFrame(Density density) : density_(density), border_(Scaled(3)), title_(Scaled(19)) {}

TRect WindowFrame::CloseBox(const TRect& o) const {
  int right = o.Right - border_ - Scaled(2), top = o.Top + border_ + Scaled(2);
  return {right - Scaled(16), top, right, top + Scaled(14)};
}

TRect WindowFrame::TitleBar(const TRect& o) const {
  return {o.Left + border_, o.Top + border_, o.Right - border_, o.Top + border_ + title_ - 1};
}

void WindowFrame::Paint(TCanvas& canvas, const TRect& o, const std::string& caption, bool active) const {
  // The caller's clip (a backend repainting part of its screen) holds for every part of the frame.
  const TRect clip = canvas.ClipRect;
  canvas.FillRect(o, clBtnFace);
  RaisedEdge(canvas, o);
  TRect title = TitleBar(o);
  canvas.FillRect(title, active ? clActiveCaption : clInactiveCaption);
  canvas.Font.Name = "MS Sans Serif";
  canvas.Font.Height = -Scaled(11);
  canvas.Font.Style = fsBold;
  canvas.Font.Color = active ? clCaptionText : clInactiveCaptionText;
  TRect box = CloseBox(o);
  canvas.IntersectClip({title.Left, title.Top, box.Left - Scaled(2), title.Bottom});
  canvas.TextOut(title.Left + Scaled(3), title.Top + (title.Height() - canvas.TextHeight("W")) / 2,
                 Utf8ToAnsi(caption));
  canvas.ClipRect = clip;
  canvas.FillRect(box, clBtnFace);
  canvas.Bevel(box, clBtnHighlight, cl3DDkShadow);
  // The cross: two strokes two pixels wide (at 96 ppi), corner to corner.
  const int steps = Scaled(7), stroke = Scaled(2);
  for (int i = 0; i < steps; ++i) {
    int cy = box.Top + Scaled(3) + i;
    int down = box.Left + Scaled(4) + i, up = box.Left + Scaled(12) - stroke - i;
    canvas.FillRect({down, cy, down + stroke, cy + 1}, clBtnText);
    canvas.FillRect({up, cy, up + stroke, cy + 1}, clBtnText);
  }
}

}  // namespace gui::classic
