#pragma once
// The window-system interface: the one place that knows a backend exists. gui/ draws every pixel
// into a window's backing bitmap; a backend only puts those pixels on a screen and reports input.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/color.h"
#include "gui/base/densityfit.h"
#include "gui/base/types.h"
#include "gui/graphics/bitmap.h"

namespace gui {

namespace access {
class TreeSource;
}

using NativeHandle = uintptr_t;  // 0: no window

enum class FrameKind {
  Dialog,      // fixed-size title bar with caption and close box; no icon, no min/max boxes
  Borderless,  // no frame at all (maximised forms)
  Notice,      // like Dialog, modal and transient for the active window, no task-bar entry
  Popup,       // a menu: no frame, above every other window, never active. While it shows, a press
               // anywhere comes to it, in its client coordinates; keys may come to it or to the
               // active window (gui/ hands them to the menu either way)
};

enum class CursorKind { Default, None };

struct WindowParams {
  FrameKind frame = FrameKind::Dialog;
  std::string caption;  // UTF-8
  TPoint outerPos;      // the frame's outer top-left corner on the screen
  TSize client;         // client area size
  bool maximized = false;        // cover the whole screen (client = screen size)
  NativeHandle transientFor = 0; // notice boxes: the window they belong to
  std::string name;              // the form's Name, for a backend's own trace lines
};

// The outer frame around a client area, as the backend draws it (or expects the window manager to).
struct FrameInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
};

enum class KeyCode {
  None, Return, Space, Escape, Tab, Up, Down, Left, Right, Backspace, Delete, Home, End, Insert,
  F10, Menu,  // Menu: the context-menu key beside the right Ctrl
  Char
};

// Where text offered for pasting goes: Copy is the clipboard (Ctrl+C); Selection is the text
// selected now, which X11 programs paste with the middle button (PRIMARY). Other systems have no
// place for the latter.
enum class ClipboardKind { Copy, Selection };

enum class EventType {
  Expose,        // rect of window needs presenting again
  MouseDown,     // pos in client coordinates, button 1 = left, 3 = right; clicks 2: a double click
  MouseUp,
  MouseMove,
  Key,           // key, shift, ctrl, ch (for KeyCode::Char: the Unicode character)
  Close,         // the system's close request (close box, WM_DELETE_WINDOW, Alt+F4)
  Activate,      // window became the active window
  Deactivate,    // window is no longer active
  Minimize,      // the application was minimised (task-bar entry or a window's iconify)
  Restore,       // the application was restored
  TaskbarClose,  // the task-bar entry's Close command
  EndSession,    // log-off, SIGTERM/SIGHUP/SIGINT, the display went away
  ColorsChanged, // the user's system colours changed (a new scheme, high contrast on or off)
  ScreenResize,  // ScreenSize() changed (a browser's viewport); maximised windows follow it
  DensityChanged, // ScreenDensity() changed (a browser's zoom, Xft.dpi, another monitor): lay out again
  Accessibility, // an assistive technology asked for actions the loop is to run (gui/access)
};

struct Event {
  EventType type = EventType::Expose;
  NativeHandle window = 0;
  TPoint pos;
  int button = 0;
  int clicks = 1;
  KeyCode key = KeyCode::None;
  bool shift = false, ctrl = false;
  char32_t ch = 0;
  TRect rect;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // The screen: size in pixels, bits per pixel, and the density the windows are laid out at (the
  // system's, lowered to fit the windows' needs: DensityChoice).
  virtual TSize ScreenSize() const = 0;
  virtual int ScreenDepth() const = 0;
  virtual Density ScreenDensity() const = 0;
  // Monotonic milliseconds since the backend was created.
  virtual int64_t Now() = 0;
  // Frame drawn around a client area of that kind (zero for Borderless).
  virtual FrameInsets Insets(FrameKind kind) const = 0;

  // The application's single task-bar entry: title, 32x32 icon as ARGB words.
  virtual void SetAppTitle(const std::string& utf8) = 0;
  virtual void SetAppIcon(const uint32_t* argb, int width, int height) = 0;

