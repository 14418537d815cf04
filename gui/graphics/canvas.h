#pragma once
// Drawing on a pf32bit bitmap. Coordinates are logical: Origin is added to them, and nothing
// outside ClipRect (device coordinates) is touched, so a control paints in its own coordinates
// and cannot spill over its parent.
#include "gui/base/ansistring.h"
#include "gui/base/color.h"
#include "gui/base/types.h"
#include "gui/graphics/font.h"

class TBitmap;

class TCanvas {
 public:
  explicit TCanvas(TBitmap& target);

  TBitmap& Target() { return target_; }
  TFont Font;
  TColor BrushColor = clWhite;
  TPoint Origin;
  TRect ClipRect;  // device coordinates; reset to the whole bitmap by ResetClip()

  void ResetClip();
  // Narrows the clip to `r` (logical coordinates).
  void IntersectClip(const TRect& r);

  void FillRect(const TRect& r, TColor c);
  void FillRect(const TRect& r) { FillRect(r, BrushColor); }
  void SetPixel(int x, int y, TColor c);
  void HLine(int x1, int x2, int y, TColor c);  // x1..x2-1
  void VLine(int x, int y1, int y2, TColor c);  // y1..y2-1
  void FrameRect(const TRect& r, TColor c);
  // A one-pixel 3-D edge: top and left in `topLeft`, right and bottom in `bottomRight`; the
  // top-right and bottom-left corner pixels take `bottomRight`.
  void Bevel(const TRect& r, TColor topLeft, TColor bottomRight);
  // Every other pixel, as the classic focus rectangle; at a larger `width`, dots that wide.
  void DottedFrame(const TRect& r, TColor c, int width = 1);

  // Text in Font, the line's top-left at (x, y); transparent background.
  void TextOut(int x, int y, const AnsiString& text);
  int TextWidth(const AnsiString& text);
  int TextHeight(const AnsiString& text);

  // Copies `src` (any pixel format; pf8bit through its palette) unscaled with its top-left at
  // (x, y), clipped.
  void Draw(int x, int y, const TBitmap& src);

 private:
  TBitmap& target_;
};
