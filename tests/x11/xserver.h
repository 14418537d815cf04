#pragma once
// A private X server for one test: Xvfb on a display it picks itself, optionally with openbox.
#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

// CLOCK_MONOTONIC in milliseconds: the tests' own deadlines.
int64_t NowMs();
// Bytes of System V shared memory (MIT-SHM segments) process `pid` has mapped; 0: this process.
long SharedMemoryMapped(int pid = 0);
// The close request a window manager sends for a window's close box.
void SendDeleteWindow(_XDisplay* display, unsigned long window);

// Waits until a window manager has taken the screen and manages new windows (a window mapped
// while it is still starting may be passed over). False after 15 s.
bool WaitForWindowManager(_XDisplay* display);

class XServer {
 public:
  enum class Wm { Bare, Openbox };
  // Starts the server (and the window manager, waiting until it has taken the screen). `screen`
  // is Xvfb's WxHxD; `options` go to Xvfb as they are ("-extension", "MIT-SHM"). Check Ok() and
  // Error() afterwards.
  explicit XServer(Wm wm = Wm::Bare, const std::string& screen = "1024x768x24",
                   const std::vector<std::string>& options = {});
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& Name() const { return name_; }  // ":N"
  // Ends the server at once, as a crash or a lost connection would.
  void Kill();

 private:
  std::string name_, error_;
  int xvfb_ = -1, wm_ = -1;
};
