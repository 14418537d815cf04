// Vindara on the Windows desktop: the GUI-subsystem vindara.exe.
#include <string>

#include "app/startup.h"
#include "gui/base/exceptions.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

int main() {
  // Whatever escapes start-up or the loop (they catch what they can show) still ends the program
  // with its message and exit code 1, not in std::terminate. A GUI program has no console for the
  // message: the system's own box says it.
  try {
    std::unique_ptr<gui::Backend> backend = gui::CreateWin32Backend();
    return vindara::RunVindara(*backend);
  } catch (...) {
    std::string text = "vindara: " + AnsiToUtf8(CurrentExceptionMessage());
    int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size_t(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    MessageBoxW(nullptr, wide.c_str(), L"Vindara", MB_OK | MB_ICONERROR);
    return 1;
  }
}
