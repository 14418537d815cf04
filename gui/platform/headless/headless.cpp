/*
 * Plays script commands as desktop input and runs a simulated clock for the program's event loop.
 * What a command causes lands in the event queue, which WaitEvent empties before it looks at
 * deadlines, a wait under way or the next command, so the clock stands still while events are
 * pending.
 */
#include "gui/platform/headless/headless.h"

#include <algorithm>
#include <string>

#include "gui/base/ansistring.h"
#include "gui/base/trace.h"

namespace gui {

HeadlessBackend::HeadlessBackend(HeadlessOptions options)
    : DesktopBackend({options.width, options.height}, Density(options.dpi)), options_(options) {}

void HeadlessBackend::SetAppIcon(const uint32_t* argb, int width, int height) {
  // Copies the pixels, so the caller's buffer need not outlive the call.
  icon_.assign(argb, argb + size_t(width) * size_t(height));
}

void HeadlessBackend::SetClipboardText(ClipboardKind kind, const std::string& utf8) {
  if (kind == ClipboardKind::Selection) {
    selection_ = utf8;
    return;
  }
  clipboard_ = utf8;
  if (TraceEnabled()) TraceEvent("clipboard " + TraceQuote(Utf8ToAnsi(utf8)));
}

void HeadlessBackend::BeginWait(int64_t ms) { waitUntil_ = now_ + std::max<int64_t>(ms, 0); }

bool HeadlessBackend::WaitEvent(Event& event, int64_t deadline) {
  if (OnWait) OnWait();
  for (;;) {
    if (TakeEvent(event)) return true;
    // A negative deadline means none. One already reached returns before the script is asked, so
    // due timers run ahead of the next command.
    if (deadline >= 0 && deadline <= now_) return false;
    if (waitUntil_ >= 0) {
      // With now_ at 100, BeginWait(50) sets waitUntil_ to 150: a deadline of 120 returns at 120
      // with the wait still pending, and a later one of 200 lets the clock reach 150 and the
      // script go on.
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
    // After a command the loop starts over, since it may have queued events or begun a wait; a
    // future deadline alone doesn't move the clock.
    if (!OnIdle || !OnIdle()) {
      ended_ = true;
      Tell(EventType::EndSession);
    }
  }
}

void HeadlessBackend::Press(TPoint screen, int button, int clicks) {
  desktop_.PointerDown(screen, button, clicks);
  desktop_.PointerUp(screen, button);
}

void HeadlessBackend::Click(TPoint screen, int button) { Press(screen, button, 1); }

void HeadlessBackend::DoubleClick(TPoint screen) {
  Press(screen, 1, 1);
  Press(screen, 1, 2);
}

void HeadlessBackend::MoveTo(TPoint screen) { desktop_.PointerMove(screen); }

void HeadlessBackend::Drag(TPoint from, TPoint to) {
  desktop_.PointerDown(from, 1, 1);
  desktop_.PointerMove(to);
  desktop_.PointerUp(to, 1);
}

void HeadlessBackend::Hold(TPoint screen) {
  desktop_.PointerDown(screen, 1, 1);
  // Once it was a long press, the finger's lifting belongs to nothing.
  if (!desktop_.LongPress(screen)) desktop_.PointerUp(screen, 1);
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

void HeadlessBackend::ChangeDensity(int dpi) {
  Refit(Density(dpi));
  // Told even when the fitted density stays the same, unlike in ChangeScreen.
  Tell(EventType::DensityChanged);
}

void HeadlessBackend::ChangeScreen(TSize size) {
  // Comes before Refit, which reads the new size from the desktop.
  desktop_.Resize(size);
  Tell(EventType::ScreenResize);
  if (Refit(SystemDensity())) Tell(EventType::DensityChanged);
}

bool HeadlessBackend::SystemColors(TColorScheme& scheme) {
  if (!colors_) return false;
  scheme = *colors_;
  return true;
}

void HeadlessBackend::ChangeSystemColors(std::optional<TColorScheme> colors) {
  colors_ = colors;
  Tell(EventType::ColorsChanged);
}

const TBitmap& HeadlessBackend::Compose() {
  desktop_.Compose();
  return desktop_.ScreenBitmap();
}

}  // namespace gui
