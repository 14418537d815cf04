/*
 * Gives a window its life on the screen: creation, showing and hiding, focus, keyboard and mouse
 * input, painting and fitting to the screen's density. Input arrives from the application in
 * client coordinates and is handed to a control in that control's own. Changes only add to one
 * invalid rectangle; the application's loop later has it painted into the backing bitmap and
 * presented from there. The layout as designed is kept before the first scaling, so that a change
 * of density starts from it again. Most of the code needs the global Application to exist.
 */
#include "gui/forms/form.h"

#include <algorithm>
#include <exception>

#include "gui/access/tree.h"
#include "gui/base/density.h"
#include "gui/base/trace.h"
#include "gui/controls/button.h"
#include "gui/forms/application.h"

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  // Show treats a visible form as one to bring to the front, so a new form has to start out
  // hidden.
  SetVisible(false);
  font_.Name = "MS Sans Serif";
  font_.Height = -11;
}

TForm::~TForm() {
  // The application drops its pointers to the form first, so nothing can find the form while its
  // window is being destroyed.
  if (Application) Application->UnregisterWindow(this);
  DestroyHandle();
}

gui::FrameKind TForm::Frame() const {
  return BorderStyle == bsNone ? gui::FrameKind::Borderless : gui::FrameKind::Dialog;
}

void TForm::CreateHandle() {
  // Both adding the form to the application and Show come through here; the second call finds the
  // window made.
  if (handle_) return;
  gui::WindowParams p;
  p.frame = Frame();
  p.caption = AnsiToUtf8(Caption());
  p.outerPos = {Left(), Top()};
  p.client = {Width(), Height()};
  p.maximized = WindowState == wsMaximized;
  p.name = Name;
  // Show calls this before the new window is activated, so the active form is still the one that
  // the notice or menu belongs to.
  if ((p.frame == gui::FrameKind::Notice || p.frame == gui::FrameKind::Popup) && Application->ActiveForm())
    p.transientFor = Application->ActiveForm()->Handle();
  handle_ = Application->Backend().CreateWindow(p);
  Application->RegisterWindow(this);
  if (Cursor == crNone) Application->Backend().SetCursor(handle_, gui::CursorKind::None);
}

void TForm::DestroyHandle() {
  if (!handle_ || !Application) return;
  Application->Backend().DestroyWindow(handle_);
  handle_ = 0;
}

void TForm::Show() {
  if (Visible()) {
    Application->BringToFront(this);
    return;
  }
  if (Traced() && gui::TraceEnabled()) gui::TraceEvent("show " + Name);
  // Set before OnShow runs, so that a Hide called by the handler takes effect and is noticed
  // below.
  SetVisible(true);
  std::exception_ptr error;
  if (OnShow) {
    try {
      OnShow(this);
    } catch (...) {
      // The window comes up all the same; the error is reported once it is on the screen.
      error = std::current_exception();
    }
  }
  if (!Visible()) return;  // OnShow hid it again
  CreateHandle();
  // The backing bitmap is allocated by the first paint, after the map request has gone out: the
  // window comes up as soon as it can, and its timers count from then.
  invalid_ = ClientRect();
  Application->Backend().ShowWindow(handle_);
  if (auto* tree = gui::access::Listening()) tree->FormShown(*this);
  Application->FormShown(this);
  // Left to the very end, when the window is registered, shown and in front; a caller that catches
  // this has a working window.
  if (error) std::rethrow_exception(error);
}

void TForm::Hide() {
  if (!Visible()) return;
  if (Traced() && gui::TraceEnabled()) gui::TraceEvent("hide " + Name);
  SetVisible(false);
  if (handle_) Application->Backend().HideWindow(handle_);
  // A hidden window keeps no pixels; showing it again repaints everything.
  backing_.Release();
  invalid_ = {};
  captured_ = nullptr;
  // This takes the form out of the stacking order but leaves it the active form; the application
  // picks the next one in Settle, once the current event is handled.
  Application->FormHidden(this);
  if (auto* tree = gui::access::Listening()) tree->FormHidden(*this);
}

