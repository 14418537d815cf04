#pragma once
// The kinds of input page.js queues for the backend. The build writes this list into the page
// (page-input.js: `Module.vindaraInputs`, each kind by its name here and its number), so that the
// page and the backend number them from one place. Numbered in order from None = 0: no values.

namespace gui::web {

enum class PageInput {
  None,
  PointerDown,    // css x, css y, button (the browser's), the event's time, 1 for a finger or pen
  PointerMove,    // css x, css y
  PointerUp,      // css x, css y, button
  PointerCancel,  // none: the browser took the gesture
  LongPress,      // css x, css y: a finger or pen held still
  Key,            // shift, ctrl, alt, meta; the key's name beside the numbers
  Resize,         // the visible viewport's css width, height and its device pixel ratio
  Press,          // the id of the accessibility node whose element a screen reader activated
  Mirror,         // none: the browser is idle after the first frame
};

}  // namespace gui::web
