#pragma once
// Watches an X server from outside, as a user's eyes would: which top-level windows get mapped and
// when, and what their pixels show. Also the user's hands: clicks and keys through XTest.
//
// Times are CLOCK_MONOTONIC milliseconds taken when an event is read. The loop blocks in poll() on
// the connection, so a map is seen as soon as the server sends it. A change of pixels is seen
// through DAMAGE events (sent as the server draws) and, as a fallback, by re-reading the pixels at
// a fixed interval.
#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct TopLevel {
  Window id = 0;
  std::string name;  // _NET_WM_NAME, else WM_NAME; UTF-8
  bool mapped = false;
  double mapTime = -1, unmapTime = -1;
  int width = 0, height = 0;
};

// 0x00RRGGBB pixels of a rectangle, row after row.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> data;
  uint32_t At(int x, int y) const { return data[size_t(y) * size_t(width) + size_t(x)]; }
};

// Pixels that count as ink: text on a light ground.
int CountDark(const Pixels& p);
// Pixels that count as the markers' red.
int CountRed(const Pixels& p);

class Watcher {
 public:
  explicit Watcher(const std::string& display);
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Handles every event that is there, then waits up to `timeoutMs` for more.
  void Pump(double timeoutMs);
  // Forgets every window seen so far (between runs).
  void Reset();

  // Waits until a top-level window for which `match` holds is mapped; 0 when `deadline` passes.
  Window WaitMapped(const std::function<bool(const TopLevel&)>& match, double deadline);
  Window WaitMappedNamed(const std::string& name, double deadline);
  // Waits until `w` is unmapped; returns the time or -1 at the deadline.
  double WaitUnmapped(Window w, double deadline);
  const TopLevel* Find(Window w) const;
  const std::map<Window, TopLevel>& Windows() const { return windows_; }

  // Reads a rectangle of `w` (window coordinates); false when the window is gone.
  bool Capture(Window w, int x, int y, int width, int height, Pixels& out);
  // Starts reporting drawing into `w`.
  void WatchDamage(Window w);
  // Waits until `ready` holds for the rectangle's pixels and returns the moment they were drawn:
  // the arrival of the latest DAMAGE event before the read that found them, or, when the fallback
  // read every `pollMs` found them, the time that read was sent. Reads follow DAMAGE events at
  // most every `minGapMs`, so that a program drawing in many small steps is not slowed down by
  // our reads of the server; the stamp is then late by at most that gap. -1 at the deadline.
  double WaitPixels(Window w, int x, int y, int width, int height,
                    const std::function<bool(const Pixels&)>& ready, double deadline, double pollMs = 1.0,
                    double minGapMs = 0);
  // Waits until no drawing into `w` was reported for `quietMs`; false at the deadline.
  bool WaitQuiet(Window w, double quietMs, double deadline);

  // A left click at a point of `w` (window coordinates) and a key press, as the user would make
  // them. Both return the time the events were sent.
  double Click(Window w, int x, int y);
  double Key(const char* keysymName);
  void MovePointer(Window w, int x, int y);

  // Median time of an XSync: the least a request and its answer take, an upper bound for how
  // late an event is read once the server has sent it.
  double RoundTripMs();

  Display* Dpy() const { return dpy_; }

 private:
  void Handle(XEvent& e, double now);
  void Gone(Window w, double now);
  std::string NameOf(Window w);

  Display* dpy_ = nullptr;
  Window root_ = 0;
  int damageEvent_ = 0, damageError_ = 0;
  std::map<Window, TopLevel> windows_;
  std::map<Window, unsigned long> damages_;  // Damage handle per watched window
  std::map<Window, double> damageSince_;     // first damage not yet looked at
  std::map<Window, double> lastDamage_;
};

}  // namespace bench