void TForm::Close() {
  // Closing the main form only posts the quit request; it stays visible until the shutdown hides
  // it.
  if (Application->MainForm() == this) Application->Terminate();
  else Hide();
}

bool TForm::IsActive() const { return Application && Application->ActiveForm() == this; }

void TForm::SetCursor(TCursor cursor) {
  if (Cursor == cursor) return;
  // The choice is remembered even without a window; CreateHandle applies crNone when the window is
  // made.
  Cursor = cursor;
  if (gui::TraceEnabled()) gui::TraceEvent("cursor " + Name + (cursor == crNone ? " none" : " default"));
  if (handle_)
    Application->Backend().SetCursor(handle_, cursor == crNone ? gui::CursorKind::None : gui::CursorKind::Default);
}

void TForm::SetActiveControl(TWinControl* control) {
  if (activeControl_ == control) return;
  TWinControl* old = activeControl_;
  // Changed before either control is told, so that in DoExit the old control already finds itself
  // without the focus. A null control clears the focus.
  activeControl_ = control;
  if (old) old->DoExit();
  if (control) {
    if (Traced() && gui::TraceEnabled()) gui::TraceEvent("focus " + control->Path());
    control->DoEnter();
  }
  if (auto* tree = gui::access::Listening()) tree->ActiveControlChanged(*this);
}

namespace {
// Tab stops in tab order, depth first, as the dialog keys walk them.
void CollectTabStops(TWinControl& parent, std::vector<TWinControl*>& out) {
  std::vector<TWinControl*> children;
  for (TControl* c : parent.Controls())
    if (auto* w = dynamic_cast<TWinControl*>(c)) children.push_back(w);
  // Controls with equal TabOrder keep the order in which they were inserted, and those left at -1
  // come first.
  std::stable_sort(children.begin(), children.end(),
                   [](TWinControl* a, TWinControl* b) { return a->TabOrder < b->TabOrder; });
  for (TWinControl* w : children) {
    if (w->TabStop && w->CanFocus()) out.push_back(w);
    // A container that is no tab stop itself is still searched, and one that is comes before its
    // own children.
    if (w->Showing()) CollectTabStops(*w, out);
  }
}
}  // namespace

void TForm::SelectFirst() {
  std::vector<TWinControl*> stops;
  CollectTabStops(*this, stops);
  // Without a tab stop the active control stays as it is.
  if (!stops.empty()) SetActiveControl(stops.front());
}

void TForm::SelectNext(bool forward) {
  std::vector<TWinControl*> stops;
  CollectTabStops(*this, stops);
  if (stops.empty()) return;
  // The active control may be null, or hidden or disabled since it got the focus; then the walk
  // starts at the first or last stop.
  auto it = std::find(stops.begin(), stops.end(), activeControl_);
  if (it == stops.end()) {
    SetActiveControl(forward ? stops.front() : stops.back());
    return;
  }
  size_t i = size_t(it - stops.begin());
  size_t n = stops.size();
  // Wraps at both ends: with three stops, forward from 2 gives 3 % 3 = 0, and back from 0 gives (0
  // + 3 - 1) % 3 = 2. Adding n first keeps the unsigned index from going below zero.
  SetActiveControl(stops[forward ? (i + 1) % n : (i + n - 1) % n]);
}

namespace {
// Searches depth first in the order of insertion, and the first match wins. Hidden and disabled
// buttons are passed over, so Return or Escape may find none.
TButton* FindButton(TWinControl& parent, bool wantDefault) {
  for (TControl* c : parent.Controls()) {
    if (auto* b = dynamic_cast<TButton*>(c)) {
      if (b->Showing() && b->Enabled() && (wantDefault ? b->Default : b->Cancel)) return b;
    } else if (auto* w = dynamic_cast<TWinControl*>(c)) {
      if (TButton* found = FindButton(*w, wantDefault)) return found;
    }
  }
  return nullptr;
}
}  // namespace

TButton* TForm::DefaultButton() const { return FindButton(const_cast<TForm&>(*this), true); }
TButton* TForm::CancelButton() const { return FindButton(const_cast<TForm&>(*this), false); }

