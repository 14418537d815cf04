/*
 * Starts an Xvfb process and waits up to ten seconds for its display number on a pipe, so a
 * constructed object has a display to connect to. The destructor stops the process.
 */
#include "bench/xvfb.h"

#include <poll.h>
#include <unistd.h>

#include <stdexcept>

#include "bench/process.h"

namespace bench {

Xvfb::Xvfb(int width, int height, int depth) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // -displayfd: the server picks a free display and writes its number once it accepts clients.
  pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth),
                "-nolisten", "tcp", "-noreset"});
  // While this copy of the write end stayed open, read() could not report end of file if the
  // server exited early.
  close(fds[1]);
  std::string number;
  double deadline = NowMs() + 10000;
  while (NowMs() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    Stop(pid_);
    throw std::runtime_error("Xvfb did not start");
  }
  display_ = ":" + number;
}

Xvfb::~Xvfb() { Stop(pid_); }

}  // namespace bench
