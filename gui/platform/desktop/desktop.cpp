/*
 * Keeps a stack of windows on one screen, routes pointer and key input to them and composes their
 * pixels into a single bitmap. windows_ runs from back to front: Compose paints it forwards, while
 * Target searches it backwards so that the frontmost window wins. Changes to what is visible only
 * add to damage_; the next Compose takes that rectangle, repaints it and returns it. Pointer input
 * passes through three pieces of shared state, dragging_, grab_ and pressHeld_, which decide
 * whether a move or release belongs to a frame, a window or nobody. The driver receives the
 * resulting events, moves and presents.
 */
#include "gui/platform/desktop/desktop.h"

#include <algorithm>

#include "gui/base/color.h"
#include "gui/graphics/canvas.h"

namespace gui::desktop {

// The pixels in client are the desktop's own copy, filled by Present, so a part that comes into
// view again is repainted without asking the program.
struct Desktop::Window {
  NativeHandle handle;
  WindowParams params;
  bool shown = false, enabled = true, minimized = false;
  CursorKind cursor = CursorKind::Default;
  TBitmap client;
};

namespace {
// How much of a title bar a drag leaves on the screen beside the close box, at 96 ppi: room for
// a finger to take it again.
constexpr int kReachable = 40;
}  // namespace

Desktop::Desktop(TSize screen, Density density, Driver& driver)
    : driver_(driver), screen_(screen), density_(density), frame_(density) {
  Damage({0, 0, screen_.cx, screen_.cy});
}

// Defaulted here, where Window is a complete type, because windows_ owns its windows through
// unique_ptr.
Desktop::~Desktop() = default;

void Desktop::Resize(TSize screen) {
  if (!(screen == screen_)) ++moves_;
  screen_ = screen;
  for (auto& w : windows_) {
    // Only the recorded size changes for a maximised window; its bitmap keeps the old size until
    // Present brings one of another size or Show makes it anew.
    if (w->params.maximized) w->params.client = screen_;
    else if (BringIntoView(*w)) driver_.Moved(w->handle);
  }
  // The old damage may reach past a screen that has shrunk, so it is dropped before the whole new
  // screen is marked.
  damage_ = {};
  Damage({0, 0, screen_.cx, screen_.cy});
}

// Windows keep their stored place and client size. The new frame does change their insets, and
// with them every framed window's client origin and outer size; Place gives them their new layout.
void Desktop::SetDensity(Density density) {
  if (density == density_) return;
  density_ = density;
  frame_ = classic::WindowFrame(density);
  Damage({0, 0, screen_.cx, screen_.cy});
}

FrameInsets Desktop::Insets(FrameKind kind) const {
  if (kind == FrameKind::Borderless || kind == FrameKind::Popup) return {};
  return {frame_.Border(), frame_.Top(), frame_.Border(), frame_.Border()};
}

Desktop::Window* Desktop::Find(NativeHandle h) const {
  for (const auto& w : windows_)
    if (w->handle == h) return w.get();
  return nullptr;
}

void Desktop::Raise(NativeHandle h) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [h](const auto& w) { return w->handle == h; });
  // Rotates the window to the end, the front, and keeps the order of the others: A B C with A
  // raised becomes B C A. Only the owning pointers move, so a Window* held by a caller stays good.
  if (it != windows_.end()) std::rotate(it, it + 1, windows_.end());
}

void Desktop::Forget(NativeHandle h) {
  if (active_ == h) active_ = 0;
  if (grab_ == h) grab_ = 0;
  if (dragging_ == h) dragging_ = 0;
}

