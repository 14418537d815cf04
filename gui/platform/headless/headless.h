#pragma once
// A virtual screen and clock for tests and the scenario runner: a driver of the desktop Vindara
// draws itself (gui/platform/desktop), the one the page's users get, fed by the script. Time
// moves only when the driver says so, and the driver's commands are taken from inside WaitEvent,
// so a nested modal loop is driven exactly like the outer one.
#include <functional>
#include <optional>
#include <vector>

#include "gui/platform/desktop/desktopbackend.h"

namespace gui {

struct HeadlessOptions {
  int width = 1024, height = 768, depth = 24, dpi = 96;
};

class HeadlessBackend : public DesktopBackend {
 public:
  explicit HeadlessBackend(HeadlessOptions options = {});

  int ScreenDepth() const override { return options_.depth; }
  int64_t Now() override { return now_; }
  void SetAppTitle(const std::string& utf8) override { appTitle_ = utf8; }
  void SetAppIcon(const uint32_t* argb, int width, int height) override;
  // A copy is traced as `clipboard "TEXT"`; the selection is kept silently.
  void SetClipboardText(ClipboardKind kind, const std::string& utf8) override;
  int PresentBands(const TBitmap&, const TRect& rect) override { return Bands ? Bands(rect) : 1; }
  bool WaitEvent(Event& event, int64_t deadline) override;
  bool SystemColors(TColorScheme& scheme) override;
  void OfferAccessibility(access::TreeSource* source) override { accessSource_ = source; }

  // The driver: called when the program waits with nothing to deliver and no wait under way. It
  // runs one command and returns false when the script has ended (the program is then asked to
  // end as at log-off).
  std::function<bool()> OnIdle;
  // Called at the start of every wait, where a real backend may sleep: a web build of the runner
  // suspends the program there as the page does, to show that it can at every wait it meets.
  void (*OnWait)() = nullptr;
  // Told of every present, for tests that look at what reaches the screen.
  std::function<void(NativeHandle, const TRect&)> OnPresent;
  // For tests of painting in bands, as a backend whose presents are copied meanwhile asks for.
  std::function<int(const TRect&)> Bands;
  // Moves the clock on by `ms` while the program keeps running (timers fire on the way).
  void BeginWait(int64_t ms);
  // A click at a screen position (button 1 = left, 3 = right), routed as a window manager would
  // (close box included); while a popup shows, it goes to the popup wherever it is, as under a grab.
  void Click(TPoint screen, int button = 1);
  // Two left clicks in quick succession: the second press comes with clicks = 2.
  void DoubleClick(TPoint screen);
  // The pointer moved to a screen position (over nothing of ours: no event).
  void MoveTo(TPoint screen);
  // The left button held down at `from`, the pointer moved to `to`, the button let go there: on a
  // title bar the window moves with it.
  void Drag(TPoint from, TPoint to);
  // A finger put down at a screen position and held still there until it is a long press, then
  // lifted, as on the page's touch screens.
  void Hold(TPoint screen);
  void PressKey(KeyCode key, bool shift = false, bool ctrl = false, char32_t ch = 0);
  // The system's density changes (as Xft.dpi, a monitor's scale or a browser's zoom change); the
  // program hears of it as it would there, at the density that fits the screen.
  void ChangeDensity(int dpi);
  // The screen takes another size (as a browser's viewport does); the program hears of it as it
  // would there, and of the density that fits it where the one it has does not.
  void ChangeScreen(TSize size);
  // The user's own system colours from now on, as a Windows desktop has them (none: the standard
  // scheme); the program hears of the change as it would there.
  void ChangeSystemColors(std::optional<TColorScheme> colors);

  const std::string& AppTitle() const { return appTitle_; }
  const std::vector<uint32_t>& AppIcon() const { return icon_; }
  const std::string& ClipboardText(ClipboardKind kind) const {
    return kind == ClipboardKind::Copy ? clipboard_ : selection_;
  }
  // The whole screen as the user would see it now.
  const TBitmap& Compose();
  // The accessibility tree the application offered (nullptr: none), for the runner's `access`.
  access::TreeSource* AccessSource() const { return accessSource_; }

 private:
  void Presented(NativeHandle window, const TRect& rect) override {
    if (OnPresent) OnPresent(window, rect);
  }
  void Press(TPoint screen, int button, int clicks);

  HeadlessOptions options_;
  int64_t now_ = 0;
  int64_t waitUntil_ = -1;
  bool ended_ = false;
  std::string appTitle_;
  std::vector<uint32_t> icon_;
  std::string clipboard_, selection_;
  std::optional<TColorScheme> colors_;
  access::TreeSource* accessSource_ = nullptr;
};

}  // namespace gui
