#pragma once
// The X11 backend's private declarations. Only files in gui/platform/x11/ include this: it pulls in
// Xlib, whose macros (None, Bool, Status, Window, ...) would collide with names elsewhere in gui/.
// A NativeHandle of this backend is the X window id, so tests can inspect windows from their own
// connection.
#include <signal.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/graphics/bitmap.h"
#include "gui/platform/atspi/bridge.h"
#include "gui/platform/backend.h"

namespace gui::x11 {
// Our names that X11's macros (Expose, None) swallow once its headers are in.
constexpr EventType kExposeEvent = EventType::Expose;
constexpr CursorKind kBlankCursor = CursorKind::None;
}  // namespace gui::x11

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace gui::x11 {

enum AtomId {
  A_WM_PROTOCOLS,
  A_WM_DELETE_WINDOW,
  A_WM_TAKE_FOCUS,
  A_WM_STATE,
  A_WM_CLIENT_LEADER,
  A_UTF8_STRING,
  A_NET_SUPPORTING_WM_CHECK,
  A_NET_SUPPORTED,
  A_NET_WM_NAME,
  A_NET_WM_ICON_NAME,
  A_NET_WM_ICON,
  A_NET_WM_PID,
  A_NET_WM_WINDOW_TYPE,
  A_NET_WM_WINDOW_TYPE_DIALOG,
  A_NET_WM_WINDOW_TYPE_NORMAL,
  A_NET_WM_STATE,
  A_NET_WM_STATE_FULLSCREEN,
  A_NET_WM_STATE_MODAL,
  A_NET_WM_STATE_SKIP_TASKBAR,
  A_NET_WM_STATE_SKIP_PAGER,
  A_NET_WM_USER_TIME,
  A_NET_ACTIVE_WINDOW,
  A_NET_CLIENT_LIST,
  A_NET_FRAME_EXTENTS,
  A_NET_REQUEST_FRAME_EXTENTS,
  A_MOTIF_WM_HINTS,
  A_VINDARA_TIME,
  A_NET_WM_WINDOW_TYPE_POPUP_MENU,
  A_CLIPBOARD,
  A_TARGETS,
  A_TIMESTAMP,
  A_MANAGER,
  A_NET_WM_CM_S,  // _NET_WM_CM_S<screen>: owned by a compositing manager
  A_XSETTINGS_S,  // _XSETTINGS_S<screen>: owned by the desktop's settings manager
  A_XSETTINGS_SETTINGS,
  A_NET_WORKAREA,
  A_NET_CURRENT_DESKTOP,
  A_COUNT
};

struct NativeWindow {
  Window id = 0;
  FrameKind frame = FrameKind::Dialog;
  TSize client;
  TPoint outerPos;           // where the frame's outer corner was asked to be
  bool maximized = false;
  bool enabled = true;
  bool mapped = false;       // between MapNotify and UnmapNotify
  bool hiddenByUs = true;    // never shown, or withdrawn by HideWindow: its unmapping is no minimise
  bool everShown = false;
  uint64_t shownAt = 0;      // order of ShowWindow calls: the latest shown form carries the entry
  bool inTaskbar = false;    // what its _NET_WM_STATE says about SKIP_TASKBAR, as we last set it
  bool iconic = false;       // minimised, by the window manager or by SetMinimized
  int requestedState = 0;    // NormalState/IconicState asked for by SetMinimized, not yet seen
  unsigned long requestSerial = 0;  // events older than the request cannot confirm it
  bool focusOnMap = false;   // ShowWindow under a window manager: ask for activation once mapped
  unsigned long blankCursor = 0;
  TRect exposed;             // union of a run of Expose events, reported when the run ends
};

class X11Backend;

// WM_NAME and STRING are Latin-1 by ICCCM: what Latin-1 lacks becomes '?'.
std::string Utf8ToLatin1(const std::string& utf8);

// Text we offer for pasting, in one of the selections (CLIPBOARD or PRIMARY).
struct SelectionOffer {
  std::string utf8;
  Time since = 0;      // when we became its owner: older requests are refused
  bool owned = false;  // until another client takes the selection
};

// A window's backing bitmap in a shared memory segment: the server reads the pixels where gui/
// drew them, so a present is one XShmPutImage and copies nothing. Owned by the TBitmap.
class ShmPixels final : public TPixelMemory {
 public:
  explicit ShmPixels(Window window) : window(window) {}
  ~ShmPixels() override;
  uint8_t* Data() override { return reinterpret_cast<uint8_t*>(info.shmaddr); }

  X11Backend* owner = nullptr;  // set while the server holds the segment
  Window window;
  bool spare = false;        // no bitmap's: kept for the next window of its size
  XShmSegmentInfo info{};
  XImage* image = nullptr;   // the whole bitmap, its data the segment
  bool putPending = false;   // the server may still be reading from the segment
  unsigned long putSerial = 0;
};

class X11Backend final : public Backend {
 public:
  explicit X11Backend(Display* display);
  ~X11Backend() override;

  TSize ScreenSize() const override;
  int ScreenDepth() const override;
  Density ScreenDensity() const override { return density_.Chosen(); }
  int64_t Now() override;
  FrameInsets Insets(FrameKind kind) const override;

  void SetAppTitle(const std::string& utf8) override;
  void SetAppIcon(const uint32_t* argb, int width, int height) override;

  NativeHandle CreateWindow(const WindowParams& params) override;
  void DestroyWindow(NativeHandle window) override;
  void SetCaption(NativeHandle window, const std::string& utf8) override;
  void ShowWindow(NativeHandle window) override;
  void HideWindow(NativeHandle window) override;
  void ActivateWindow(NativeHandle window) override;
  void PlaceWindow(NativeHandle window, TPoint outerPos, TSize client) override;
  void SetWindowEnabled(NativeHandle window, bool enabled) override;
  void SetMinimized(NativeHandle window, bool minimized) override;
  void SetCursor(NativeHandle window, CursorKind cursor) override;
  TPoint ClientToScreen(NativeHandle window, TPoint client) override;
  void SetClipboardText(ClipboardKind kind, const std::string& utf8) override;
  void PrepareBacking(NativeHandle window, TBitmap& backing, TSize size) override;
  void Present(NativeHandle window, const TBitmap& backing, const TRect& rect) override;
  int PresentBands(const TBitmap& backing, const TRect& rect) override;

  bool WaitEvent(Event& event, int64_t deadline) override;
  void OfferAccessibility(access::TreeSource* source) override { access_.SetSource(source); }
  void SetLayoutNeeds(const std::vector<LayoutNeed>& needs) override { density_.SetNeeds(needs); }

  // Called by Xlib when the connection breaks; from then on every X call is skipped.
  void ConnectionLost() { dead_ = true; }
  // Returns once the server has read every backing bitmap presented from shared memory.
  void AwaitPresents();
  // A bitmap letting go of its ShmPixels: the segment is kept as the spare until the loop goes
  // idle; the spare itself going away lets the server go of it.
  void PixelsGone(ShmPixels& pixels);

 private:
  // x11backend.cpp: windows and their properties
  NativeWindow* Find(NativeHandle handle);
  Window DetectWindowManager();
  void WatchWindowManager();
  void CatchUpWithWindowManager();
  bool Composited();
  std::string WindowManagerName();
  bool WmSupports(Atom atom);
  // The server's time now: window managers refuse focus requests with a stale or no time.
  Time ServerTime();
  void SetUserTime(Window w, Time time);
  void DecideTaskbarEntry();
  void UpdateTaskbarEntry();
  void SyncLeader();
  bool ProgramActive();
  void SetInTaskbar(NativeWindow& w, bool inTaskbar);
  void WriteNetState(NativeWindow& w);
  void ChangeNetState(NativeWindow& w, bool add, Atom first, Atom second);
  void TranslateLeader(XEvent& xe);
  void TranslateRoot(XEvent& xe);
  void LeaderLetGo();
  void SetCommonProperties(Window w);
  void SetTitleProperties(Window w, const std::string& utf8);
  void SetIconProperty(Window w);
  void SetAtomList(Window w, Atom property, const std::vector<Atom>& atoms);
  bool ReadCardinals(Window w, Atom property, std::vector<long>& values, long maxLength = 64);
  void RequestActivation(NativeWindow& w);
  void SendPendingActivation();
  // The handlers of one pass are done: what they asked of the window manager goes out in order.
  void EndPass();
  // The closed boxes leave the screen once the window they wait for has the focus (or is gone,
  // or the wait is over); ReleaseBoxes withdraws them now.
  void ReleaseBoxesWhenDue();
  void ReleaseBoxes();
  void SetSizeHints(const NativeWindow& w, int x, int y, unsigned width, unsigned height);

  // x11density.cpp: the desktop's density, XSETTINGS' Xft/DPI before the resources' Xft.dpi, and
  // the work area the windows are to fit
  void WatchDensity();
  void WatchSettingsManager();
  void ReadSettings();
  void ReadResources();
  Density SystemDensity() const;
  TRect WorkArea();
  // Chooses again; DensityChanged goes to the program when the choice is another.
  void ChooseDensity();
  // Takes the events that tell of a change of any of them; false for the others.
  bool TranslateDensity(const XEvent& xe);

  // x11backend.cpp: popup menus, override-redirect with the pointer and keyboard grabbed
  Window CreatePopup(const WindowParams& params, NativeWindow& nw);
  void ShowPopup(NativeWindow& w);
  void HidePopup(NativeWindow& w);

  // x11selection.cpp: CLIPBOARD and PRIMARY, owned by the group leader
  Atom SelectionAtom(ClipboardKind kind) const;
  SelectionOffer* OfferFor(Atom selection);
  void AnswerSelectionRequest(const XSelectionRequestEvent& request);
  bool WriteTarget(const XSelectionRequestEvent& request, Atom property, const SelectionOffer& offer);
  void SelectionLost(const XSelectionClearEvent& clear);

  // x11events.cpp: signals, waiting, event translation
  void InstallSignalPipe();
  void RemoveSignalPipe();
  bool TakeSignal();
  void Translate(XEvent& xe);
  void TranslateKey(XKeyEvent& xe);
  int CountClicks(const XButtonEvent& press);
  void TranslateFocus(XFocusChangeEvent& xe);
  void NoteUserTime(NativeWindow& w, Time time);
  void ObserveIconic(NativeWindow& w, bool iconic, unsigned long serial);
  void PropertyChanged(NativeWindow& w, const XPropertyEvent& xe);
  void MeasureInsets(NativeWindow& w);

  // x11present.cpp: pixel formats, palette, shared memory
  void InitPixelFormat();
  void ReleasePixelFormat();
  bool AttachSegment(XShmSegmentInfo& info, size_t bytes);
  void DetachSegment(XShmSegmentInfo& info);
  bool EnsureShm(size_t bytes);
  void ReleaseShm();
  void ConvertRow(const uint32_t* src, int count, uint8_t* dst) const;
  void FillImage(XImage* image, const TBitmap& backing, const TRect& r) const;

  // x11backing.cpp: backing bitmaps in shared memory
  std::unique_ptr<ShmPixels> CreateShmPixels(Window window, TSize size);
  ShmPixels* OwnPixels(const TBitmap& backing, Window window) const;
  void AwaitPut(ShmPixels& pixels);
  void ShmCompleted(const XShmCompletionEvent& event);
  void ForgetPixels(ShmPixels& pixels);
  void DropSpare();
  void ReleaseAllPixels();

  Display* dpy_;
  int screen_;
  Window root_;
  Visual* visual_;
  int depth_;
  Colormap colormap_ = 0;   // ours on depth 8, the default otherwise
  bool ownColormap_ = false;
  GC gc_ = nullptr;
  bool dead_ = false;
  bool wm_ = false;          // a window manager is running (_NET_SUPPORTING_WM_CHECK)
  Window wmCheck_ = 0;       // its check window, whose destruction says it has gone
  // Whether a compositing manager owns the screen's _NET_WM_CM_S selection: asked once when first
  // needed, asked again when a manager announces it (ICCCM's MANAGER message) or its owner window
  // goes.
  enum class Compositor { Unknown, Absent, Running } compositor_ = Compositor::Unknown;
  Window compositorOwner_ = 0;
  bool endSessionSent_ = false;
  // The last plausible density each source gave (0: none, or it said nothing).
  int settingsPpi_ = 0, resourcesPpi_ = 0;
  Window settingsOwner_ = 0;  // the XSETTINGS manager's window, while there is one
  DensityChoice density_{Density(), {}};
  int xkbEventBase_ = -1;    // keyboard extension events, for layout changes
  std::array<Atom, A_COUNT> atoms_{};
  Window leader_ = 0;
  // Who carries the application's one task-bar entry: the mapped, iconic group leader where the
  // window manager keeps such a window out of sight, else the latest shown form.
  enum class Entry { Undecided, Leader, Form } entry_ = Entry::Undecided;
  // Where the leader carries the entry, it is mapped while a window of ours is shown and withdrawn
  // while none is. Withdrawing: the manager has not yet let go of it; mapping it again before then
  // would race with the unmanaging.
  enum class LeaderState { Withdrawn, Mapped, Withdrawing } leaderState_ = LeaderState::Withdrawn;
  bool leaderListed_ = false;  // seen in _NET_CLIENT_LIST since it was last mapped
  Window lastActive_ = 0;    // the latest _NET_ACTIVE_WINDOW other than the leader
  std::string wmName_;       // _NET_WM_NAME of the window manager, read at the first show
  // The manager grants no activation request and sets the focus back where it had it when a
  // client moves it (weston's XWayland manager): asking only starts a tug of war.
  bool wmKeepsFocus_ = false;
  bool leaderSeenIconic_ = false;
  uint64_t showCount_ = 0;
  NativeWindow* showing_ = nullptr;  // being shown: not yet the window manager's
  Time lastUserTime_ = 0;    // of the latest key or button press, for _NET_WM_USER_TIME
  std::vector<long> icon_;   // _NET_WM_ICON contents: width, height, ARGB pixels
  std::map<Window, NativeWindow> windows_;
  Window focused_ = 0;       // our window that last reported Activate
  // Activation asked for during the pass now running: only the last one counts. A box closing
  // hands the activation back to the window behind it, and the handler it returns to may show
  // another window right after; asking the manager for both gets the later one refused by
  // managers that keep the focus with a full-screen window.
  Window pendingActivation_ = 0;
  std::vector<Window> closingBoxes_;  // boxes hidden during this pass, withdrawn at its end
  std::vector<Window> doomedBoxes_;   // of those, the ones destroyed too
  // Where the pass that closed them showed a window, the boxes stay until it has the focus, at
  // most until the deadline (Now() scale).
  Window boxesAwait_ = 0;
  int64_t boxesDeadline_ = 0;
  FrameInsets frameInsets_;  // from _NET_FRAME_EXTENTS once the window manager told us
  bool frameInsetsKnown_ = false;
  std::deque<Event> queue_;
  int64_t start_ = 0;        // CLOCK_MONOTONIC ms at creation
  // The last press, which the next one may make a double click.
  struct {
    Window window = 0;
    unsigned button = 0;
    Time time = 0;
    int x = 0, y = 0;
    bool armed = false;      // a second press now makes a double click
  } lastPress_;
  std::array<SelectionOffer, 2> offers_;  // by ClipboardKind: CLIPBOARD, PRIMARY

  // Pixel conversion: direct when the visual is 0x00RRGGBB in 32-bit words, else through a table.
  enum class PixelPath { Direct, Masks, Palette } path_ = PixelPath::Direct;
  int bitsPerPixel_ = 32;
  int shiftR_ = 0, shiftG_ = 0, shiftB_ = 0, bitsR_ = 8, bitsG_ = 8, bitsB_ = 8;
  std::vector<uint8_t> paletteLookup_;  // 15-bit RGB -> pixel, for PseudoColor
  std::vector<uint8_t> convertBuffer_;

  bool shmAvailable_ = false;
  int shmCompletion_ = -1;   // the event type of MIT-SHM's ShmCompletion
  XShmSegmentInfo shm_{};    // for pixels converted to another screen format on their way
  size_t shmSize_ = 0;
  std::vector<ShmPixels*> shmPixels_;  // segments alive: the bitmaps' and the spare
  // A window covered or hidden while another of its size comes up hands its segment over: fresh
  // pages cost a fault each, many times the painting. Never kept while the loop waits.
  std::unique_ptr<ShmPixels> spare_;

  // Assistive technologies: looked for once the first window has been painted.
  atspi::Bridge access_;
  bool presented_ = false;
  std::vector<pollfd> pollFds_;

  int signalPipe_[2] = {-1, -1};
  struct sigaction oldActions_[3];
};

}  // namespace gui::x11
