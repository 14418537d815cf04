#include "gui/platform/headless/headless.h"

#include <algorithm>

#include "gui/base/color.h"
#include "gui/base/trace.h"
#include "gui/graphics/canvas.h"
#include "gui/graphics/classiclook.h"

namespace gui {

namespace {
// The screen's frames keep the classic size whatever the pixels per inch, so that screenshots
// taken at another density differ only in the windows' own layout.
const classic::WindowFrame kFrame;
}  // namespace

struct HeadlessBackend::Window {
  NativeHandle handle;
  WindowParams params;
  bool shown = false, enabled = true, minimized = false;
  CursorKind cursor = CursorKind::Default;
  TBitmap client;
};

HeadlessBackend::HeadlessBackend(HeadlessOptions options) : options_(options) {}
HeadlessBackend::~HeadlessBackend() = default;

FrameInsets HeadlessBackend::Insets(FrameKind kind) const {
  if (kind == FrameKind::Borderless || kind == FrameKind::Popup) return {};
  return {kFrame.Border(), kFrame.Top(), kFrame.Border(), kFrame.Border()};
}

void HeadlessBackend::SetAppIcon(const uint32_t* argb, int width, int height) {
  icon_.assign(argb, argb + size_t(width) * size_t(height));
}

HeadlessBackend::Window* HeadlessBackend::Find(NativeHandle h) const {
  for (const auto& w : windows_)
    if (w->handle == h) return w.get();
  return nullptr;
}

NativeHandle HeadlessBackend::CreateWindow(const WindowParams& params) {
  auto w = std::make_unique<Window>();
  w->handle = nextHandle_++;
  w->params = params;
  if (params.maximized) {
    w->params.client = ScreenSize();
    w->params.outerPos = {0, 0};
  }
  windows_.push_back(std::move(w));
  return windows_.back()->handle;
}

void HeadlessBackend::DestroyWindow(NativeHandle h) {
  if (focused_ == h) focused_ = 0;
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [h](const auto& w) { return w->handle == h; }),
                 windows_.end());
}

void HeadlessBackend::SetCaption(NativeHandle h, const std::string& utf8) {
  if (Window* w = Find(h)) w->params.caption = utf8;
}

void HeadlessBackend::ShowWindow(NativeHandle h) {
  Window* w = Find(h);
  if (!w) return;
  w->shown = true;
  w->client.SetSize(w->params.client.cx, w->params.client.cy);
  if (w->params.frame != FrameKind::Popup) {
    ActivateWindow(h);
    return;
  }
  // In front of everything, the focus left where it is.
  auto it = std::find_if(windows_.begin(), windows_.end(), [h](const auto& p) { return p->handle == h; });
  std::rotate(it, it + 1, windows_.end());
}

void HeadlessBackend::HideWindow(NativeHandle h) {
  Window* w = Find(h);
  if (!w) return;
  w->shown = false;
  w->client.Release();
  if (focused_ == h) focused_ = 0;
}

void HeadlessBackend::ActivateWindow(NativeHandle h) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [h](const auto& w) { return w->handle == h; });
  if (it == windows_.end() || !(*it)->shown) return;
  std::unique_ptr<Window> w = std::move(*it);
  windows_.erase(it);
  windows_.push_back(std::move(w));
  focused_ = h;
}

void HeadlessBackend::SetWindowEnabled(NativeHandle h, bool enabled) {
  if (Window* w = Find(h)) w->enabled = enabled;
}

void HeadlessBackend::SetMinimized(NativeHandle h, bool minimized) {
  if (Window* w = Find(h)) w->minimized = minimized;
}

void HeadlessBackend::SetCursor(NativeHandle h, CursorKind cursor) {
  if (Window* w = Find(h)) w->cursor = cursor;
}

TPoint HeadlessBackend::ClientToScreen(NativeHandle h, TPoint client) {
  TPoint origin = ClientOrigin(h);
  return {origin.X + client.X, origin.Y + client.Y};
}

void HeadlessBackend::SetClipboardText(ClipboardKind kind, const std::string& utf8) {
  if (kind == ClipboardKind::Selection) {
    selection_ = utf8;
    return;
  }
  clipboard_ = utf8;
  if (TraceEnabled()) TraceEvent("clipboard " + TraceQuote(Utf8ToAnsi(utf8)));
}

void HeadlessBackend::Present(NativeHandle h, const TBitmap& backing, const TRect& rect) {
  Window* w = Find(h);
  if (!w || !w->shown) return;
  if (w->client.Width() != backing.Width() || w->client.Height() != backing.Height())
    w->client.SetSize(backing.Width(), backing.Height());
  TRect r = rect.Intersect({0, 0, backing.Width(), backing.Height()});
  if (OnPresent) OnPresent(h, r);
  for (int y = r.Top; y < r.Bottom; ++y)
    std::copy_n(backing.Row32(y) + r.Left, r.Width(), w->client.Row32(y) + r.Left);
}

void HeadlessBackend::BeginWait(int64_t ms) { waitUntil_ = now_ + std::max<int64_t>(ms, 0); }

