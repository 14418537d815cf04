/*
 * Holds the place, look and state shared by everything drawn in a window, and passes changes on to
 * the form's repainting and, where one is listening, to the accessibility tree. Many answers come
 * from walking parent_ upwards: the form, the origin, the font, the colour, whether the control
 * shows. Stored properties arrive by name through a table whose entries reuse the setters where
 * there are any. For another pixel density the design's bounds and font height are kept, put back
 * and scaled anew.
 */
#include "gui/controls/control.h"

#include <algorithm>
#include <cstdint>

#include "gui/access/tree.h"
#include "gui/base/density.h"
#include "gui/base/exceptions.h"
#include "gui/base/trace.h"
#include "gui/controls/wincontrol.h"
#include "gui/forms/application.h"
#include "gui/forms/form.h"

namespace {
// Painting adds up a control's position, its parents' and its size in int. Keeping each within
// 2^24 pixels, far beyond any screen, leaves room for that at the deepest nesting a description
// may have, whatever a description, a caption's width or scaling asks for.
constexpr int64_t kMaxCoordinate = int64_t(1) << 24;
// Thirty-two nested levels of 2^24 add up to 2^29, a quarter of an int's range.
int Coordinate(int64_t v) { return int(std::clamp(v, -kMaxCoordinate, kMaxCoordinate)); }
int ScaledCoordinate(int v, int m, int d) { return Coordinate(gui::Rescale(v, m, d)); }
}  // namespace

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  // The tree is told first, while parent_ still links the control to its form.
  if (auto* tree = gui::access::Listening()) tree->ControlDestroyed(*this);
  if (parent_) parent_->RemoveControl(this);
}

void TControl::DetachFromParent() { parent_ = nullptr; }

// Invalidate finds the form through parent_, so it runs once before the change, for the place left
// behind, and once after it, for the new one. A null parent just takes the control out.
void TControl::SetParent(TWinControl* parent) {
  if (parent_ == parent) return;
  Invalidate();
  if (parent_) parent_->RemoveControl(this);
  parent_ = parent;
  if (parent_) parent_->InsertControl(this);
  Invalidate();
}

// Gives null when the topmost parent is not a form, as while a control is not yet placed in one;
// callers must check.
TForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

// The values are clamped before they are compared, so asking again for an out-of-range size is no
// change. Both the old and the new rectangle are invalidated, and Resized() runs last, when all
// four fields agree; a mere move does not call it.
void TControl::SetBounds(int left, int top, int width, int height) {
  left = Coordinate(left);
  top = Coordinate(top);
  width = Coordinate(width);
  height = Coordinate(height);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  Invalidate();
  bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Invalidate();
  if (resized) Resized();
}

// Stops at the control without a parent, whose own position is not added: a label at 10,5 in a
// panel at 20,30 of the form gives 30,35, and the form itself 0,0.
TPoint TControl::FormOrigin() const {
  TPoint p{};
  for (const TControl* c = this; c->parent_; c = c->parent_) {
    p.X += c->left_;
    p.Y += c->top_;
  }
  return p;
}

void TControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  // Invalidate ignores an invisible control, so hiding must mark the area before visible_ changes
  // and showing after it.
  if (!visible) Invalidate();
  visible_ = visible;
  if (visible) Invalidate();
  if (!Loading() && gui::TraceEnabled() && parent_)
    gui::TraceEvent(std::string(visible ? "visible " : "invisible ") + Path());
  VisibleChanged();
  if (auto* tree = gui::access::Listening()) tree->VisibleChanged(*this);
}

bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

void TControl::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Invalidate();
  if (auto* tree = gui::access::Listening()) tree->EnabledChanged(*this);
}

void TControl::SetCaption(const AnsiString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Invalidate();
  if (auto* tree = gui::access::Listening()) tree->CaptionChanged(*this);
}

// Climbs until a control has its own font or no parent, so a change to a form's font reaches every
// control below that still follows it, with nothing copied.
const TFont& TControl::EffectiveFont() const {
  const TControl* c = this;
  while (c->ParentFont && c->parent_) c = c->parent_;
  return c->font_;
}

TColor TControl::Color() const {
  const TControl* c = this;
  while (c->ParentColor && c->parent_) c = c->parent_;
  return c->color_;
}

void TControl::SetColor(TColor color) {
  color_ = color;
  // Without this Color() would go on giving the parent's colour. In a description the later of
  // Color and ParentColor therefore decides.
  ParentColor = false;
  Invalidate();
}

