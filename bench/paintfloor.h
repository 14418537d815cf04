#pragma once
// The floor for presenting a full screen: a bare XShmPutImage of the same size into a mapped
// window, waited for with XSync, as Vindara's present waits. Kept apart from paint.cpp because
// Xlib's macros must not meet gui/'s names.
#include <cstdint>
#include <string>

namespace bench {

class PaintFloor {
 public:
  // A window of that size at the top-left corner, mapped, and a filled shared segment.
  PaintFloor(const std::string& display, int width, int height);
  ~PaintFloor();
  PaintFloor(const PaintFloor&) = delete;
  PaintFloor& operator=(const PaintFloor&) = delete;

  // Puts the whole image into our window; returns the milliseconds until the server is done.
  double PutImage();
  // Writes `pixel` over the whole image with std::fill, then puts it: the milliseconds of the
  // fill, and of both.
  struct Steps {
    double fillMs, bothMs;
  };
  Steps FillAndPut(uint32_t pixel);
  // Raises our window, or another client's (an X window id), and waits until the server did it.
  void RaiseOurs();
  void Raise(uintptr_t window);
  // Waits until `window` is viewable; false after `timeoutMs`.
  bool WaitViewable(uintptr_t window, double timeoutMs);

 private:
  struct State;
  State* s_;
};

}  // namespace bench
