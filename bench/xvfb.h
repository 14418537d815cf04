#pragma once
// A private X server for the whole bench run: no window manager, nothing else drawing.
#include <sys/types.h>

#include <string>

namespace bench {

class Xvfb {
 public:
  // Starts Xvfb on a free display with one screen of that size and depth; throws when it cannot.
  Xvfb(int width, int height, int depth);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N"
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

}  // namespace bench
