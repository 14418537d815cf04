#include "gui/graphics/classiclook.h"

#include "gui/base/ansistring.h"
#include "gui/graphics/canvas.h"

namespace gui::classic {

TRect BevelLine(TCanvas& canvas, const TRect& r, TColor topLeft, TColor bottomRight, int width) {
  // Ring inside ring, so that a wide line's corners are cut on the diagonal as a thin one's are.
  TRect ring = r;
  for (int i = 0; i < width; ++i) {
    canvas.Bevel(ring, topLeft, bottomRight);
    ring = ring.Inflate(-1);
  }
  return ring;
}

namespace {
void Edge(TCanvas& canvas, const TRect& r, Density density, TColor outerLight, TColor outerDark, TColor innerLight,
          TColor innerDark) {
  const int line = density.Line();
  BevelLine(canvas, BevelLine(canvas, r, outerLight, outerDark, line), innerLight, innerDark, line);
}
}  // namespace

void RaisedEdge(TCanvas& canvas, const TRect& r, Density density) {
  Edge(canvas, r, density, cl3DLight, cl3DDkShadow, clBtnHighlight, clBtnShadow);
}

void SunkenEdge(TCanvas& canvas, const TRect& r, Density density) {
  Edge(canvas, r, density, clBtnShadow, clBtnHighlight, cl3DDkShadow, cl3DLight);
}

void ButtonEdge(TCanvas& canvas, const TRect& r, Density density) {
  Edge(canvas, r, density, clBtnHighlight, cl3DDkShadow, cl3DLight, clBtnShadow);
}

WindowFrame::WindowFrame(Density density)
    : density_(density), border_(Scaled(&Lengths::frameBorder)), title_(Scaled(&Lengths::titleBar)) {}

TRect WindowFrame::CloseBox(const TRect& o) const {
  const int inset = Scaled(&Lengths::closeBoxInset);
  int right = o.Right - border_ - inset, top = o.Top + border_ + inset;
  return {right - Scaled(&Lengths::closeBoxWidth), top, right, top + Scaled(&Lengths::closeBoxHeight)};
}

TRect WindowFrame::TitleBar(const TRect& o) const {
  // A line of the frame's face between the title bar and the client area.
  return {o.Left + border_, o.Top + border_, o.Right - border_, o.Top + border_ + title_ - density_.Line()};
}

TFont WindowFrame::CaptionFont() const {
  TFont font;
  font.Name = "MS Sans Serif";
  font.Height = Scaled(&Lengths::fontHeight);
  font.Style = fsBold;
  font.Color = clCaptionText;
  return font;
}

void WindowFrame::Paint(TCanvas& canvas, const TRect& o, const std::string& caption, bool active) const {
  // The caller's clip (a backend repainting part of its screen) holds for every part of the frame.
  const TRect clip = canvas.ClipRect;
  canvas.FillRect(o, clBtnFace);
  RaisedEdge(canvas, o, density_);
  TRect title = TitleBar(o);
  canvas.FillRect(title, active ? clActiveCaption : clInactiveCaption);
  canvas.Font = CaptionFont();
  if (!active) canvas.Font.Color = clInactiveCaptionText;
  TRect box = CloseBox(o);
  canvas.IntersectClip({title.Left, title.Top, box.Left - Scaled(&Lengths::closeBoxGap), title.Bottom});
  canvas.TextOut(title.Left + Scaled(&Lengths::captionIndent),
                 title.Top + (title.Height() - canvas.TextHeight("W")) / 2, Utf8ToAnsi(caption));
  canvas.ClipRect = clip;
  canvas.FillRect(box, clBtnFace);
  BevelLine(canvas, box, clBtnHighlight, cl3DDkShadow, density_.Line());
  // The cross: two strokes corner to corner, a row of each a step further in.
  const int rows = Scaled(&Lengths::crossRows), stroke = Scaled(&Lengths::crossStroke);
  const int top = box.Top + Scaled(&Lengths::crossTop);
  const int left = box.Left + Scaled(&Lengths::crossLeft), right = box.Left + Scaled(&Lengths::crossRight);
  for (int i = 0; i < rows; ++i) {
    int down = left + i, up = right - stroke - i;
    canvas.FillRect({down, top + i, down + stroke, top + i + 1}, clBtnText);
    canvas.FillRect({up, top + i, up + stroke, top + i + 1}, clBtnText);
  }
}

}  // namespace gui::classic
