/*
 * Hands the program its events first in, first out, from the queue that routed input and the
 * driver's own notices share, and passes a newly chosen density on to the desktop's frames.
 */
#include "gui/platform/desktop/desktopbackend.h"

#include <string>

#include "gui/base/trace.h"

namespace gui {

TPoint DesktopBackend::ClientToScreen(NativeHandle window, TPoint client) {
  TPoint origin = desktop_.ClientOrigin(window);
  return {origin.X + client.X, origin.Y + client.Y};
}

bool DesktopBackend::TakeEvent(Event& event) {
  if (events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  return true;
}

void DesktopBackend::Tell(EventType type) {
  Event e;
  e.type = type;
  Post(e);
}

bool DesktopBackend::Refit(Density system) {
  TSize s = desktop_.Screen();
  // The fit is measured against the desktop's current screen, so a resize must reach the desktop
  // before this runs.
  if (!density_.Update(system, {0, 0, s.cx, s.cy})) return false;
  desktop_.SetDensity(density_.Chosen());
  return true;
}

void DesktopBackend::Moved(NativeHandle window) {
  if (!TraceEnabled()) return;
  TRect r = desktop_.OuterRect(window);
  TraceEvent("moved " + desktop_.NameOf(window) + " " + std::to_string(r.Left) + "," + std::to_string(r.Top));
}

}  // namespace gui
