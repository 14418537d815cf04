// Vindara in a browser tab: the page's canvas is the desktop.
#include <cstdio>

#include "app/startup.h"
#include "gui/base/exceptions.h"
#include "gui/platform/web/webbackend.h"

int main() {
  std::unique_ptr<gui::Backend> backend;
  int code = 1;
  try {
    backend = gui::CreateWebBackend();
    code = vindara::RunVindara(*backend);
  } catch (...) {
    std::fprintf(stderr, "vindara: %s\n", AnsiToUtf8(CurrentExceptionMessage()).c_str());
  }
  // Closing the tab is the log-off; until then the page shows where to start again.
  if (backend) gui::ShowWebPageEnded(*backend);
  return code;
}
