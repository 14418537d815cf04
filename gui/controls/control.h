#pragma once
// The base of everything drawn in a window. Positions are in the parent's client coordinates.
#include "gui/access/accessible.h"
#include "gui/base/color.h"
#include "gui/base/types.h"
#include "gui/classes/component.h"
#include "gui/graphics/canvas.h"
#include "gui/graphics/font.h"
#include "gui/platform/backend.h"

class TWinControl;
class TForm;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;

struct TKey {
  gui::KeyCode code = gui::KeyCode::None;
  bool shift = false, ctrl = false;
  char32_t ch = 0;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  // For a parent being destroyed: forget it without touching it.
  void DetachFromParent();
  TForm* ParentForm() const;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return TRect::FromBounds(left_, top_, width_, height_); }
  TRect ClientRect() const { return {0, 0, width_, height_}; }
  // Top-left corner in the form's client coordinates.
  TPoint FormOrigin() const;

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // Visible itself and all its parents up to the form.
  bool Showing() const;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);

  // The font used to draw: the parent's while ParentFont is on.
  const TFont& EffectiveFont() const;
  TFont& Font() { return font_; }
  bool ParentFont = true;
  TColor Color() const;
  void SetColor(TColor color);
  bool ParentColor = false;
  TAlign Align = alNone;
  TCursor Cursor = crDefault;
  TNotifyEvent OnClick;
  // A short text about the control, and after a '|' a longer one: assistive technologies take the
  // short one as the name of a control whose caption is not seen (a picture, a window without a
  // title bar) and the long one as its description.
  AnsiString Hint;
  AnsiString ShortHint() const;
  AnsiString LongHint() const;

  void Invalidate();
  // Paints the control in its own coordinates (canvas origin and clip set by the caller).
  virtual void Paint(TCanvas& canvas) {}
  // Covers its whole rectangle, so its parent need not paint under it.
  virtual bool IsOpaque() const { return false; }

  virtual void MouseDown(int x, int y) {}
  virtual void MouseMove(int x, int y) {}
  virtual void MouseUp(int x, int y) {}
  // The second press of a double click; a control with no use for it takes it as a press.
  virtual void DblClick(int x, int y) { MouseDown(x, y); }
  // The user asked for the control's context menu at (x, y): the right button released there, or
  // the keyboard's menu key or Shift+F10, which ask at the control's middle.
  virtual void ContextMenu(int x, int y) {}
  virtual void Click();

  // What an assistive technology is told (gui/access): a control describes itself; no control
  // knows a platform's accessibility interface. Parts are pieces a control draws itself that a
  // reader should meet as if they were controls (a box's message, a menu's entries).
  virtual void Describe(gui::access::Description& d) const;
  virtual int AccessibleParts() const { return 0; }
  virtual void DescribePart(int part, gui::access::Description& d) const { (void)part, (void)d; }
  // An action asked for by an assistive technology (part -1: the control itself); false when the
  // control cannot take it now.
  virtual bool AccessibleAction(int part, gui::access::Action action) { (void)part, (void)action; return false; }
  // Text controls: select characters [start, end), the caret at end; where a character lies
  // (form client coordinates) and which one lies at a point (-1: none).
  virtual bool AccessibleSelect(int start, int end) { (void)start, (void)end; return false; }
  virtual TRect AccessibleCharacterRect(int offset) const { (void)offset; return {}; }
  virtual int AccessibleOffsetAt(TPoint p) const { (void)p; return -1; }

  bool SetProperty(const std::string& name, const DfmValue& value) override;
  bool SetEvent(const std::string& name, TNotifyEvent handler) override;
  // Scales position, size and own font by m/d (windows laid out for another pixel density).
  virtual void ScaleBy(int m, int d);
  // Keeps the bounds and own font as they are before the first scaling, and puts them back: a
  // layout at another density is made from them again, not from a scaled copy whose rounding
  // would drift, so a window comes out the same whether the program started at a density or came
  // to it.
  virtual void KeepDesign();
  virtual void RestoreDesign();
  // The height of EffectiveFont() in the design, before any scaling (its own where none was kept).
  int DesignFontHeight() const;

 protected:
  // The states every control shares: visible, showing, enabled; and its bounds in its form.
  void DescribeCommon(gui::access::Description& d) const;
  virtual void VisibleChanged() {}
  // Called after the size changed.
  virtual void Resized() {}
  TFont font_;
  TColor color_ = clBtnFace;

 private:
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  struct {
    int left = 0, top = 0, width = 0, height = 0, fontHeight = 0;
    bool kept = false;
  } design_;
  bool visible_ = true;
  bool enabled_ = true;
  AnsiString caption_;
};

// A control drawn on its parent with no window of its own (labels, images).
class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
};