void TForm::HandleKey(const TKey& key) {
  TWinControl* focused = activeControl_;
  using gui::KeyCode;
  // The system turns these into a context-menu request for the focused control, before the control
  // sees the key; asked from the keyboard, the menu opens at the control's middle.
  if (key.code == KeyCode::Menu || (key.code == KeyCode::F10 && key.shift && !key.ctrl)) {
    if (focused) focused->ContextMenu(focused->Width() / 2, focused->Height() / 2);
    return;
  }
  // A control that wants the key gets it before the dialog keys do, and the form does nothing more
  // with it, whatever KeyDown returns.
  if (focused && focused->WantsKey(key)) {
    focused->KeyDown(key);
    return;
  }
  auto* focusedButton = dynamic_cast<TButton*>(focused);
  switch (key.code) {
    case KeyCode::Tab:
      // Tab with Ctrl held is used up without moving the focus.
      if (!key.ctrl) SelectNext(!key.shift);
      return;
    case KeyCode::Left:
    case KeyCode::Up:
      SelectNext(false);
      return;
    case KeyCode::Right:
    case KeyCode::Down:
      SelectNext(true);
      return;
    case KeyCode::Return:
      // A focused button takes Return ahead of the form's default button.
      if (focusedButton) focusedButton->Click();
      else if (TButton* b = DefaultButton()) b->Click();
      return;
    case KeyCode::Escape:
      if (TButton* b = CancelButton()) b->Click();
      return;
    default:
      if (focused) focused->KeyDown(key);
  }
}

void TForm::HandleMouseDown(TPoint p, int button, int clicks) {
  // The right button acts when it is released.
  if (button != 1) return;
  TControl* target = ControlAt(p.X, p.Y);
  // A disabled control still counts as hit, so the press is dropped rather than given to what lies
  // beneath it.
  if (!target->Enabled()) return;
  // The focus moves before the control gets the press, so its handler already runs with the focus
  // in place. Pressing the form's own surface leaves the focus alone.
  if (auto* w = dynamic_cast<TWinControl*>(target); w && w != this && w->TabStop && w->CanFocus())
    SetActiveControl(w);
  // Until the release, moves go to this control even when the pointer leaves it.
  captured_ = target;
  TPoint o = target->FormOrigin();
  // The second press of a double click arrives as DblClick instead of MouseDown; its release still
  // comes as MouseUp.
  if (clicks == 2) target->DblClick(p.X - o.X, p.Y - o.Y);
  else target->MouseDown(p.X - o.X, p.Y - o.Y);
}

void TForm::HandleMouseMove(TPoint p) {
  TControl* target = captured_ ? captured_ : ControlAt(p.X, p.Y);
  // During a drag the result may lie outside the control: pointer (45, 60) with the control's
  // origin at (50, 40) gives (-5, 20).
  TPoint o = target->FormOrigin();
  target->MouseMove(p.X - o.X, p.Y - o.Y);
}

void TForm::HandleMouseUp(TPoint p, int button) {
  if (button == 3) {
    // Not while the left button drags: that release belongs to the control it drags in.
    TControl* target = captured_ ? nullptr : ControlAt(p.X, p.Y);
    if (!target || !target->Enabled()) return;
    TPoint o = target->FormOrigin();
    target->ContextMenu(p.X - o.X, p.Y - o.Y);
    return;
  }
  if (button != 1) return;
  TControl* target = captured_;
  // Ended before the control hears of the release, so that a handler which runs a modal box or
  // hides the form leaves no drag behind.
  captured_ = nullptr;
  if (!target) return;
  TPoint o = target->FormOrigin();
  target->MouseUp(p.X - o.X, p.Y - o.Y);
}

void TForm::Activated() {
  // A form that was active before keeps its focused control; only one without any looks for the
  // first stop.
  if (!activeControl_) SelectFirst();
  // Focused also depends on the form being active, so the control has to be redrawn here and in
  // Deactivated.
  if (activeControl_) activeControl_->Invalidate();
}

void TForm::Deactivated() {
  captured_ = nullptr;
  if (activeControl_) activeControl_->Invalidate();
}

void TForm::InvalidateRect(const TRect& r) {
  // Nothing need be recorded while hidden, since Show marks the whole client area.
  if (!Visible()) return;
  invalid_ = invalid_.Union(r.Intersect(ClientRect()));
}