// Moves a window that sticks out of the screen and tells whether it moved; reporting that to the
// driver is left to the caller. On an 800x600 screen, a 300x200 dialog at (700, -20) goes to (500,
// 0). A window larger than the screen is put at 0 on that axis, and one already there counts as
// not moved.
bool Desktop::BringIntoView(Window& w) {
  if (w.params.maximized || w.params.frame == FrameKind::Popup) return false;
  const TRect outer = Outer(w);
  if (outer.Left >= 0 && outer.Top >= 0 && outer.Right <= screen_.cx && outer.Bottom <= screen_.cy) return false;
  TPoint at;
  if (w.params.frame == FrameKind::Notice) {
    at = {(screen_.cx - outer.Width()) / 2, (screen_.cy - outer.Height()) / 2};
  } else {
    at.X = std::min(outer.Left, screen_.cx - outer.Width());
    at.Y = std::min(outer.Top, screen_.cy - outer.Height());
  }
  at = {std::max(at.X, 0), std::max(at.Y, 0)};
  if (at == w.params.outerPos) return false;
  if (w.shown) DamageWindow(w);
  w.params.outerPos = at;
  if (w.shown) DamageWindow(w);
  ++moves_;
  return true;
}

TPoint Desktop::Reachable(const Window& w, TPoint corner) const {
  const TRect outer = Outer(w), bar = frame_.TitleBar(outer);
  // Measured from the frame's corner: where the bar begins, and where the close box does.
  const int barFrom = bar.Left - outer.Left, closeFrom = frame_.CloseBox(outer).Left - outer.Left;
  // The stretch of bar to keep visible, never more than lies before the close box. With reach 40,
  // barFrom 3, closeFrom 280 and a screen 800 wide, left may run from -240 to 757: at either end
  // 40 pixels of bar remain to be grabbed.
  const int reach = std::max(0, std::min(density_.Scale(kReachable), closeFrom - barFrom));
  const int left = std::max(reach - closeFrom, std::min(corner.X, screen_.cx - reach - barFrom));
  // The inner max keeps the upper bound from falling below 0 on a very low screen, since
  // std::clamp needs its bounds in order.
  const int top = std::clamp(corner.Y, 0, std::max(0, screen_.cy - Insets(w.params.frame).top));
  return {left, top};
}

bool Desktop::Framed(const Window& w) const {
  return w.params.frame != FrameKind::Borderless && w.params.frame != FrameKind::Popup;
}

// outerPos is the frame's corner, while params.client excludes the frame. With borders of 3 and a
// top of 22, a 200x100 client at (10, 10) gives an outer rectangle of (10, 10, 216, 135) and a
// client origin of (13, 32).
TRect Desktop::Outer(const Window& w) const {
  FrameInsets in = Insets(w.params.frame);
  TPoint p = w.params.outerPos;
  return {p.X, p.Y, p.X + w.params.client.cx + in.left + in.right, p.Y + w.params.client.cy + in.top + in.bottom};
}

TPoint Desktop::Origin(const Window& w) const {
  FrameInsets in = Insets(w.params.frame);
  return {w.params.outerPos.X + in.left, w.params.outerPos.Y + in.top};
}

// One bounding rectangle is kept, not a list: two small changes in opposite corners make the next
// Compose repaint everything between them.
void Desktop::Damage(const TRect& r) { damage_ = damage_.Union(r.Intersect({0, 0, screen_.cx, screen_.cy})); }

NativeHandle Desktop::Create(const WindowParams& params) {
  auto w = std::make_unique<Window>();
  w->handle = nextHandle_++;
  w->params = params;
  if (params.maximized) {
    w->params.client = screen_;
    w->params.outerPos = {0, 0};
  }
  windows_.push_back(std::move(w));
  Window& made = *windows_.back();
  if (BringIntoView(made)) driver_.Moved(made.handle);
  return made.handle;
}

void Desktop::Destroy(NativeHandle h) {
  // The damage must be taken while the window still exists, as its rectangle comes from its own
  // parameters.
  if (Window* w = Find(h); w && w->shown) DamageWindow(*w);
  Forget(h);
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [h](const auto& w) { return w->handle == h; }),
                 windows_.end());
}