void TControl::Invalidate() {
  if (!parent_ || !visible_) return;
  if (TForm* form = ParentForm()) {
    TPoint o = FormOrigin();
    form->InvalidateRect(TRect::FromBounds(o.X, o.Y, width_, height_));
  }
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

// Writes the fields directly instead of through SetBounds, so nothing is invalidated and Resized()
// is called once, even if the size came out the same. From 96 to 144 a left of 8 becomes 12. A
// font taken from the parent is left alone, as it is scaled where it belongs.
void TControl::ScaleBy(int m, int d) {
  left_ = ScaledCoordinate(left_, m, d);
  top_ = ScaledCoordinate(top_, m, d);
  width_ = ScaledCoordinate(width_, m, d);
  height_ = ScaledCoordinate(height_, m, d);
  // Rounded as every length is, so that a form's -11 is the em a notice's, a menu's and a
  // caption's -11 are at the same density; the memo makes room for its own text (TMemo::Layout).
  if (!ParentFont) font_.Height = int(gui::Rescale(font_.Height, m, d));
  Resized();
}

void TControl::KeepDesign() { design_ = {left_, top_, width_, height_, font_.Height, true}; }

// Follows the same path as EffectiveFont(), so that both speak of the same control's font.
int TControl::DesignFontHeight() const {
  const TControl* c = this;
  while (c->ParentFont && c->parent_) c = c->parent_;
  return c->design_.kept ? c->design_.fontHeight : c->font_.Height;
}

void TControl::RestoreDesign() {
  // With no design kept the present values stay. Neither Invalidate nor Resized is called here, so
  // children and layout are not adjusted until a later step such as ScaleBy.
  if (!design_.kept) return;
  left_ = design_.left;
  top_ = design_.top;
  width_ = design_.width;
  height_ = design_.height;
  font_.Height = design_.fontHeight;
}

namespace {
TFontStyles StylesOf(const DfmValue& v) {
  // The names are combined as bits, so an empty set means a plain font; an unknown name raises the
  // error.
  if (v.kind != DfmKind::Set) InvalidPropertyValue();
  TFontStyles s = 0;
  for (const auto& item : v.items)
    s |= DfmEnum<TFontStyles>(item, {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline},
                                     {"fsStrikeOut", fsStrikeOut}});
  return s;
}

TColor ColorOf(const DfmValue& v) {
  if (v.kind == DfmKind::Int) return v.intValue;
  TColor c;
  if (IdentToColor(DfmIdent(v).c_str(), c)) return c;
  InvalidPropertyValue();
}

int CharsetOf(const DfmValue& v) {
  if (v.kind == DfmKind::Int) return v.intValue;
  return DfmEnum<int>(v, {{"ANSI_CHARSET", ANSI_CHARSET}, {"DEFAULT_CHARSET", DEFAULT_CHARSET}});
}

TAlign AlignOf(const DfmValue& v) {
  return DfmEnum<TAlign>(v, {{"alNone", alNone}, {"alTop", alTop}, {"alBottom", alBottom}, {"alLeft", alLeft},
                             {"alRight", alRight}, {"alClient", alClient}});
}

TCursor CursorOf(const DfmValue& v) {
  if (v.kind == DfmKind::Int) return v.intValue;
  return DfmEnum<TCursor>(v, {{"crDefault", crDefault}, {"crNone", crNone}});
}

void OwnFont(TControl& c) {
  // Setting any part of the font makes it the control's own, starting from what it showed.
  if (c.ParentFont) {
    // Must come before ParentFont is cleared, since EffectiveFont() would then give the control's
    // own font. A description that stores just Font.Height thus keeps the parent's name, colour
    // and style as they are at that moment.
    c.Font() = c.EffectiveFont();
    c.ParentFont = false;
  }
}

// Each bound is set alone, with the other three as they stand, so a description with a new width
// and a new height calls Resized() twice.
const PropertyTable<TControl> kControlProperties{{
    {"Left", [](TControl& c, const DfmValue& v) { c.SetBounds(DfmInt(v), c.Top(), c.Width(), c.Height()); }},
    {"Top", [](TControl& c, const DfmValue& v) { c.SetBounds(c.Left(), DfmInt(v), c.Width(), c.Height()); }},
    {"Width", [](TControl& c, const DfmValue& v) { c.SetBounds(c.Left(), c.Top(), DfmInt(v), c.Height()); }},
    {"Height", [](TControl& c, const DfmValue& v) { c.SetBounds(c.Left(), c.Top(), c.Width(), DfmInt(v)); }},
    {"Visible", [](TControl& c, const DfmValue& v) { c.SetVisible(DfmBool(v)); }},
    {"Enabled", [](TControl& c, const DfmValue& v) { c.SetEnabled(DfmBool(v)); }},
    {"Caption", [](TControl& c, const DfmValue& v) { c.SetCaption(DfmString(v)); }},
    {"Hint", [](TControl& c, const DfmValue& v) { c.Hint = DfmString(v); }},
    {"Color", [](TControl& c, const DfmValue& v) { c.SetColor(ColorOf(v)); }},
    {"ParentColor", [](TControl& c, const DfmValue& v) { c.ParentColor = DfmBool(v); }},
    {"ParentFont", [](TControl& c, const DfmValue& v) {
       bool parent = DfmBool(v);
       if (!parent) OwnFont(c);
       // Turning it on leaves the own font stored but unused; a later Font entry copies the
       // parent's over it.
       c.ParentFont = parent;
     }},
    {"Font.Name", [](TControl& c, const DfmValue& v) { OwnFont(c); c.Font().Name = DfmString(v); }},
    {"Font.Height", [](TControl& c, const DfmValue& v) { OwnFont(c); c.Font().Height = DfmInt(v); }},
    {"Font.Color", [](TControl& c, const DfmValue& v) { OwnFont(c); c.Font().Color = ColorOf(v); }},
    {"Font.Style", [](TControl& c, const DfmValue& v) { OwnFont(c); c.Font().Style = StylesOf(v); }},
    {"Font.Charset", [](TControl& c, const DfmValue& v) { OwnFont(c); c.Font().Charset = CharsetOf(v); }},
    {"Align", [](TControl& c, const DfmValue& v) { c.Align = AlignOf(v); }},
    {"Cursor", [](TControl& c, const DfmValue& v) { c.Cursor = CursorOf(v); }},
}};
}  // namespace

