#pragma once
// The desktop Vindara draws itself where no window system is there to ask (the headless screen,
// the browser's page): the windows in z-order, their frames, activation and modality, where a
// press, a move, a release and a key go, a title bar dragged, the close box, maximised windows
// following the screen, and one screen bitmap composed from what changed. Its driver feeds it
// input and puts the screen somewhere; nothing here knows a page, a script or a clock.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "gui/base/density.h"
#include "gui/graphics/bitmap.h"
#include "gui/graphics/classiclook.h"
#include "gui/platform/backend.h"

namespace gui::desktop {

// What the desktop tells the one that drives it, all of it through here, as it happens.
class Driver {
 public:
  virtual ~Driver() = default;
  // An event for the program: input routed to its window, a close box pressed.
  virtual void Deliver(const Event& event) = 0;
  // The desktop moved a window on its own, which the program does not hear of: a title bar
  // dragged (once the drag ends), a window brought back into view.
  virtual void Moved(NativeHandle window) { (void)window; }
  // A window's pixels were taken (`rect`: client coordinates within its pixels, maybe empty).
  virtual void Presented(NativeHandle window, const TRect& rect) { (void)window, (void)rect; }
};

class Desktop {
 public:
  Desktop(TSize screen, Density density, Driver& driver);
  ~Desktop();

  TSize Screen() const { return screen_; }
  Density ScreenDensity() const { return density_; }
  // A new screen size (a browser window resized, full screen entered or left): maximised windows
  // cover the new screen, a window no longer wholly on it is brought back into view (a notice to
  // the middle, where the program puts one); the whole screen is to be composed again.
  void Resize(TSize screen);
  // Frames laid out at another density from now on (the program lays its forms out again).
  void SetDensity(Density density);
  FrameInsets Insets(FrameKind kind) const;

  NativeHandle Create(const WindowParams& params);
  void Destroy(NativeHandle window);
  void SetCaption(NativeHandle window, const std::string& utf8);
  // A window laid out again: its frame's corner and client size (a maximised one keeps covering
  // the screen). A window that would not lie wholly on the screen there is put where it does
  // (at the screen's corner where it is larger), as at Create.
  void Place(NativeHandle window, TPoint outerPos, TSize client);
  void Show(NativeHandle window);
  void Hide(NativeHandle window);
  void Activate(NativeHandle window);
  void SetEnabled(NativeHandle window, bool enabled);
  void SetMinimized(NativeHandle window, bool minimized);
  void SetCursor(NativeHandle window, CursorKind cursor);
  // Takes a shown window's pixels (a minimised one's all the same) and tells the driver.
  void Present(NativeHandle window, const TBitmap& backing, const TRect& rect);

  // Input at a screen position, routed as a window manager routes it, the program's part
  // delivered to the driver.
  void PointerDown(TPoint screen, int button, int clicks);
  void PointerMove(TPoint screen);
  void PointerUp(TPoint screen, int button);
  // The press under way ends without a click (the browser took the gesture): the window it went
  // to hears its button go up off the screen; a window dragged stays where it was dragged to.
  void PointerCancel();
  // A finger or pen held still at `screen`: the left press under way is cancelled, as a press is
  // when a menu opens, and the right button clicks there. False (nothing done) while the press
  // drags a window: a finger held on a title bar is there to move it.
  bool LongPress(TPoint screen);
  // A key goes to the active window; false when there is none.
  bool KeyTarget(Event& event) const;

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
  // How often a window has moved or been resized on the screen (placed, dragged, following the
  // screen): what shows the windows' places elsewhere (the page's accessibility copy) compares it.
  uint64_t Moves() const { return moves_; }

  // Brings the screen bitmap up to date where something changed and returns that rectangle
  // (empty when nothing did).
  TRect Compose();
  const TBitmap& ScreenBitmap() const { return screenBitmap_; }

 private:
  struct Window;
  Window* Find(NativeHandle h) const;
  // In front of every other window.
  void Raise(NativeHandle h);
  // What the desktop holds of a window that leaves the screen (the focus, a press, a drag).
  void Forget(NativeHandle h);
  // Moves `w` where it lies wholly on the screen (its corner at the screen's where it is larger);
  // a notice goes to the middle. True when it moved.
  bool BringIntoView(Window& w);
  // Where a title bar dragged to `corner` may go: enough of it stays on the screen on every side
  // to be taken again.
  TPoint Reachable(const Window& w, TPoint corner) const;
  void EndDrag();
  TRect Outer(const Window& w) const;
  TPoint Origin(const Window& w) const;
  bool Framed(const Window& w) const;
  // The topmost window under `screen` that input goes to (a showing menu takes every press).
  Window* Target(TPoint screen) const;
  void Damage(const TRect& r);
  void DamageWindow(const Window& w) { Damage(Outer(w)); }
  Event ClientEvent(EventType type, const Window& w, TPoint screen) const;

  Driver& driver_;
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
  std::optional<TPoint> pointer_;  // none before the pointer was first seen
  uint64_t moves_ = 0;
  TRect damage_;
  TBitmap screenBitmap_;
};

}  // namespace gui::desktop
