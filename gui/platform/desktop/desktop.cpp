#include "gui/platform/desktop/desktop.h"

#include <algorithm>

#include "gui/base/color.h"
#include "gui/graphics/canvas.h"

namespace gui::desktop {

struct Desktop::Window {
  NativeHandle handle;
  WindowParams params;
  bool shown = false, enabled = true, minimized = false;
  CursorKind cursor = CursorKind::Default;
  TBitmap client;
};

Desktop::Desktop(TSize screen, Density density) : screen_(screen), density_(density), frame_(density) {
  Damage({0, 0, screen_.cx, screen_.cy});
}

Desktop::~Desktop() = default;

void Desktop::Resize(TSize screen) {
  screen_ = screen;
  for (auto& w : windows_)
    if (w->params.maximized) w->params.client = screen_;
  damage_ = {};
  Damage({0, 0, screen_.cx, screen_.cy});
}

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

bool Desktop::Framed(const Window& w) const {
  return w.params.frame != FrameKind::Borderless && w.params.frame != FrameKind::Popup;
}

TRect Desktop::Outer(const Window& w) const {
  FrameInsets in = Insets(w.params.frame);
  TPoint p = w.params.outerPos;
  return {p.X, p.Y, p.X + w.params.client.cx + in.left + in.right, p.Y + w.params.client.cy + in.top + in.bottom};
}

TPoint Desktop::Origin(const Window& w) const {
  FrameInsets in = Insets(w.params.frame);
  return {w.params.outerPos.X + in.left, w.params.outerPos.Y + in.top};
}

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
  return windows_.back()->handle;
}

void Desktop::Destroy(NativeHandle h) {
  if (Window* w = Find(h); w && w->shown) DamageWindow(*w);
  if (active_ == h) active_ = 0;
  if (grab_ == h) grab_ = 0;
  if (dragging_ == h) dragging_ = 0;
  presented_.erase(h);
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
  if (w->shown) DamageWindow(*w);
}

void Desktop::Show(NativeHandle h) {
  Window* w = Find(h);
  if (!w) return;
  w->shown = true;
  // Black until the program presents its pixels, which it does before it next waits.
  w->client.SetSize(w->params.client.cx, w->params.client.cy);
  DamageWindow(*w);
  if (w->params.frame != FrameKind::Popup) {
    Activate(h);
    return;
  }
  // In front of everything, the focus left where it is.
  auto it = std::find_if(windows_.begin(), windows_.end(), [h](const auto& p) { return p->handle == h; });
  std::rotate(it, it + 1, windows_.end());
}

void Desktop::Hide(NativeHandle h) {
  Window* w = Find(h);
  if (!w || !w->shown) return;
  DamageWindow(*w);
  w->shown = false;
  w->client.Release();
  if (active_ == h) active_ = 0;
  if (grab_ == h) grab_ = 0;
  if (dragging_ == h) dragging_ = 0;
}

void Desktop::Activate(NativeHandle h) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [h](const auto& w) { return w->handle == h; });
  if (it == windows_.end() || !(*it)->shown) return;
  // The title bars of the window losing the focus and the one gaining it change colour.
  if (Window* old = Find(active_); old && old->shown) DamageWindow(*old);
  DamageWindow(**it);
  std::unique_ptr<Window> w = std::move(*it);
  windows_.erase(it);
  windows_.push_back(std::move(w));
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

bool Desktop::Present(NativeHandle h, const TBitmap& backing, const TRect& rect) {
  Window* w = Find(h);
  if (!w || !w->shown) return false;
  if (w->client.Width() != backing.Width() || w->client.Height() != backing.Height()) {
    DamageWindow(*w);
    w->client.SetSize(backing.Width(), backing.Height());
  }
  TRect r = rect.Intersect({0, 0, backing.Width(), backing.Height()});
  if (r.IsEmpty()) return true;
  for (int y = r.Top; y < r.Bottom; ++y)
    std::copy_n(backing.Row32(y) + r.Left, r.Width(), w->client.Row32(y) + r.Left);
  TPoint o = Origin(*w);
  TRect onScreen = r.Offset(o.X, o.Y);
  Damage(onScreen);
  presented_[h] = presented_[h].Union(onScreen);
  return true;
}

Desktop::Window* Desktop::Target(TPoint screen) const {
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    Window& w = **it;
    if (!w.shown || w.minimized) continue;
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

void Desktop::PointerDown(TPoint screen, int button, int clicks, std::deque<Event>& out) {
  pointer_ = screen;
  // Until a window takes it, the press is the desktop's or a frame's, and so is its release.
  grab_ = 0;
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
        out.push_back(e);
      }
      return;
    }
    // A window behind an open notice is neither raised nor moved: the notice stays in front.
    if (!w->enabled) return;
    Activate(w->handle);
    if (Framed(*w) && button == 1 && frame_.TitleBar(outer).Contains(screen)) {
      dragging_ = w->handle;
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
  out.push_back(e);
  grab_ = w->handle;
}

void Desktop::PointerMove(TPoint screen, std::deque<Event>& out) {
  pointer_ = screen;
  if (Window* w = Find(dragging_)) {
    DamageWindow(*w);
    // The title bar stays where it can be taken again.
    int top = std::clamp(screen.Y - dragOffset_.Y, 0, std::max(0, screen_.cy - Insets(w->params.frame).top));
    w->params.outerPos = {screen.X - dragOffset_.X, top};
    DamageWindow(*w);
    return;
  }
  Window* w = grab_ ? Find(grab_) : Target(screen);
  if (!w) return;
  out.push_back(ClientEvent(EventType::MouseMove, *w, screen));
}

void Desktop::PointerUp(TPoint screen, int button, std::deque<Event>& out) {
  pointer_ = screen;
  if (dragging_) {
    if (button != 1) return;
    Window* w = Find(dragging_);
    dragging_ = 0;
    pressHeld_ = false;
    if (w && !(w->params.outerPos == dragFrom_) && OnMoved) OnMoved(w->handle);
    return;
  }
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
  out.push_back(e);
}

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
  static const std::string none;
  Window* w = Find(h);
  return w ? w->params.name : none;
}

CursorKind Desktop::PointerCursor() const {
  Window* w = Target(pointer_);
  // Before the mouse has moved at all (a run by keys) the pointer is taken to be over the window
  // in front, since it is somewhere on the canvas.
  if (pointer_.X < 0 || pointer_.Y < 0)
    for (auto it = windows_.rbegin(); it != windows_.rend() && !w; ++it)
      if ((*it)->shown && !(*it)->minimized && (*it)->params.frame != FrameKind::Popup) w = it->get();
  return w ? w->cursor : CursorKind::Default;
}

TRect Desktop::Compose() {
  if (screenBitmap_.Width() != screen_.cx || screenBitmap_.Height() != screen_.cy) {
    screenBitmap_.SetSize(screen_.cx, screen_.cy);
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
    if (!w.shown || w.minimized || Outer(w).Intersect(dirty).IsEmpty()) continue;
    if (Framed(w)) frame_.Paint(canvas, Outer(w), w.params.caption, w.handle == active_);
    TPoint o = Origin(w);
    canvas.Draw(o.X, o.Y, w.client);
  }
  canvas.ResetClip();
  return dirty;
}

std::vector<std::pair<NativeHandle, TRect>> Desktop::TakePresented() {
  std::vector<std::pair<NativeHandle, TRect>> list(presented_.begin(), presented_.end());
  presented_.clear();
  return list;
}

}  // namespace gui::desktop