bool TControl::SetProperty(const std::string& name, const DfmValue& value) {
  // The first table that knows the name wins; false comes back only when the base class does not
  // know it either.
  return kControlProperties.Apply(*this, name, value) || TComponent::SetProperty(name, value);
}

bool TControl::SetEvent(const std::string& name, TNotifyEvent handler) {
  if (name == "OnClick") {
    OnClick = std::move(handler);
    return true;
  }
  return TComponent::SetEvent(name, std::move(handler));
}

void TControl::DescribeCommon(gui::access::Description& d) const {
  TForm* form = ParentForm();
  // A window wholly behind another (the progress window under the capture window) is on the
  // screen in name only: nothing of it can be seen or clicked, so a reader must not offer it.
  bool onScreen = form && form->Handle() && Application && !Application->Minimized() && !Application->Covered(form);
  if (visible_) d.states |= gui::access::Visible;
  if (Showing() && onScreen) d.states |= gui::access::Showing;
  bool enabled = form && form->InputEnabled();
  // One disabled parent is enough: a button on a disabled panel is reported as disabled though its
  // own enabled_ is true.
  for (const TControl* c = this; c && enabled; c = c->parent_) enabled = c->enabled_;
  if (enabled) d.states |= gui::access::Enabled;
  // What is on the screen of it: a picture larger than its frame is seen only inside the frame.
  TPoint o = FormOrigin();
  d.bounds = TRect::FromBounds(o.X, o.Y, width_, height_);
  for (const TControl* p = parent_; p; p = p->parent_) {
    TPoint po = p->FormOrigin();
    // Both rectangles are in the form's coordinates, so they can be intersected directly: a
    // picture 300 wide at the left of a frame 200 wide is reported as 200 wide.
    d.bounds = d.bounds.Intersect(TRect::FromBounds(po.X, po.Y, p->width_, p->height_));
  }
}

// "Open|Opens a picture" gives "Open" here and "Opens a picture" from LongHint(). Without a bar
// the whole hint is the short one and the long one is empty.
AnsiString TControl::ShortHint() const { return Hint.substr(0, Hint.find('|')); }

AnsiString TControl::LongHint() const {
  size_t bar = Hint.find('|');
  return bar == AnsiString::npos ? AnsiString() : Hint.substr(bar + 1);
}

void TControl::Describe(gui::access::Description& d) const {
  d.role = gui::access::Role::Panel;
  d.name = AnsiToUtf8(caption_);
  DescribeCommon(d);
}
