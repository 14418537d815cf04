// Vindara on the X11 display named by $DISPLAY.
#include <cstdio>

#include "app/startup.h"
#include "gui/base/exceptions.h"

int main() {
  std::unique_ptr<gui::Backend> backend;
  try {
    backend = gui::CreateX11Backend();
  } catch (const Exception& e) {
    std::fprintf(stderr, "vindara: %s\n", AnsiToUtf8(e.Message).c_str());
    return 1;
  }
  return vindara::RunVindara(*backend);
}
