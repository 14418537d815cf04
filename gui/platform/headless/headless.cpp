#include "gui/platform/headless/headless.h"

#include <algorithm>
#include <string>

#include "gui/base/ansistring.h"
#include "gui/base/trace.h"

namespace gui {

HeadlessBackend::HeadlessBackend(HeadlessOptions options)
    : options_(options), desktop_({options.width, options.height}, Density(options.dpi)),
      density_(Density(options.dpi), {0, 0, options.width, options.height}) {
  // Nothing in the program hears of it, as on a desktop whose manager moves the frame alone; the
  // trace says where the window went.
  desktop_.OnMoved = [this](NativeHandle h) {
    if (!TraceEnabled()) return;
    TRect r = desktop_.OuterRect(h);
    TraceEvent("moved " + desktop_.NameOf(h) + " " + std::to_string(r.Left) + "," + std::to_string(r.Top));
  };
}
HeadlessBackend::~HeadlessBackend() = default;

FrameInsets HeadlessBackend::Insets(FrameKind kind) const { return desktop_.Insets(kind); }

void HeadlessBackend::SetAppIcon(const uint32_t* argb, int width, int height) {
  icon_.assign(argb, argb + size_t(width) * size_t(height));
}

NativeHandle HeadlessBackend::CreateWindow(const WindowParams& params) { return desktop_.Create(params); }
void HeadlessBackend::DestroyWindow(NativeHandle h) { desktop_.Destroy(h); }
void HeadlessBackend::SetCaption(NativeHandle h, const std::string& utf8) { desktop_.SetCaption(h, utf8); }
void HeadlessBackend::ShowWindow(NativeHandle h) { desktop_.Show(h); }
void HeadlessBackend::HideWindow(NativeHandle h) { desktop_.Hide(h); }
void HeadlessBackend::ActivateWindow(NativeHandle h) { desktop_.Activate(h); }
void HeadlessBackend::SetWindowEnabled(NativeHandle h, bool enabled) { desktop_.SetEnabled(h, enabled); }
void HeadlessBackend::SetMinimized(NativeHandle h, bool minimized) { desktop_.SetMinimized(h, minimized); }
void HeadlessBackend::SetCursor(NativeHandle h, CursorKind cursor) { desktop_.SetCursor(h, cursor); }

TPoint HeadlessBackend::ClientToScreen(NativeHandle h, TPoint client) {
  TPoint origin = desktop_.ClientOrigin(h);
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
  if (desktop_.Present(h, backing, rect) && OnPresent)
    OnPresent(h, rect.Intersect({0, 0, backing.Width(), backing.Height()}));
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

void HeadlessBackend::Press(TPoint screen, int button, int clicks) {
  desktop_.PointerDown(screen, button, clicks, queue_);
  desktop_.PointerUp(screen, button, queue_);
}

void HeadlessBackend::Click(TPoint screen, int button) { Press(screen, button, 1); }

void HeadlessBackend::DoubleClick(TPoint screen) {
  Press(screen, 1, 1);
  Press(screen, 1, 2);
}

void HeadlessBackend::MoveTo(TPoint screen) { desktop_.PointerMove(screen, queue_); }

void HeadlessBackend::Drag(TPoint from, TPoint to) {
  desktop_.PointerDown(from, 1, 1, queue_);
  desktop_.PointerMove(to, queue_);
  desktop_.PointerUp(to, 1, queue_);
}

void HeadlessBackend::PressKey(KeyCode key, bool shift, bool ctrl, char32_t ch) {
  Event e;
  e.type = EventType::Key;
  if (!desktop_.KeyTarget(e)) return;
  e.key = key;
  e.shift = shift;
  e.ctrl = ctrl;
  e.ch = ch;
  Post(e);
}

void HeadlessBackend::SetLayoutNeeds(const std::vector<LayoutNeed>& needs) {
  density_.SetNeeds(needs);
  desktop_.SetDensity(density_.Chosen());
}

void HeadlessBackend::ChangeDensity(int dpi) {
  density_.Update(Density(dpi), {0, 0, options_.width, options_.height});
  desktop_.SetDensity(density_.Chosen());
  Event e;
  e.type = EventType::DensityChanged;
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
  desktop_.Compose();
  return desktop_.ScreenBitmap();
}

}  // namespace gui
