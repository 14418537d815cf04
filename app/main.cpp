// Vindara on the X11 display named by $DISPLAY.
#include <cstdio>

#include "app/startup.h"
#include "gui/base/exceptions.h"

int main() {
  // Whatever escapes start-up or the loop (they catch what they can show) still ends the program
  // with its message and exit code 1, not in std::terminate.
  try {
    std::unique_ptr<gui::Backend> backend = gui::CreateX11Backend();
    return vindara::RunVindara(*backend);
  } catch (...) {
    std::fprintf(stderr, "vindara: %s\n", AnsiToUtf8(CurrentExceptionMessage()).c_str());
    return 1;
  }
}