// Paints a control and then its children, each clipped to the part of its parent inside clip, so
// no child can draw beyond its parent.
void TForm::PaintControl(TControl& control, TCanvas& canvas, const TRect& clip) {
  TPoint o = control.FormOrigin();
  TRect bounds = TRect::FromBounds(o.X, o.Y, control.Width(), control.Height()).Intersect(clip);
  if (bounds.IsEmpty()) return;
  auto* parent = dynamic_cast<TWinControl*>(&control);
  bool covered = false;
  if (parent)
    for (TControl* c : parent->Controls()) {
      if (!c->Visible() || !c->IsOpaque()) continue;
      TPoint co = c->FormOrigin();
      // One opaque child that fills the whole clipped area makes painting the parent beneath it
      // needless. Several children that fill it only together do not count.
      if (TRect::FromBounds(co.X, co.Y, c->Width(), c->Height()).Intersect(bounds) == bounds) covered = true;
    }
  if (!covered) {
    // Set anew for each control, because the one painted before left its own origin, clip and font
    // in the shared canvas.
    canvas.Origin = o;
    canvas.ClipRect = bounds;
    canvas.Font = control.EffectiveFont();
    control.Paint(canvas);
  }
  if (!parent) return;
  // Graphic controls lie under windowed ones.
  for (int pass = 0; pass < 2; ++pass)
    for (TControl* c : parent->Controls()) {
      bool windowed = dynamic_cast<TWinControl*>(c) != nullptr;
      if (windowed == (pass == 1) && c->Visible()) {
        try {
          PaintControl(*c, canvas, bounds);
        } catch (...) {
          // The rest of the window is still painted; the first error is reported afterwards.
          if (!paintError_) paintError_ = std::current_exception();
        }
      }
    }
}

void TForm::PaintInvalid() {
  if (!Visible() || !handle_ || invalid_.IsEmpty()) return;
  // Compared before the backing is prepared. A bitmap that is new or of another size holds no
  // earlier pixels to rely on, so the whole client area is painted.
  bool fresh = backing_.Width() != Width() || backing_.Height() != Height();
  Application->Backend().PrepareBacking(handle_, backing_, {Width(), Height()});
  if (fresh) invalid_ = ClientRect();
  TRect r = invalid_;
  // Cleared before painting, so that what a control invalidates meanwhile is kept for the next
  // pass, and a control that throws is not painted again on every pass.
  invalid_ = {};
  TCanvas& canvas = backing_.Canvas();
  paintError_ = nullptr;
  // Each band is painted whole, every control clipped to it, and handed over before the next.
  int bands = std::clamp(Application->Backend().PresentBands(backing_, r), 1, r.Height());
  for (int i = 0; i < bands; ++i) {
    TRect band = r;
    // Neighbouring bands share their edge, leaving no gap: a height of 100 in 3 bands gives 0 to
    // 33, 33 to 66 and 66 to 100. The product is taken in 64 bits so that it cannot overflow.
    band.Top = r.Top + int(int64_t(r.Height()) * i / bands);
    band.Bottom = r.Top + int(int64_t(r.Height()) * (i + 1) / bands);
    PaintControl(*this, canvas, band);
    canvas.ResetClip();
    Present(band);
  }
  // Thrown only when all bands are on the screen; the application turns it into an error box.
  if (paintError_) {
    std::exception_ptr e = paintError_;
    paintError_ = nullptr;
    std::rethrow_exception(e);
  }
}

void TForm::ReleaseBacking() {
  // A width of zero means there is no bitmap. The loop calls this on each pass for a covered
  // window, so repeated calls must cost nothing.
  if (backing_.Width() == 0) return;
  backing_.Release();
  // The pixels are gone, so the window has to be painted whole when it is uncovered.
  if (Visible()) invalid_ = ClientRect();
}

void TForm::Present(const TRect& r) {
  // Copies finished pixels and paints nothing; before the first paint there is nothing to copy.
  if (!handle_ || !Visible() || backing_.Width() == 0) return;
  TRect clipped = r.Intersect(ClientRect());
  if (!clipped.IsEmpty()) Application->Backend().Present(handle_, backing_, clipped);
}

