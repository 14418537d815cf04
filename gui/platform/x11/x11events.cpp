// The X11 backend's input side: waiting on the connection and the signal pipe, and turning X
// events into backend events.
#include "gui/platform/x11/x11backend.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>

namespace gui::x11 {
namespace {

constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGINT};

// X11 leaves double clicks to the toolkits; these are the limits the X desktops use by default.
constexpr Time kDoubleClickMs = 400;
constexpr int kDoubleClickDistance = 4;

// Written by the handler of SIGTERM/SIGHUP/SIGINT; the loop sees the byte and ends the session.
std::atomic<int> g_signalWriteFd{-1};

void OnEndSignal(int sig) {
  int saved = errno;
  int fd = g_signalWriteFd.load();
  if (fd >= 0) {
    unsigned char byte = static_cast<unsigned char>(sig);
    ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

// Keysyms below 0x100 are Latin-1, 0x01000000 + n is Unicode n; the euro sign predates both rules.
char32_t KeysymToUnicode(KeySym keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return char32_t(keysym);
  if ((keysym & 0xFF000000) == 0x01000000) return char32_t(keysym & 0x00FFFFFF);
  if (keysym == XK_EuroSign) return U'\u20AC';
  return 0;
}

}  // namespace

void X11Backend::InstallSignalPipe() {
  if (pipe2(signalPipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
    signalPipe_[0] = signalPipe_[1] = -1;
    return;
  }
  g_signalWriteFd = signalPipe_[1];
  struct sigaction action{};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &oldActions_[i]);
  // A write to a server that went away must end in an IO error, not in a killed process.
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void X11Backend::RemoveSignalPipe() {
  if (signalPipe_[0] < 0) return;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &oldActions_[i], nullptr);
  g_signalWriteFd = -1;
  close(signalPipe_[0]);
  close(signalPipe_[1]);
  signalPipe_[0] = signalPipe_[1] = -1;
}

bool X11Backend::TakeSignal() {
  if (signalPipe_[0] < 0) return false;
  bool any = false;
  unsigned char buffer[16];
  while (read(signalPipe_[0], buffer, sizeof buffer) > 0) any = true;
  return any;
}

bool X11Backend::WaitEvent(Event& event, int64_t deadline) {
  EndPass();
  for (;;) {
    if (TakeSignal()) {
      event = Event{};
      event.type = EventType::EndSession;
      return true;
    }
    while (queue_.empty() && !dead_ && XPending(dpy_) > 0) {
      XEvent xe;
      XNextEvent(dpy_, &xe);
      Translate(xe);
    }
    ReleaseBoxesWhenDue();
    if (!queue_.empty()) {
      event = queue_.front();
      queue_.pop_front();
      return true;
    }
    if (access_.ActionsPending()) {
      event = Event{};
      event.type = EventType::Accessibility;
      return true;
    }
    if (dead_ && !endSessionSent_) {
      endSessionSent_ = true;
      event = Event{};
      event.type = EventType::EndSession;
      return true;
    }

    int64_t now = Now();
    if (deadline >= 0 && now >= deadline) return false;
    int timeout = deadline < 0 ? -1 : int(std::min<int64_t>(deadline - now, INT_MAX));
    // Closed boxes waiting for a window's focus are withdrawn at their deadline all the same.
    if (boxesAwait_ && (timeout < 0 || boxesDeadline_ - now < timeout))
      timeout = int(std::max<int64_t>(boxesDeadline_ - now, 0));
    // The loop has done its work: a segment no window took is no more use.
    DropSpare();
    if (!dead_) XFlush(dpy_);
    // The first window is on the screen and the program waits: time to look for an assistive
    // technology, never earlier.
    if (presented_) access_.Start();
    pollFds_.assign({{signalPipe_[0], POLLIN, 0}, {dead_ ? -1 : ConnectionNumber(dpy_), POLLIN, 0}});
    access_.AddPollFds(pollFds_);
    if (int due = access_.TimeoutMs(); due >= 0 && (timeout < 0 || due < timeout)) timeout = due;
    if (access_.ActionsPending()) continue;
    // XFlush, and any other Xlib call since the queue was emptied, may have read events off the
    // connection into Xlib's queue, where poll() cannot see them: a click that came just then
    // would wait for the next event to be handled.
    if (!dead_ && XEventsQueued(dpy_, QueuedAlready) > 0) continue;
    // Whatever woke us (input, a signal, the deadline, EINTR) is sorted out at the top of the loop;
    // XPending reads the connection and notices when the server has gone.
    // Linux lets poll() oversleep by 0.1 % of its timeout (timer slack): a long wait ends a little
    // early and the rest is waited in a short poll, so a timer fires on time.
    int ready = poll(pollFds_.data(), nfds_t(pollFds_.size()), timeout > 20 ? timeout - timeout / 500 - 1 : timeout);
    // The bridge's messages are answered here, in the wait; actions they ask for wait for the loop.
    if (ready >= 0) access_.HandleReady(pollFds_.data() + 2, pollFds_.size() - 2);
  }
}

void X11Backend::Translate(XEvent& xe) {
  if (xe.type == shmCompletion_) {
    ShmCompleted(reinterpret_cast<XShmCompletionEvent&>(xe));
    return;
  }
  // Someone changed the keyboard layout: XLookupString must not go on with the old one.
  if (xe.type == MappingNotify) {
    XRefreshKeyboardMapping(&xe.xmapping);
    return;
  }
  if (xkbEventBase_ >= 0 && xe.type == xkbEventBase_) {
    XkbEvent& xkb = reinterpret_cast<XkbEvent&>(xe);
    if (xkb.any.xkb_type == XkbMapNotify || xkb.any.xkb_type == XkbNewKeyboardNotify)
      XkbRefreshKeyboardMapping(&xkb.map);  // Xlib tells the two apart by xkb_type
    return;
  }
  // The selections are owned by the group leader; requests come whatever its event mask.
  if (xe.type == SelectionRequest) {
    AnswerSelectionRequest(xe.xselectionrequest);
    return;
  }
  if (xe.type == SelectionClear) {
    SelectionLost(xe.xselectionclear);
    return;
  }
  if (TranslateDensity(xe)) return;
  Window id = xe.xany.window;
  if (id == leader_) {
    TranslateLeader(xe);
    return;
  }
  if (id == root_) {
    TranslateRoot(xe);
    return;
  }
  if ((wmCheck_ && id == wmCheck_) || (compositorOwner_ && id == compositorOwner_)) {
    if (xe.type != DestroyNotify) return;
    if (id == compositorOwner_) {
      compositorOwner_ = 0;
      compositor_ = Compositor::Unknown;
    }
    if (id == wmCheck_) WatchWindowManager();
    return;
  }
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  NativeWindow& w = it->second;
  Event e;
  e.window = NativeHandle(id);

  switch (xe.type) {
    case Expose: {
      const XExposeEvent& x = xe.xexpose;
      w.exposed = w.exposed.Union(TRect::FromBounds(x.x, x.y, x.width, x.height));
      if (x.count > 0) return;  // more of the same series follow
      e.type = kExposeEvent;
      e.rect = w.exposed;
      w.exposed = {};
      queue_.push_back(e);
      return;
    }
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = xe.xbutton;
      if (b.button < Button1 || b.button > Button3) return;  // wheel steps are no clicks
      if (xe.type == ButtonPress) NoteUserTime(w, b.time);
      e.type = xe.type == ButtonPress ? EventType::MouseDown : EventType::MouseUp;
      e.pos = {b.x, b.y};
      e.button = int(b.button);
      if (xe.type == ButtonPress) e.clicks = CountClicks(b);
      e.shift = b.state & ShiftMask;
      e.ctrl = b.state & ControlMask;
      queue_.push_back(e);
      return;
    }
    case MotionNotify: {
      // Only the latest position of a run of moves matters.
      XMotionEvent m = xe.xmotion;
      while (XEventsQueued(dpy_, QueuedAlready) > 0) {
        XEvent next;
        XPeekEvent(dpy_, &next);
        if (next.type != MotionNotify || next.xmotion.window != id) break;
        XNextEvent(dpy_, &next);
        m = next.xmotion;
      }
      e.type = EventType::MouseMove;
      e.pos = {m.x, m.y};
      e.shift = m.state & ShiftMask;
      e.ctrl = m.state & ControlMask;
      queue_.push_back(e);
      return;
    }
    case KeyPress:
      NoteUserTime(w, xe.xkey.time);
      TranslateKey(xe.xkey);
      return;
    case ClientMessage: {
      if (xe.xclient.message_type != atoms_[A_WM_PROTOCOLS]) return;
      Atom protocol = Atom(xe.xclient.data.l[0]);
      if (protocol == atoms_[A_WM_TAKE_FOCUS]) {
        if (w.mapped) XSetInputFocus(dpy_, w.id, RevertToParent, Time(xe.xclient.data.l[1]));
        return;
      }
      if (protocol != atoms_[A_WM_DELETE_WINDOW]) return;
      // A frameless window has no close box: its close request comes from the task bar or the
      // window list, where it stands for the application.
      e.type = entry_ == Entry::Form && w.frame == FrameKind::Borderless && w.inTaskbar ? EventType::TaskbarClose
                                                                                      : EventType::Close;
      queue_.push_back(e);
      return;
    }
    case FocusIn:
    case FocusOut:
      TranslateFocus(xe.xfocus);
      return;
    case MapNotify:
      w.mapped = true;
      if (!w.hiddenByUs) ObserveIconic(w, false, xe.xany.serial);
      if (w.focusOnMap) {
        // Ask the window manager politely; set the focus too, in case it does not listen.
        w.focusOnMap = false;
        RequestActivation(w);
        if (!wmKeepsFocus_) XSetInputFocus(dpy_, w.id, RevertToParent, CurrentTime);
      }
      return;
    case UnmapNotify:
      w.mapped = false;
      // Under a window manager WM_STATE says whether it iconified us (reparenting unmaps too).
      if (!w.hiddenByUs && !wm_) ObserveIconic(w, true, xe.xany.serial);
      return;
    case PropertyNotify:
      if (xe.xproperty.state == PropertyNewValue) PropertyChanged(w, xe.xproperty);
      return;
    default:
      return;
  }
}

// A second press of the same button, close by in place and time, makes a double click; a third
// starts counting again, as on the classic platform.
int X11Backend::CountClicks(const XButtonEvent& press) {
  bool twice = lastPress_.armed && lastPress_.window == press.window && lastPress_.button == press.button &&
               Time(press.time - lastPress_.time) <= kDoubleClickMs &&
               std::abs(press.x - lastPress_.x) <= kDoubleClickDistance &&
               std::abs(press.y - lastPress_.y) <= kDoubleClickDistance;
  lastPress_.window = press.window;
  lastPress_.button = press.button;
  lastPress_.time = press.time;
  lastPress_.x = press.x;
  lastPress_.y = press.y;
  lastPress_.armed = !twice;
  return twice ? 2 : 1;
}

// The server or window manager shows the window iconic or not. Until what SetMinimized asked
// for has been seen, what comes in is the way there, not news for the application.
void X11Backend::ObserveIconic(NativeWindow& w, bool iconic, unsigned long serial) {
  if (w.requestedState) {
    if (serial >= w.requestSerial && (w.requestedState == IconicState) == iconic) w.requestedState = 0;
    return;
  }
  if (w.iconic == iconic) return;
  w.iconic = iconic;
  Event e;
  e.type = iconic ? EventType::Minimize : EventType::Restore;
  e.window = NativeHandle(w.id);
  queue_.push_back(e);
}

// A manager that reports no frame (weston's, for one) still puts the frame's outer corner where it
// was asked to; by the time the window is hidden again, the client's offset from there is the
// frame's left and top, and the frame is taken to be as wide on the right and below as on the
// left. An offset beyond any frame means the manager placed the window itself: it says nothing.
void X11Backend::MeasureInsets(NativeWindow& w) {
  if (!wm_ || frameInsetsKnown_ || w.frame == FrameKind::Borderless || !w.mapped || dead_) return;
  int x = 0, y = 0;
  Window child;
  if (!XTranslateCoordinates(dpy_, w.id, root_, 0, 0, &x, &y, &child)) return;
  int left = x - w.outerPos.X, top = y - w.outerPos.Y;
  if (left < 0 || top < 0 || left > 32 || top > 64) return;
  frameInsets_ = {left, top, left, left};
  frameInsetsKnown_ = true;
}

void X11Backend::PropertyChanged(NativeWindow& w, const XPropertyEvent& xe) {
  Atom atom = xe.atom;
  std::vector<long> values;
  if (atom == atoms_[A_WM_STATE]) {
    if (!w.hiddenByUs && ReadCardinals(w.id, atom, values)) {
      if (values[0] == IconicState) ObserveIconic(w, true, xe.serial);
      else if (values[0] == NormalState) ObserveIconic(w, false, xe.serial);
    }
  } else if (atom == atoms_[A_NET_FRAME_EXTENTS]) {
    // A manager may report a zero frame for a window it no longer manages; that says nothing about
    // the frames of the windows it does.
    bool withdrawn = w.hiddenByUs && w.everShown;
    if (w.frame != FrameKind::Borderless && !withdrawn && ReadCardinals(w.id, atom, values) && values.size() >= 4) {
      frameInsets_ = {int(values[0]), int(values[2]), int(values[1]), int(values[3])};
      frameInsetsKnown_ = true;
    }
  }
}

void X11Backend::NoteUserTime(NativeWindow& w, Time time) {
  lastUserTime_ = time;
  SetUserTime(w.id, time);
}

// The group leader, where it carries the task-bar entry: its Close ends the program; a task bar
// or switcher that restores it means the entry was clicked: the application in front goes down,
// else it comes back. The leader itself goes back out of sight at once.
void X11Backend::TranslateLeader(XEvent& xe) {
  if (xe.type == ClientMessage) {
    if (xe.xclient.message_type == atoms_[A_WM_PROTOCOLS] && Atom(xe.xclient.data.l[0]) == atoms_[A_WM_DELETE_WINDOW]) {
      Event e;
      e.type = EventType::TaskbarClose;
      queue_.push_back(e);
    }
    return;
  }
  if (xe.type != PropertyNotify || xe.xproperty.atom != atoms_[A_WM_STATE]) return;
  std::vector<long> values;
  bool hasState = ReadCardinals(leader_, atoms_[A_WM_STATE], values);
  if (leaderState_ == LeaderState::Withdrawing) {
    // ICCCM: the manager lets go by deleting WM_STATE or setting it Withdrawn.
    if (!hasState || values[0] == WithdrawnState) LeaderLetGo();
    return;
  }
  if (leaderState_ != LeaderState::Mapped || !hasState) return;
  if (values[0] == IconicState) {
    leaderSeenIconic_ = true;
    return;
  }
  if (values[0] != NormalState) return;
  if (!leaderSeenIconic_) {
    // The manager put it on the screen straight away: it cannot keep it out of sight. The form
    // in front carries the entry from now on.
    XWithdrawWindow(dpy_, leader_, screen_);
    leaderState_ = LeaderState::Withdrawn;
    entry_ = Entry::Form;
    UpdateTaskbarEntry();
    return;
  }
  XIconifyWindow(dpy_, leader_, screen_);
  Event e;
  e.type = ProgramActive() ? EventType::Minimize : EventType::Restore;
  queue_.push_back(e);
}

// Only now is a withdrawn leader ours to map again: mapped before, it would race with the manager's
// unmanaging it.
void X11Backend::LeaderLetGo() {
  leaderState_ = LeaderState::Withdrawn;
  SyncLeader();
}

void X11Backend::TranslateRoot(XEvent& xe) {
  if (xe.type == ClientMessage && xe.xclient.message_type == atoms_[A_MANAGER] && xe.xclient.format == 32 &&
      Atom(xe.xclient.data.l[1]) == atoms_[A_NET_WM_CM_S]) {
    compositor_ = Compositor::Unknown;
    return;
  }
  if (xe.type != PropertyNotify) return;
  if (xe.xproperty.atom == atoms_[A_NET_SUPPORTING_WM_CHECK]) {
    WatchWindowManager();
    return;
  }
  // The rest matters only where the leader carries the task-bar entry.
  if (entry_ != Entry::Leader) return;
  std::vector<long> values;
  if (xe.xproperty.atom == atoms_[A_NET_ACTIVE_WINDOW]) {
    ReadCardinals(root_, atoms_[A_NET_ACTIVE_WINDOW], values);
    Window active = values.empty() ? 0 : Window(values[0]);
    // The leader is made active by the very click that is to be judged.
    if (active != leader_) lastActive_ = active;
  } else if (xe.xproperty.atom == atoms_[A_NET_CLIENT_LIST] && leaderState_ != LeaderState::Withdrawn) {
    // Some managers (fluxbox) leave WM_STATE behind when they let go of a window; leaving their
    // client list says the same.
    ReadCardinals(root_, atoms_[A_NET_CLIENT_LIST], values, 1 << 16);
    bool listed = std::find(values.begin(), values.end(), long(leader_)) != values.end();
    if (listed) leaderListed_ = true;
    else if (leaderListed_ && leaderState_ == LeaderState::Withdrawing) LeaderLetGo();
  }
}

void X11Backend::TranslateFocus(XFocusChangeEvent& xe) {
  // Grabs (menus, window moves) and pointer-root bookkeeping are no change of the active window.
  if (xe.mode == NotifyGrab || xe.mode == NotifyUngrab) return;
  if (xe.detail == NotifyPointer || xe.detail == NotifyPointerRoot || xe.detail == NotifyDetailNone) return;
  Event e;
  if (xe.type == FocusIn) {
    if (focused_ == xe.window) return;
    if (focused_) {
      e.type = EventType::Deactivate;
      e.window = NativeHandle(focused_);
      queue_.push_back(e);
    }
    focused_ = xe.window;
    e.type = EventType::Activate;
    e.window = NativeHandle(xe.window);
    queue_.push_back(e);
  } else {
    if (xe.detail == NotifyInferior || focused_ != xe.window) return;
    focused_ = 0;
    e.type = EventType::Deactivate;
    e.window = NativeHandle(xe.window);
    queue_.push_back(e);
  }
}

void X11Backend::TranslateKey(XKeyEvent& xe) {
  char text[16];
  KeySym keysym = 0;
  int length = XLookupString(&xe, text, sizeof text, &keysym, nullptr);
  Event e;
  e.type = EventType::Key;
  e.window = NativeHandle(xe.window);
  e.shift = xe.state & ShiftMask;
  e.ctrl = xe.state & ControlMask;
  switch (keysym) {
    case XK_Return: case XK_KP_Enter: e.key = KeyCode::Return; break;
    case XK_space: case XK_KP_Space: e.key = KeyCode::Space; e.ch = U' '; break;
    case XK_Escape: e.key = KeyCode::Escape; break;
    case XK_Tab: e.key = KeyCode::Tab; break;
    case XK_ISO_Left_Tab: e.key = KeyCode::Tab; e.shift = true; break;
    case XK_Up: case XK_KP_Up: e.key = KeyCode::Up; break;
    case XK_Down: case XK_KP_Down: e.key = KeyCode::Down; break;
    case XK_Left: case XK_KP_Left: e.key = KeyCode::Left; break;
    case XK_Right: case XK_KP_Right: e.key = KeyCode::Right; break;
    case XK_BackSpace: e.key = KeyCode::Backspace; break;
    case XK_Delete: case XK_KP_Delete: e.key = KeyCode::Delete; break;
    case XK_Home: case XK_KP_Home: e.key = KeyCode::Home; break;
    case XK_End: case XK_KP_End: e.key = KeyCode::End; break;
    case XK_Insert: case XK_KP_Insert: e.key = KeyCode::Insert; break;
    case XK_F10: e.key = KeyCode::F10; break;
    case XK_Menu: e.key = KeyCode::Menu; break;
    default: {
      char32_t c = KeysymToUnicode(keysym);
      // Keypad digits and the like have no Latin-1 keysym but do produce text.
      if (!c && length == 1) c = static_cast<unsigned char>(text[0]);
      if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return;
      e.key = KeyCode::Char;
      e.ch = c;
      break;
    }
  }
  queue_.push_back(e);
}

}  // namespace gui::x11
