#pragma once
// Windows as another client (a task bar, a test) sees them: their properties and the frame
// around them.
#include <string>
#include <vector>

struct _XDisplay;

// An 8-bit property of any type (a title, a class); empty when there is none.
std::string TextProperty(_XDisplay* display, unsigned long window, unsigned long property);
// A 32-bit list of any type (windows, atoms, cardinals), as the longs Xlib hands out.
std::vector<unsigned long> ListProperty(_XDisplay* display, unsigned long window, unsigned long property);
// The window or the manager's frame around it: the child of the root that holds it.
unsigned long TopLevel(_XDisplay* display, unsigned long window);