void Desktop::SetCaption(NativeHandle h, const std::string& utf8) {
  Window* w = Find(h);
  if (!w) return;
  w->params.caption = utf8;
  if (w->shown) DamageWindow(*w);
}

void Desktop::Place(NativeHandle h, TPoint outerPos, TSize client) {
  Window* w = Find(h);
  if (!w || w->params.maximized) return;
  if (w->shown) DamageWindow(*w);
  w->params.outerPos = outerPos;
  w->params.client = client;
  // Counted even if the place is the same, and BringIntoView may count once more, so moves_ shows
  // that something changed rather than how many windows moved.
  ++moves_;
  // Even the smallest density may not hold a window at its stored place on a small screen.
  if (BringIntoView(*w)) driver_.Moved(h);
  if (w->shown) DamageWindow(*w);
}

void Desktop::Show(NativeHandle h) {
  Window* w = Find(h);
  if (!w) return;
  w->shown = true;
  // Black until the program presents its pixels, which it does before it next waits.
  w->client.SetSize(w->params.client.cx, w->params.client.cy);
  DamageWindow(*w);
  // A menu goes in front of everything, the focus left where it is.
  if (w->params.frame == FrameKind::Popup) Raise(h);
  else Activate(h);
}

// Gives up the pixels as well as the place on the screen; Show allocates them again. If the window
// was active, no other is activated in its stead.
void Desktop::Hide(NativeHandle h) {
  Window* w = Find(h);
  if (!w || !w->shown) return;
  DamageWindow(*w);
  w->shown = false;
  w->client.Release();
  Forget(h);
}

void Desktop::Activate(NativeHandle h) {
  Window* w = Find(h);
  if (!w || !w->shown) return;
  // The title bars of the window losing the focus and the one gaining it change colour.
  if (Window* old = Find(active_); old && old->shown) DamageWindow(*old);
  DamageWindow(*w);
  Raise(h);
  active_ = h;
}

void Desktop::SetEnabled(NativeHandle h, bool enabled) {
  if (Window* w = Find(h)) w->enabled = enabled;
}

void Desktop::SetMinimized(NativeHandle h, bool minimized) {
  Window* w = Find(h);
  if (!w || w->minimized == minimized) return;
  w->minimized = minimized;
  if (w->shown) DamageWindow(*w);
}

void Desktop::SetCursor(NativeHandle h, CursorKind cursor) {
  if (Window* w = Find(h)) w->cursor = cursor;
}

void Desktop::Present(NativeHandle h, const TBitmap& backing, const TRect& rect) {
  Window* w = Find(h);
  if (!w || !w->shown) return;
  // A backing of another size replaces the stored bitmap, and the whole window is marked, since
  // the copy below fills only rect.
  if (w->client.Width() != backing.Width() || w->client.Height() != backing.Height()) {
    DamageWindow(*w);
    w->client.SetSize(backing.Width(), backing.Height());
  }
  TRect r = rect.Intersect({0, 0, backing.Width(), backing.Height()});
  for (int y = r.Top; y < r.Bottom; ++y)
    std::copy_n(backing.Row32(y) + r.Left, r.Width(), w->client.Row32(y) + r.Left);
  TPoint o = Origin(*w);
  if (!r.IsEmpty()) Damage(r.Offset(o.X, o.Y));
  // The driver is told even when nothing was left of the rectangle after clipping.
  driver_.Presented(h, r);
}

Desktop::Window* Desktop::Target(TPoint screen) const {
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    Window& w = **it;
    if (!w.shown || w.minimized) continue;
    // A popup takes every point, inside its rectangle or not, so a press elsewhere reaches the
    // menu in front.
    if (w.params.frame == FrameKind::Popup || Outer(w).Contains(screen)) return &w;
  }
  return nullptr;
}