void TForm::SetInputEnabled(bool enabled) {
  if (inputEnabled_ == enabled) return;
  inputEnabled_ = enabled;
  // A disabled form is sent no release, so a drag in progress could not end by itself.
  if (!enabled) captured_ = nullptr;
  if (handle_) Application->Backend().SetWindowEnabled(handle_, enabled);
  if (auto* tree = gui::access::Listening()) tree->EnabledChanged(*this);
}

void TForm::Paint(TCanvas& canvas) { canvas.FillRect(ClientRect(), Color()); }

void TForm::Describe(gui::access::Description& d) const {
  TWinControl::Describe(d);
  switch (Frame()) {
    case gui::FrameKind::Dialog:
    case gui::FrameKind::Notice: d.role = gui::access::Role::Dialog; break;
    case gui::FrameKind::Popup: d.role = gui::access::Role::Menu; break;
    case gui::FrameKind::Borderless: d.role = gui::access::Role::Window; break;
  }
  // A window without a title bar shows no caption: named by what it is for, where it says.
  if (Frame() == gui::FrameKind::Borderless && !Hint.empty()) d.name = AnsiToUtf8(ShortHint());
  // A window is focusable as a whole only through its controls.
  d.states &= ~(gui::access::Focusable | gui::access::Focused);
  if (IsActive()) d.states |= gui::access::Active;
  // With no active control nothing inside claims the focus, so the window reports it for itself.
  if (IsActive() && !ActiveControl()) d.states |= gui::access::Focused;
}

void TForm::Resized() {
  TWinControl::Resized();
  if (Visible()) invalid_ = ClientRect();
}


void TForm::ApplyAutoSize() {
  int w = 0, h = 0;
  for (TControl* c : Controls()) {
    if (!c->Visible()) continue;
    // The size reaches to the farthest right and bottom edges: controls spanning 10 to 90 and 50
    // to 150 give a width of 150. Without visible children the size stays.
    w = std::max(w, c->Left() + c->Width());
    h = std::max(h, c->Top() + c->Height());
  }
  if (w > 0 && h > 0) SetBounds(Left(), Top(), w, h);
}

void TForm::PlaceForScreen(bool again) {
  gui::Backend& backend = Application->Backend();
  int ppi = gui::ScreenDensity().PixelsPerInch();
  // Zero means the design has not been kept yet. It must be kept before the first scaling, as
  // DensityChanged restores from it.
  if (!designPixelsPerInch_) {
    KeepDesign();
    designPixelsPerInch_ = PixelsPerInch;
  }
  if (Scaled && (again || ppi != PixelsPerInch)) {
    int left = Left(), top = Top();
    // A layout designed at 96 and shown at 144 grows by 144/96, so a width of 200 becomes 300.
    ScaleBy(ppi, PixelsPerInch);
    // The frame's position is a place on the screen, not part of the layout.
    SetBounds(left, top, Width(), Height());
    // Records the density the layout now has, so that another call does not scale it twice.
    PixelsPerInch = ppi;
  }
  // The order matters: sizing to the contents needs scaled children, a maximised window overrides
  // that size, and aligned children are fitted to the final one.
  if (AutoSize) ApplyAutoSize();
  if (WindowState == wsMaximized) {
    TSize s = backend.ScreenSize();
    SetBounds(Left(), Top(), s.cx, s.cy);
  }
  Realign();
}

void TForm::Loaded() {
  TWinControl::Loaded();
  PlaceForScreen();
}

void TForm::DensityChanged() {
  if (!designPixelsPerInch_ || !Scaled) return;
  int left = Left(), top = Top();
  // Scaling starts from the design each time; going from 96 to 120 and on to 144 would otherwise
  // add up the rounding of each step.
  RestoreDesign();
  SetBounds(left, top, Width(), Height());
  PixelsPerInch = designPixelsPerInch_;
  PlaceForScreen(true);
  // The new layout shares nothing with the old pixels. A hidden form is left with nothing pending,
  // as Show marks it whole.
  invalid_ = Visible() ? ClientRect() : TRect{};
  if (handle_) Application->Backend().PlaceWindow(handle_, {Left(), Top()}, {Width(), Height()});
}