  virtual NativeHandle CreateWindow(const WindowParams& params) = 0;
  virtual void DestroyWindow(NativeHandle window) = 0;
  virtual void SetCaption(NativeHandle window, const std::string& utf8) = 0;
  // Map and raise; Activate follows as an event when the window gets the input focus.
  virtual void ShowWindow(NativeHandle window) = 0;
  virtual void HideWindow(NativeHandle window) = 0;
  // Raise and give the input focus.
  virtual void ActivateWindow(NativeHandle window) = 0;
  // A new place and client size for a window laid out again at another density (after
  // DensityChanged).
  virtual void PlaceWindow(NativeHandle window, TPoint outerPos, TSize client) {
    (void)window;
    (void)outerPos;
    (void)client;
  }
  // A disabled window takes no input (modality); it is still presented.
  virtual void SetWindowEnabled(NativeHandle window, bool enabled) = 0;
  // Iconify or restore, for the application-wide minimise.
  virtual void SetMinimized(NativeHandle window, bool minimized) = 0;
  virtual void SetCursor(NativeHandle window, CursorKind cursor) = 0;
  // A point of a window's client area on the screen, where the window system has put it.
  virtual TPoint ClientToScreen(NativeHandle window, TPoint client) = 0;
  // Offers `utf8` for pasting into other programs, its lines ending in "\n"; it stays there until
  // offered again or taken by someone else. The program copies the text: no pointer is kept.
  virtual void SetClipboardText(ClipboardKind kind, const std::string& utf8) = 0;
  // Makes `backing` the window's pf32bit backing bitmap of `size` and returns once it is safe to
  // draw into. A backend may place the pixels where the window system reads them itself (a shared
  // memory segment), so that Present copies nothing; it then also waits here until a present the
  // window system may still be reading from is done. Pixels kept when the size stays, otherwise
  // undefined. TBitmap::Release frees them, wherever they are.
  virtual void PrepareBacking(NativeHandle window, TBitmap& backing, TSize size) {
    (void)window;
    if (backing.Width() != size.cx || backing.Height() != size.cy) backing.SetSize(size.cx, size.cy);
  }
  // Put `rect` (client coordinates) of `backing` (pf32bit, client-sized) on the screen. It may
  // return before the window system has read the pixels: draw into them again only after
  // PrepareBacking.
  virtual void Present(NativeHandle window, const TBitmap& backing, const TRect& rect) = 0;
  // In how many horizontal bands a repaint of `rect` is best painted and presented, one after the
  // other. Where the window system copies a present while the program goes on (a local X server
  // reading a shared segment), the next band is painted while the last one is copied; where a
  // present is copied before it returns, bands only add calls: 1.
  virtual int PresentBands(const TBitmap& backing, const TRect& rect) {
    (void)backing;
    (void)rect;
    return 1;
  }

  // Waits for the next event or until `deadline` (Now() scale; -1: no deadline). Returns false
  // when the deadline came first. Must not wake up otherwise.
  virtual bool WaitEvent(Event& event, int64_t deadline) = 0;

  // The user's system colours where the window system has them (Windows); false where the
  // standard scheme stands. Asked at start and after each ColorsChanged.
  virtual bool SystemColors(TColorScheme& scheme) {
    (void)scheme;
    return false;
  }

  // What the windows need of the screen, told once before the first is shown. Every backend keeps
  // them in its DensityChoice, answers ScreenDensity() with the choice when this returns, and
  // chooses again whenever the system's density or the screen changes, posting DensityChanged
  // when the choice is another.
  virtual void SetLayoutNeeds(const std::vector<LayoutNeed>& needs) { (void)needs; }

  // The application offers its accessibility tree at start-up and withdraws it (nullptr) before it
  // goes. A backend whose adapter serves assistive technologies builds the tree through it only
  // once one asks (and drops every node it holds on withdrawal); the others ignore it.
  virtual void OfferAccessibility(access::TreeSource* source) { (void)source; }

  // A message the program's own boxes cannot show (there is no font to draw them with), in the
  // system's own message box where it has one; it returns once the user has read it. X11 has
  // none: there standard error is all, and the caller has written it there.
  virtual void ShowSystemMessage(const std::string& utf8) { (void)utf8; }
};

// Connects to $DISPLAY; throws EStartupError with a readable message when it cannot.
std::unique_ptr<Backend> CreateX11Backend();
// The Windows desktop of the calling thread; throws EStartupError when it cannot take part in it.
std::unique_ptr<Backend> CreateWin32Backend();

}  // namespace gui