Event Desktop::ClientEvent(EventType type, const Window& w, TPoint screen) const {
  TPoint o = Origin(w);
  Event e;
  e.type = type;
  e.window = w.handle;
  e.pos = {screen.X - o.X, screen.Y - o.Y};
  return e;
}

void Desktop::PointerDown(TPoint screen, int button, int clicks) {
  pointer_ = screen;
  // Until a window takes it, the press is the desktop's or a frame's, and so is its release.
  grab_ = 0;
  // Together with grab_ at 0 this marks a press no window received. The early returns below leave
  // it so, and PointerUp then swallows the matching release.
  pressHeld_ = true;
  Window* w = Target(screen);
  if (!w) return;
  if (w->params.frame != FrameKind::Popup) {
    const TRect outer = Outer(*w);
    if (Framed(*w) && frame_.CloseBox(outer).Contains(screen)) {
      if (button == 1) {
        Event e;
        e.type = EventType::Close;
        e.window = w->handle;
        driver_.Deliver(e);
      }
      return;
    }
    // A window behind an open notice is neither raised nor moved: the notice stays in front.
    if (!w->enabled) return;
    Activate(w->handle);
    if (Framed(*w) && button == 1 && frame_.TitleBar(outer).Contains(screen)) {
      dragging_ = w->handle;
      // Where in the frame the pointer took hold, so that the window follows without jumping;
      // dragFrom_ lets EndDrag see whether it went anywhere.
      dragOffset_ = {screen.X - outer.Left, screen.Y - outer.Top};
      dragFrom_ = w->params.outerPos;
      return;
    }
    TPoint o = Origin(*w);
    if (!TRect::FromBounds(o.X, o.Y, w->params.client.cx, w->params.client.cy).Contains(screen)) return;
  }
  Event e = ClientEvent(EventType::MouseDown, *w, screen);
  e.button = button;
  e.clicks = clicks;
  driver_.Deliver(e);
  grab_ = w->handle;
}

void Desktop::PointerMove(TPoint screen) {
  pointer_ = screen;
  if (Window* w = Find(dragging_)) {
    // Marked before and after the move, so that both the place it leaves and the one it takes are
    // repainted. moves_ and the driver wait for EndDrag.
    DamageWindow(*w);
    w->params.outerPos = Reachable(*w, {screen.X - dragOffset_.X, screen.Y - dragOffset_.Y});
    DamageWindow(*w);
    return;
  }
  // After a press, moves keep going to the window that took it, even with the pointer outside it;
  // positions may then be negative or beyond the client size.
  Window* w = grab_ ? Find(grab_) : Target(screen);
  if (!w) return;
  driver_.Deliver(ClientEvent(EventType::MouseMove, *w, screen));
}

void Desktop::EndDrag() {
  Window* w = Find(dragging_);
  dragging_ = 0;
  pressHeld_ = false;
  if (!w || w->params.outerPos == dragFrom_) return;
  ++moves_;
  driver_.Moved(w->handle);
}

void Desktop::PointerUp(TPoint screen, int button) {
  pointer_ = screen;
  if (dragging_) {
    if (button == 1) EndDrag();
    return;
  }
  // This also covers a window hidden or destroyed between press and release: Forget has cleared
  // grab_ while pressHeld_ stands, so the release does not fall on whatever lay beneath. With
  // neither set, the release goes to the window under the pointer.
  if (!grab_ && pressHeld_) {
    pressHeld_ = false;
    return;
  }
  pressHeld_ = false;
  Window* w = grab_ ? Find(grab_) : Target(screen);
  grab_ = 0;
  if (!w) return;
  Event e = ClientEvent(EventType::MouseUp, *w, screen);
  e.button = button;
  driver_.Deliver(e);
}

