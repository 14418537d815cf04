/*
 * Reads window properties and climbs the window tree over the caller's connection. Both readers
 * accept any type but a single format, giving an empty result otherwise, and leave the property in
 * place.
 */
#include "properties.h"

#include <X11/Xlib.h>

std::string TextProperty(Display* display, unsigned long window, unsigned long property) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success && data && format == 8)
    text.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return text;
}

std::vector<unsigned long> ListProperty(Display* display, unsigned long window, unsigned long property) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success && data && format == 32) {
    // Xlib stores 32-bit items as longs, 8 bytes each on 64-bit Linux, so stepping by uint32_t
    // would misread them.
    auto longs = reinterpret_cast<unsigned long*>(data);
    values.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return values;
}

unsigned long TopLevel(Display* display, unsigned long window) {
  for (;;) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return window;
    if (children) XFree(children);
    // For a client inside a frame, the first pass moves up to the frame, and the second finds the
    // root above it and returns the frame.
    if (parent == root) return window;
    window = parent;
  }
}
