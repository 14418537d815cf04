#pragma once
// The backends that drive the desktop Vindara draws itself (the headless screen, the page): the
// desktop, the events it routes to the program, every call of the program's about its windows
// handed to it, and the trace of a window it moved. A driver adds only what is its own: where
// input comes from, where the composed screen goes, the clock.
#include <deque>

#include "gui/base/densityfit.h"
#include "gui/platform/backend.h"
#include "gui/platform/desktop/desktop.h"

namespace gui {

class DesktopBackend : public Backend, protected desktop::Driver {
 public:
  TSize ScreenSize() const override { return desktop_.Screen(); }
  Density ScreenDensity() const override { return desktop_.ScreenDensity(); }
  FrameInsets Insets(FrameKind kind) const override { return desktop_.Insets(kind); }
  NativeHandle CreateWindow(const WindowParams& params) override { return desktop_.Create(params); }
  void DestroyWindow(NativeHandle window) override { desktop_.Destroy(window); }
  void SetCaption(NativeHandle window, const std::string& utf8) override { desktop_.SetCaption(window, utf8); }
  void ShowWindow(NativeHandle window) override { desktop_.Show(window); }
  void HideWindow(NativeHandle window) override { desktop_.Hide(window); }
  void ActivateWindow(NativeHandle window) override { desktop_.Activate(window); }
  void PlaceWindow(NativeHandle window, TPoint outerPos, TSize client) override {
    desktop_.Place(window, outerPos, client);
  }
  void SetWindowEnabled(NativeHandle window, bool enabled) override { desktop_.SetEnabled(window, enabled); }
  void SetMinimized(NativeHandle window, bool minimized) override { desktop_.SetMinimized(window, minimized); }
  void SetCursor(NativeHandle window, CursorKind cursor) override { desktop_.SetCursor(window, cursor); }
  void SetLayoutNeeds(const std::vector<LayoutNeed>& needs) override {
    density_.SetNeeds(needs);
    desktop_.SetDensity(density_.Chosen());
  }
  TPoint ClientToScreen(NativeHandle window, TPoint client) override;
  void Present(NativeHandle window, const TBitmap& backing, const TRect& rect) override {
    desktop_.Present(window, backing, rect);
  }

  // What the desktop shows now, for tests and the scenario runner.
  TPoint ClientOrigin(NativeHandle window) const { return desktop_.ClientOrigin(window); }
  bool IsShown(NativeHandle window) const { return desktop_.IsShown(window); }
  CursorKind CursorOf(NativeHandle window) const { return desktop_.CursorOf(window); }
  NativeHandle Focused() const { return desktop_.Active(); }
  // Where a drag moves the window (empty for a window without a title bar).
  TRect TitleBar(NativeHandle window) const { return desktop_.TitleBar(window); }
  // An event of the driver's own for the program, after those the desktop routed before it.
  void Post(const Event& event) { events_.push_back(event); }

 protected:
  // `system`: the density the system gives, the frames' until the program says what its windows
  // need.
  DesktopBackend(TSize screen, Density system)
      : desktop_(screen, system, *this), density_(system, {0, 0, screen.cx, screen.cy}) {}

  // The next event for the program; false when there is none.
  bool TakeEvent(Event& event);
  // The program is told of something of the whole screen's or the application's (its size, its
  // density, work for the loop).
  void Tell(EventType type);
  Density SystemDensity() const { return density_.System(); }
  // The density chosen again for the system's `system` on the screen as it is now (the largest at
  // which the windows fit, up to the system's; the whole screen is theirs, there being no task
  // bar); true when it changed, the frames following it.
  bool Refit(Density system);

  // desktop::Driver. A window the desktop moved is traced `moved NAME X,Y`: nothing in the
  // program hears of it, as on a desktop whose manager moves the frame alone.
  void Deliver(const Event& event) override { Post(event); }
  void Moved(NativeHandle window) override;

  desktop::Desktop desktop_;

 private:
  DensityChoice density_;
  std::deque<Event> events_;
};

}  // namespace gui
