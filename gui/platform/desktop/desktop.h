#pragma once
// The desktop Vindara draws itself where no window system is there to ask (the headless screen,
// the browser's page): the windows in z-order, their frames, activation and modality, where a
// press, a move, a release and a key go, a title bar dragged, the close box, maximised windows
// following the screen, and one screen bitmap composed from what changed. Its driver feeds it
// input and puts the screen somewhere; nothing here knows a page, a script or a clock.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "gui/base/density.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/classiclook.h"
#include "gui/platform/backend.h"

namespace gui::desktop {

class Desktop {
 public:
  Desktop(TSize screen, Density density);
  ~Desktop();

  TSize Screen() const { return screen_; }
  Density ScreenDensity() const { return density_; }
  // A new screen size (a browser window resized, full screen entered or left): maximised windows
  // cover the new screen; the whole screen is to be composed again.
  void Resize(TSize screen);
  // Frames laid out at another density from now on (the program lays its forms out again).
  void SetDensity(Density density);
  FrameInsets Insets(FrameKind kind) const;

  NativeHandle Create(const WindowParams& params);
  void Destroy(NativeHandle window);
  void SetCaption(NativeHandle window, const std::string& utf8);
  // A window laid out again: its frame's corner and client size (a maximised one keeps covering
  // the screen).
  void Place(NativeHandle window, TPoint outerPos, TSize client);
  void Show(NativeHandle window);
  void Hide(NativeHandle window);
  void Activate(NativeHandle window);
  void SetEnabled(NativeHandle window, bool enabled);
  void SetMinimized(NativeHandle window, bool minimized);
  void SetCursor(NativeHandle window, CursorKind cursor);
  // False when the window is not shown (a minimised one takes its pixels all the same).
  bool Present(NativeHandle window, const TBitmap& backing, const TRect& rect);

  // Input at a screen position, routed as a window manager routes it; events for the program are
  // appended to `out`.
  void PointerDown(TPoint screen, int button, int clicks, std::deque<Event>& out);
  void PointerMove(TPoint screen, std::deque<Event>& out);
  void PointerUp(TPoint screen, int button, std::deque<Event>& out);
  // A key goes to the active window; false when there is none.
  bool KeyTarget(Event& event) const;
  // Told when a window has moved on the screen (a title bar dragged), once the drag ends.
  std::function<void(NativeHandle)> OnMoved;

  TPoint ClientOrigin(NativeHandle window) const;
  TRect OuterRect(NativeHandle window) const;
  // Where a drag moves the window (empty for a window without a title bar).
  TRect TitleBar(NativeHandle window) const;
  bool IsShown(NativeHandle window) const;
  bool IsMaximized(NativeHandle window) const;
  CursorKind CursorOf(NativeHandle window) const;
  const std::string& NameOf(NativeHandle window) const;
  NativeHandle Active() const { return active_; }
  // The pointer's shape where it is now (the window under it decides).
  CursorKind PointerCursor() const;

  // Brings the screen bitmap up to date where something changed and returns that rectangle
  // (empty when nothing did).
  TRect Compose();
  const TBitmap& ScreenBitmap() const { return screenBitmap_; }
  // The client pixels presented since the last call, per window, in screen coordinates.
  std::vector<std::pair<NativeHandle, TRect>> TakePresented();

 private:
  struct Window;
  Window* Find(NativeHandle h) const;
  TRect Outer(const Window& w) const;
  TPoint Origin(const Window& w) const;
  bool Framed(const Window& w) const;
  // The topmost window under `screen` that input goes to (a showing menu takes every press).
  Window* Target(TPoint screen) const;
  void Damage(const TRect& r);
  void DamageWindow(const Window& w) { Damage(Outer(w)); }
  Event ClientEvent(EventType type, const Window& w, TPoint screen) const;

  TSize screen_;
  Density density_;
  classic::WindowFrame frame_;
  std::vector<std::unique_ptr<Window>> windows_;  // back to front
  NativeHandle nextHandle_ = 1;
  NativeHandle active_ = 0;
  NativeHandle grab_ = 0;       // the window a button went down in: moves and the release go there
  NativeHandle dragging_ = 0;   // a window moved by its title bar
  TPoint dragOffset_, dragFrom_;
  bool pressHeld_ = false;      // a button is down, wherever it went down
  TPoint pointer_{-1, -1};
  TRect damage_;
  TBitmap screenBitmap_;
  std::map<NativeHandle, TRect> presented_;
};

}  // namespace gui::desktop
