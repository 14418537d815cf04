#include "bench/presented.h"

// Its own file: the backend's private header brings Xlib's macros with it.
#include "gui/platform/x11/x11backend.h"

namespace bench {

void AwaitPresented(gui::Backend& backend) {
  if (auto* x11 = dynamic_cast<gui::x11::X11Backend*>(&backend)) x11->AwaitPresents();
}

}  // namespace bench
