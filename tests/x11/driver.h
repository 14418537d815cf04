#pragma once
// The real program on a test's own X server, driven from outside as a user would: started with
// the server as its display, its windows found by their titles, clicks and keys sent to them.
// The program's timers run on the wall clock, so every wait is for a condition, polled.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

class ProgramDriver {
 public:
  // Opens its own connection to `display` (":N") and starts `program` there.
  ProgramDriver(const std::string& display, const char* program);
  ~ProgramDriver();  // a program still running is killed
  ProgramDriver(const ProgramDriver&) = delete;
  ProgramDriver& operator=(const ProgramDriver&) = delete;

  // Empty when the connection and the program are up.
  const std::string& Error() const { return error_; }
  Display* Connection() const { return dpy_; }
  pid_t Pid() const { return pid_; }

  // True once the program has ended; its wait status then in `status`.
  bool Exited(int* status = nullptr);
  // Polls `done` every 20 ms until it holds; false once `timeoutMs` have passed or the program ended.
  bool Await(const std::function<bool()>& done, int64_t timeoutMs);
  // A viewable top-level window with that _NET_WM_NAME (no window manager reparents it); 0: none.
  Window Viewable(const std::string& title);
  // Waits for such a window other than `other`.
  Window AwaitWindow(const std::string& title, int64_t timeoutMs, Window other = 0);

  // A press and release of `button` at (x, y) of `w`, stamped `time` (a later time for each
  // click, so that two clicks make no double click unless meant to).
  void Click(Window w, int x, int y, unsigned button = Button1, Time time = CurrentTime);
  void Press(Window w, int x, int y, unsigned button, Time time);
  void Release(Window w, int x, int y, unsigned button, Time time);
  void Motion(Window w, int x, int y, unsigned state, Time time);
  // The key of `keysym` pressed with `state` (ShiftMask, ControlMask ...).
  void Key(Window w, unsigned long keysym, unsigned state = 0);
  void Kill();

 private:
  void SendButton(int type, Window w, int x, int y, unsigned button, Time time);
  Display* dpy_ = nullptr;
  pid_t pid_ = -1;
  std::string error_;
};