// Ends a press that will have no ordinary release. A drag stops where the window is now, without
// going back to dragFrom_.
void Desktop::PointerCancel() {
  if (dragging_) {
    EndDrag();
    return;
  }
  pressHeld_ = false;
  Window* w = Find(grab_);
  grab_ = 0;
  if (!w) return;
  // Off the screen, and so outside whatever the press went down on: nothing is clicked.
  Event e = ClientEvent(EventType::MouseUp, *w, {-1, -1});
  e.button = 1;
  driver_.Deliver(e);
}

// Turns a held press into a right click. The press under way is cancelled first, so its window
// sees a release outside before button 3 goes down and up at the same point. During a drag nothing
// is done and the result is false.
bool Desktop::LongPress(TPoint screen) {
  if (dragging_) return false;
  PointerCancel();
  PointerDown(screen, 3, 1);
  PointerUp(screen, 3);
  return true;
}

// Show raises a popup without making it active, so keys still go to the window that was active
// before it. With no active window the event is left untouched.
bool Desktop::KeyTarget(Event& event) const {
  if (!active_) return false;
  event.window = active_;
  return true;
}

TPoint Desktop::ClientOrigin(NativeHandle h) const {
  Window* w = Find(h);
  return w ? Origin(*w) : TPoint{};
}

TRect Desktop::OuterRect(NativeHandle h) const {
  Window* w = Find(h);
  return w ? Outer(*w) : TRect{};
}

TRect Desktop::TitleBar(NativeHandle h) const {
  Window* w = Find(h);
  return w && Framed(*w) ? frame_.TitleBar(Outer(*w)) : TRect{};
}

bool Desktop::IsShown(NativeHandle h) const {
  Window* w = Find(h);
  return w && w->shown && !w->minimized;
}

bool Desktop::IsMaximized(NativeHandle h) const {
  Window* w = Find(h);
  return w && w->params.maximized;
}

CursorKind Desktop::CursorOf(NativeHandle h) const {
  Window* w = Find(h);
  return w ? w->cursor : CursorKind::Default;
}

const std::string& Desktop::NameOf(NativeHandle h) const {
  // Returned by reference, so the empty name for an unknown handle has to outlive the call.
  static const std::string none;
  Window* w = Find(h);
  return w ? w->params.name : none;
}

CursorKind Desktop::PointerCursor() const {
  Window* w = pointer_ ? Target(*pointer_) : nullptr;
  // Before the mouse has moved at all (a run by keys) the pointer is taken to be over the window
  // in front, since it is somewhere on the canvas.
  if (!pointer_)
    for (auto it = windows_.rbegin(); it != windows_.rend() && !w; ++it)
      if ((*it)->shown && !(*it)->minimized && (*it)->params.frame != FrameKind::Popup) w = it->get();
  return w ? w->cursor : CursorKind::Default;
}

TRect Desktop::Compose() {
  if (screenBitmap_.Width() != screen_.cx || screenBitmap_.Height() != screen_.cy) {
    screenBitmap_.SetSize(screen_.cx, screen_.cy);
    // A bitmap of a new size holds nothing usable, so everything is painted, whatever damage was
    // recorded.
    damage_ = {0, 0, screen_.cx, screen_.cy};
  }
  TRect dirty = damage_;
  damage_ = {};
  if (dirty.IsEmpty()) return {};
  TCanvas& canvas = screenBitmap_.Canvas();
  canvas.ResetClip();
  canvas.ClipRect = dirty;
  canvas.FillRect(dirty, clBackground);
  for (const auto& wp : windows_) {
    const Window& w = *wp;
    // Windows are painted from back to front, each over the ones before; the clip set above keeps
    // a window that only touches the dirty rectangle from painting outside it.
    if (!w.shown || w.minimized || Outer(w).Intersect(dirty).IsEmpty()) continue;
    if (Framed(w)) frame_.Paint(canvas, Outer(w), w.params.caption, w.handle == active_);
    TPoint o = Origin(w);
    canvas.Draw(o.X, o.Y, w.client);
  }
  canvas.ResetClip();
  return dirty;
}

}  // namespace gui::desktop