gui::LayoutNeed TForm::ScreenNeed() const {
  // In the design's units, from the layout at the density now.
  gui::Density now = gui::ScreenDensity(), design(designPixelsPerInch_ ? designPixelsPerInch_ : PixelsPerInch);
  // The reverse of scaling: 300 pixels at 144 are 200 in a design made at 96.
  auto toDesign = [&](int screenLength) { return design.From(now, screenLength); };
  if (WindowState == wsMaximized) {
    int w = 0, h = 0;
    // An aligned control takes the screen's length along its side, whatever it is: only what it
    // keeps of its own counts, or the need would be the screen the program started on.
    for (TControl* c : Controls()) {
      switch (c->Align) {
        case alNone:
          w = std::max(w, toDesign(c->Left() + c->Width()));
          h = std::max(h, toDesign(c->Top() + c->Height()));
          break;
        case alLeft:
        case alRight:
          w = std::max(w, toDesign(c->Width()));
          break;
        case alTop:
        case alBottom:
          h = std::max(h, toDesign(c->Height()));
          break;
        case alClient:
          break;
      }
    }
    return {{0, 0}, {w, h}};
  }
  gui::FrameInsets in = Application->Backend().Insets(Frame());
  // The position is a place on the screen and is passed on unconverted. The frame is added in
  // screen pixels first, so that it is converted along with the client size.
  return {{Left(), Top()},
          {toDesign(Width() + in.left + in.right), toDesign(Height() + in.top + in.bottom)}};
}

namespace {
// ClientWidth and ClientHeight set the bounds directly, because a form's Width and Height are
// those of its client area. Position and OldCreateOrder are accepted so that descriptions holding
// them can be read, but nothing is stored.
const PropertyTable<TForm> kFormProperties{{
    {"ClientWidth", [](TForm& f, const DfmValue& v) { f.SetBounds(f.Left(), f.Top(), DfmInt(v), f.Height()); }},
    {"ClientHeight", [](TForm& f, const DfmValue& v) { f.SetBounds(f.Left(), f.Top(), f.Width(), DfmInt(v)); }},
    {"BorderStyle", [](TForm& f, const DfmValue& v) {
       f.BorderStyle = DfmEnum<TBorderStyle>(v, {{"bsNone", bsNone}, {"bsSingle", bsSingle}, {"bsSizeable", bsSizeable},
                                                 {"bsDialog", bsDialog}, {"bsToolWindow", bsToolWindow},
                                                 {"bsSizeToolWin", bsSizeToolWin}});
     }},
    {"WindowState", [](TForm& f, const DfmValue& v) {
       f.WindowState =
           DfmEnum<TWindowState>(v, {{"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}});
     }},
    {"AutoSize", [](TForm& f, const DfmValue& v) { f.AutoSize = DfmBool(v); }},
    {"Scaled", [](TForm& f, const DfmValue& v) { f.Scaled = DfmBool(v); }},
    {"PixelsPerInch", [](TForm& f, const DfmValue& v) {
       int ppi = DfmInt(v);
       // The value later divides in ScaleBy, so zero and negative numbers are refused.
       if (ppi <= 0) InvalidPropertyValue();
       f.PixelsPerInch = ppi;
     }},
    {"TextHeight", [](TForm& f, const DfmValue& v) { f.TextHeight = DfmInt(v); }},
    {"Position", [](TForm&, const DfmValue& v) { DfmIdent(v); }},
    {"OldCreateOrder", [](TForm&, const DfmValue& v) { DfmBool(v); }},
}};
}  // namespace

bool TForm::SetProperty(const std::string& name, const DfmValue& value) {
  // The form's own names are tried first, then those of the base classes; false means that none of
  // them took the property.
  return kFormProperties.Apply(*this, name, value) || TWinControl::SetProperty(name, value);
}

bool TForm::SetEvent(const std::string& name, TNotifyEvent handler) {
  if (name == "OnShow") {
    OnShow = std::move(handler);
    return true;
  }
  return TWinControl::SetEvent(name, std::move(handler));
}