bool HeadlessBackend::WaitEvent(Event& event, int64_t deadline) {
  if (OnWait) OnWait();
  for (;;) {
    if (!queue_.empty()) {
      event = queue_.front();
      queue_.pop_front();
      return true;
    }
    if (deadline >= 0 && deadline <= now_) return false;
    if (waitUntil_ >= 0) {
      if (deadline >= 0 && deadline <= waitUntil_) {
        now_ = deadline;
        return false;
      }
      now_ = waitUntil_;
      waitUntil_ = -1;
      continue;
    }
    if (ended_) {
      // Asked again after the script ended: keep asking the program to end, never block.
      event = Event{};
      event.type = EventType::EndSession;
      return true;
    }
    if (!OnIdle || !OnIdle()) {
      ended_ = true;
      Event e;
      e.type = EventType::EndSession;
      queue_.push_back(e);
    }
  }
}

TRect HeadlessBackend::OuterRect(const Window& w) const {
  FrameInsets in = Insets(w.params.frame);
  TPoint p = w.params.outerPos;
  return {p.X, p.Y, p.X + w.params.client.cx + in.left + in.right, p.Y + w.params.client.cy + in.top + in.bottom};
}

TRect HeadlessBackend::CloseBox(const Window& w) const { return kFrame.CloseBox(OuterRect(w)); }

TPoint HeadlessBackend::ClientOrigin(NativeHandle h) const {
  Window* w = Find(h);
  if (!w) return {};
  FrameInsets in = Insets(w->params.frame);
  return {w->params.outerPos.X + in.left, w->params.outerPos.Y + in.top};
}

bool HeadlessBackend::IsShown(NativeHandle h) const {
  Window* w = Find(h);
  return w && w->shown && !w->minimized;
}

CursorKind HeadlessBackend::CursorOf(NativeHandle h) const {
  Window* w = Find(h);
  return w ? w->cursor : CursorKind::Default;
}

HeadlessBackend::Window* HeadlessBackend::PointerTarget(TPoint screen, TPoint& client) {
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    Window& w = **it;
    if (!w.shown || w.minimized) continue;
    bool grabs = w.params.frame == FrameKind::Popup;
    if (!grabs && !OuterRect(w).Contains(screen)) continue;
    TPoint origin = ClientOrigin(w.handle);
    client = {screen.X - origin.X, screen.Y - origin.Y};
    return &w;
  }
  return nullptr;
}

void HeadlessBackend::Press(TPoint screen, int button, int clicks) {
  TPoint pos;
  Window* w = PointerTarget(screen, pos);
  if (!w) return;
  Event e;
  e.window = w->handle;
  if (w->params.frame != FrameKind::Popup) {
    if (w->params.frame != FrameKind::Borderless && CloseBox(*w).Contains(screen)) {
      if (button == 1) {
        e.type = EventType::Close;
        Post(e);
      }
      return;
    }
    if (w->enabled) ActivateWindow(w->handle);
    if (!TRect{0, 0, w->params.client.cx, w->params.client.cy}.Contains(pos)) return;
  }
  e.pos = pos;
  e.button = button;
  e.clicks = clicks;
  e.type = EventType::MouseDown;
  Post(e);
  e.clicks = 1;
  e.type = EventType::MouseUp;
  Post(e);
}

void HeadlessBackend::Click(TPoint screen, int button) { Press(screen, button, 1); }

void HeadlessBackend::DoubleClick(TPoint screen) {
  Press(screen, 1, 1);
  Press(screen, 1, 2);
}

void HeadlessBackend::MoveTo(TPoint screen) {
  TPoint pos;
  Window* w = PointerTarget(screen, pos);
  if (!w) return;
  Event e;
  e.type = EventType::MouseMove;
  e.window = w->handle;
  e.pos = pos;
  Post(e);
}

void HeadlessBackend::PressKey(KeyCode key, bool shift, bool ctrl, char32_t ch) {
  if (!focused_) return;
  Event e;
  e.type = EventType::Key;
  e.window = focused_;
  e.key = key;
  e.shift = shift;
  e.ctrl = ctrl;
  e.ch = ch;
  Post(e);
}

bool HeadlessBackend::SystemColors(TColorScheme& scheme) {
  if (!colors_) return false;
  scheme = *colors_;
  return true;
}

void HeadlessBackend::ChangeSystemColors(std::optional<TColorScheme> colors) {
  colors_ = colors;
  Event e;
  e.type = EventType::ColorsChanged;
  Post(e);
}

const TBitmap& HeadlessBackend::Compose() {
  screen_.SetSize(options_.width, options_.height);
  TCanvas& canvas = screen_.Canvas();
  canvas.ResetClip();
  canvas.FillRect({0, 0, options_.width, options_.height}, clBackground);
  for (const auto& wp : windows_) {
    const Window& w = *wp;
    if (!w.shown || w.minimized) continue;
    canvas.ResetClip();
    if (w.params.frame != FrameKind::Borderless && w.params.frame != FrameKind::Popup)
      kFrame.Paint(canvas, OuterRect(w), w.params.caption, w.handle == focused_);
    TPoint origin = ClientOrigin(w.handle);
    canvas.ResetClip();
    canvas.Draw(origin.X, origin.Y, w.client);
  }
  canvas.ResetClip();
  return screen_;
}

}  // namespace gui
