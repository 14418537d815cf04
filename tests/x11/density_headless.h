#pragma once
// What the headless backend shows, for the X11 density checker: apart from it, since Xlib's macros
// (None, False) and the forms' names cannot meet in one file.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct WindowShot {
  int x = 0, y = 0;  // the frame's outer corner, where a window without a manager's frame is
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, the client area's rows
  int buttonX = 0, buttonY = 0;  // its first button's centre, in client coordinates (0: none)
};

// The program's shown windows at the end of `script` on a headless screen of that size and
// density, by their titles on X11 (the open notice's is the application's); the capture window
// is left out.
std::map<std::string, WindowShot> HeadlessWindows(int width, int height, int ppi, const std::string& script);
