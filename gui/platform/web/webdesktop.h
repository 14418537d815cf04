#pragma once
// The page as a desktop: the windows in z-order, their frames, where a press goes, a title bar
// dragged, and the screen composed from all of it for the canvas. Nothing here knows the page,
// so what a user does to the windows can be checked under Node.
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "gui/graphics/bitmap.h"
#include "gui/graphics/classiclook.h"
#include "gui/platform/backend.h"
#include "gui/platform/web/webinput.h"

namespace gui::web {

class Desktop {
 public:
  explicit Desktop(Viewport viewport);
  ~Desktop();

  const Viewport& View() const { return viewport_; }
  TSize Screen() const { return screen_; }
  // A new viewport size (the window resized, full screen entered or left): maximised windows
  // cover the new screen; the whole screen is to be composed again. The density stays the one
  // the forms were laid out for.
  void Resize(int cssWidth, int cssHeight);
  FrameInsets Insets(FrameKind kind) const;

  NativeHandle Create(const WindowParams& params);
  void Destroy(NativeHandle window);
  void SetCaption(NativeHandle window, const std::string& utf8);
  void Show(NativeHandle window);
  void Hide(NativeHandle window);
  void Activate(NativeHandle window);
  void SetEnabled(NativeHandle window, bool enabled);
  void SetMinimized(NativeHandle window, bool minimized);
  void SetCursor(NativeHandle window, CursorKind cursor);
  void Present(NativeHandle window, const TBitmap& backing, const TRect& rect);

  // Input at a screen position, routed as a window manager routes it; events for the program are
  // appended to `out`.
  void PointerDown(TPoint screen, int button, int clicks, std::deque<Event>& out);
  void PointerMove(TPoint screen, std::deque<Event>& out);
  void PointerUp(TPoint screen, int button, std::deque<Event>& out);
  // A key goes to the active window; false when there is none.
  bool KeyTarget(Event& event) const;

  TPoint ClientOrigin(NativeHandle window) const;
  TRect OuterRect(NativeHandle window) const;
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

  Viewport viewport_;
  TSize screen_;
  classic::WindowFrame frame_;
  std::vector<std::unique_ptr<Window>> windows_;  // back to front
  NativeHandle nextHandle_ = 1;
  NativeHandle active_ = 0;
  NativeHandle grab_ = 0;       // the window a button went down in: moves and the release go there
  NativeHandle dragging_ = 0;   // a window moved by its title bar
  TPoint dragOffset_;
  TPoint pointer_{-1, -1};
  TRect damage_;
  TBitmap screenBitmap_;
  std::map<NativeHandle, TRect> presented_;
};

}  // namespace gui::web
