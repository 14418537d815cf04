// The page's side of the web backend (run before the program starts): the canvas, input taken
// from the page's events into a queue, the sleep the one loop waits in, full screen, the trace.
// webbackend.cpp calls into `Module.vindara`; nothing here runs unless an event or a timer the
// program asked for comes. Fetching the program's files, its faces and every sentence the page
// says are the loader's, in index.html.
(function () {
  'use strict';
  var root = document.documentElement;
  var canvas = document.getElementById('screen');
  var context = canvas ? canvas.getContext('2d', {alpha: false}) : null;
  // The kinds of input by name, numbered as webbackend.cpp numbers them (the build writes them
  // from gui/platform/web/pageinput.h).
  var kinds = Module.vindaraInputs;

  var v = {
    canvas: context ? canvas : null,
    queue: [],
    tracing: new URLSearchParams(location.search).has('trace'),
    wake: null,
    timer: 0,
    keyBuffer: 0,
    keyBufferSize: 0,
  };
  Module.vindara = v;

  v.setState = function (state) {
    root.dataset.vindara = state;
    if (state !== 'running') return;
    // The accessibility mirror is made once the first frame is shown, when the browser is idle.
    var mirror = function () { push({kind: kinds.Mirror, numbers: []}); };
    if (window.requestIdleCallback) requestIdleCallback(mirror, {timeout: 1000});
    else setTimeout(mirror, 100);
  };
  v.trace = function (line) {
    if (v.tracing) console.debug('vindara ' + (Math.round(performance.now() * 10) / 10).toFixed(1) + ' ' + line);
  };
  // The part of the page the user sees, in CSS pixels, and the device pixels to each. The visual
  // viewport leaves out a phone's toolbars and on-screen keyboard, which 100vh would hide the
  // canvas under; its size times its scale stays put while the user pinches the page larger, so
  // that a pinch only magnifies, as the browser does it, and lays nothing out again.
  function view() {
    var visual = window.visualViewport;
    var ratio = window.devicePixelRatio || 1;
    if (!visual) return {width: window.innerWidth, height: window.innerHeight, ratio: ratio};
    return {width: visual.width * visual.scale, height: visual.height * visual.scale, ratio: ratio};
  }
  v.view = view();
  v.viewWidth = function () { return v.view.width; };
  v.viewHeight = function () { return v.view.height; };
  v.viewRatio = function () { return v.view.ratio; };

  // The canvas takes exactly its device pixels' CSS size, so that the browser never stretches it:
  // one canvas pixel is one device pixel, and the text stays as sharp as it was drawn.
  v.setCanvasSize = function (width, height, ratio) {
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    Object.assign(canvas.style, {width: width / ratio + 'px', height: height / ratio + 'px'});
  };
  v.putPixels = function (rgba, x, y, width, height) {
    var pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
    context.putImageData(new ImageData(pixels, width, height), x, y);
  };
  v.setCursor = function (none) { canvas.style.cursor = none ? 'none' : 'default'; };
  v.setIcon = function (rgba, width, height) {
    // The page names the same icon, drawn from MAINICON when the site is built: put there again as
    // a data: address it would only race the browser's own fetch of it, which comes after load.
    if (document.querySelector('link[rel="icon"]')) return;
    var icon = document.createElement('canvas');
    icon.width = width;
    icon.height = height;
    icon.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
    var link = document.querySelector('link[rel="icon"]') || document.head.appendChild(document.createElement('link'));
    link.rel = 'icon';
    link.href = icon.toDataURL('image/png');
  };
  v.copyText = function (text) {
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(text).catch(function () {});
  };

  // Full screen for the capture window. Where the browser has no such thing, or refuses it (no
  // user action, an iframe without permission), the window covers the viewport and the run goes on.
  v.fullScreen = function (on) {
    var element = document.documentElement;
    if (!on) {
      if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(function () {});
      return;
    }
    v.trace('fullscreen request');
    if (!element.requestFullscreen || document.fullscreenEnabled === false) {
      v.trace('fullscreen refused');
      return;
    }
    try {
      element.requestFullscreen().catch(function () { v.trace('fullscreen refused'); });
    } catch (e) {
      v.trace('fullscreen refused');
    }
  };
  document.addEventListener('fullscreenchange', function () {
    if (document.fullscreenElement) {
      v.trace('fullscreen enter');
    } else {
      // Escape or the browser's own control: the capture window goes on covering the viewport.
      v.trace('fullscreen leave');
    }
  });

  // The one loop's wait: resolved by the next input or by the one timer for the deadline.
  var SPIN_LEAD_MS = 4;
  var channel = new MessageChannel();
  channel.port1.onmessage = function () { if (v.wake) v.wake(); };
  v.sleep = function (ms) {
    if (v.queue.length) return Promise.resolve();
    return new Promise(function (resolve) {
      v.wake = function () {
        v.wake = null;
        if (v.timer) clearTimeout(v.timer);
        v.timer = 0;
        resolve();
      };
      if (ms < 0) return;
      // A page's timer fires a millisecond or more after its time, never before. So the timer is
      // set to wake the loop a little before the deadline, and the last stretch is waited out in
      // messages, which come back within a tenth of a millisecond (timers would be held to 4 ms
      // once timers call timers). Only the last few milliseconds before something is due: with
      // nothing due there is no timer and no message at all.
      if (ms <= SPIN_LEAD_MS) channel.port2.postMessage(0);
      else v.timer = setTimeout(function () { v.timer = 0; if (v.wake) v.wake(); }, Math.floor(ms - SPIN_LEAD_MS));
    });
  };
  function push(input) {
    v.queue.push(input);
    if (v.wake) v.wake();
  }

  v.setKeyBuffer = function (pointer, size) {
    v.keyBuffer = pointer;
    v.keyBufferSize = size;
  };
  // WebKitGTK names the key of Shift+Tab (GTK's ISO_Left_Tab) "Unidentified", its code still Tab.
  function keyOf(event) {
    return event.key === 'Unidentified' && event.code === 'Tab' ? 'Tab' : event.key;
  }
  function keyIsOurs(event) {
    if (!v.keyBuffer || event.isComposing) return false;
    stringToUTF8(keyOf(event), v.keyBuffer, v.keyBufferSize);
    return Module._vindara_key_is_ours(event.shiftKey, event.ctrlKey, event.altKey, event.metaKey) !== 0;
  }
  window.addEventListener('keydown', function (event) {
    if (root.dataset.vindara !== 'running') return;
    // Escape in full screen is the browser's way out, and the forms never see it, in every
    // browser alike (some hand it to the page first).
    if (event.key === 'Escape' && document.fullscreenElement) {
      event.preventDefault();
      if (document.exitFullscreen) document.exitFullscreen().catch(function () {});
      return;
    }
    if (!keyIsOurs(event)) return;
    // Tab would leave the canvas, Space and the arrows scroll, Return follows a link.
    event.preventDefault();
    push({kind: kinds.Key, key: keyOf(event),
          numbers: [+event.shiftKey, +event.ctrlKey, +event.altKey, +event.metaKey]});
  });

  // Mouse, pen and touch alike through Pointer Events. Only the first finger is the pointer; a
  // second one starts the browser's pinch, which cancels the first. A press goes to the program at
  // once and its release too, so a tap is a click with no delay; the browser's compatibility mouse
  // events are never listened to, so none clicks twice.
  var LONG_PRESS_MS = 500, LONG_PRESS_SLOP = 10;
  var held = null;  // the touch or pen press that may yet become a long press
  function position(event) { return [event.clientX, event.clientY]; }
  function endHold() {
    if (!held) return;
    clearTimeout(held.timer);
    held = null;
  }
  function running() { return root.dataset.vindara === 'running'; }
  if (canvas && window.PointerEvent) {
    // Neither a double tap nor a swipe on the program's windows zooms or scrolls the page; a pinch
    // still zooms it, for people who enlarge pages to read them.
    Object.assign(canvas.style, {touchAction: 'pinch-zoom', userSelect: 'none', webkitUserSelect: 'none',
                                 webkitTouchCallout: 'none', webkitTapHighlightColor: 'transparent'});
    canvas.addEventListener('pointerdown', function (event) {
      if (!running() || !event.isPrimary) return;
      event.preventDefault();
      // Moves and the release outside the canvas still belong to this press (a title bar dragged).
      if (event.pointerType === 'mouse' && canvas.setPointerCapture) canvas.setPointerCapture(event.pointerId);
      endHold();
      var at = position(event);
      if (event.pointerType !== 'mouse' && event.button === 0) {
        // A finger or pen held still is the right button, where a mouse would have one.
        held = {id: event.pointerId, x: at[0], y: at[1]};
        held.timer = setTimeout(function () {
          held = null;
          v.trace('long press');
          push({kind: kinds.LongPress, numbers: at});
        }, LONG_PRESS_MS);
      }
      push({kind: kinds.PointerDown, numbers: [at[0], at[1], event.button, event.timeStamp,
                                          event.pointerType === 'mouse' ? 0 : 1]});
    });
    canvas.addEventListener('pointermove', function (event) {
      if (!running() || !event.isPrimary) return;
      var at = position(event);
      if (held && held.id === event.pointerId &&
          Math.abs(at[0] - held.x) + Math.abs(at[1] - held.y) > LONG_PRESS_SLOP) endHold();
      // A second mouse button pressed or released while another is held comes as a move.
      if (event.button >= 0) {
        var bit = [1, 4, 2][event.button] || 0;
        push({kind: event.buttons & bit ? kinds.PointerDown : kinds.PointerUp,
              numbers: [at[0], at[1], event.button, event.timeStamp, 0]});
        return;
      }
      push({kind: kinds.PointerMove, numbers: at});
    });
    canvas.addEventListener('pointerup', function (event) {
      if (!running() || !event.isPrimary) return;
      endHold();
      var at = position(event);
      push({kind: kinds.PointerUp, numbers: [at[0], at[1], event.button]});
    });
    // The browser took the gesture (a pinch, the system's own): the press ends without a click.
    canvas.addEventListener('pointercancel', function (event) {
      if (!running() || !event.isPrimary) return;
      endHold();
      push({kind: kinds.PointerCancel, numbers: []});
    });
  } else if (canvas) {
    var mouse = function (kind) {
      return function (event) {
        if (!running()) return;
        if (kind === kinds.PointerDown) event.preventDefault();
        push({kind: kind, numbers: [event.clientX, event.clientY, event.button, event.timeStamp, 0]});
      };
    };
    canvas.addEventListener('mousedown', mouse(kinds.PointerDown));
    window.addEventListener('mousemove', mouse(kinds.PointerMove));
    window.addEventListener('mouseup', mouse(kinds.PointerUp));
  }
  // A long press opens no menu of the browser's: the program opens its own.
  if (canvas) canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });

  // The viewport changes with the window's size, a phone turned, its toolbars coming or going, the
  // browser's zoom (which changes the ratio and the CSS size alike) and the window taken to a
  // screen of another density (the ratio alone, which only a resolution query tells).
  function viewChanged() {
    var now = view();
    if (now.width === v.view.width && now.height === v.view.height && now.ratio === v.view.ratio) return;
    v.view = now;
    push({kind: kinds.Resize, numbers: [now.width, now.height, now.ratio]});
  }
  window.addEventListener('resize', viewChanged);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', viewChanged);
  (function watchRatio() {
    if (!window.matchMedia) return;
    var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    // Older Safari has only the listener calls of old.
    if (!query.addEventListener) return;
    var changed = function () {
      query.removeEventListener('change', changed);
      viewChanged();
      watchRatio();
    };
    query.addEventListener('change', changed);
  })();

  // The accessibility tree as hidden elements over the canvas, in the canvas's places, so that a
  // screen reader reads the forms and can press their buttons. webbackend.cpp sends the whole tree
  // whenever it changed (it is a few dozen nodes); elements are kept by node id.
  var mirror = null, elements = {};
  v.aria = function (json, focusId) {
    var nodes = JSON.parse(json), seen = {}, describes = [];
    if (!mirror && nodes.length) {
      mirror = document.createElement('div');
      mirror.id = 'access';
      Object.assign(mirror.style, {position: 'fixed', left: '0', top: '0', width: '0', height: '0', overflow: 'visible'});
      document.body.appendChild(mirror);
    }
    nodes.forEach(function (n) {
      var element = elements[n.id];
      if (!element) {
        element = elements[n.id] = document.createElement('div');
        element.dataset.node = n.id;
        // Invisible, the focus ring too: the canvas under them draws the forms' own focus.
        Object.assign(element.style, {position: 'absolute', overflow: 'hidden', color: 'transparent', outline: 'none',
                                      whiteSpace: 'pre-wrap', pointerEvents: 'none'});
        element.addEventListener('click', function () { push({kind: kinds.Press, numbers: [n.id]}); });
      }
      element.setAttribute('role', n.role);
      // Text that is read as it stands (a status, a notice's message) or a text box: its content,
      // not a label.
      var read = n.role === 'status' || n.role === 'generic' || n.role === 'textbox';
      if (!read || (n.role === 'textbox' && n.name)) element.setAttribute('aria-label', n.name);
      else element.removeAttribute('aria-label');
      if (read) {
        var content = n.role === 'textbox' ? n.text : n.name;
        if (element.textContent !== content) element.textContent = content;
      }
      if (n.role === 'textbox') {
        element.setAttribute('aria-readonly', 'true');
        element.setAttribute('aria-multiline', 'true');
      }
      if (n.description) element.setAttribute('aria-description', n.description);
      else element.removeAttribute('aria-description');
      // Named by id once its element is there (children come after their parent); only those
      // elements carry an id.
      if (n.describedBy) describes.push([element, n.describedBy]);
      else element.removeAttribute('aria-describedby');
      if (n.role === 'dialog' || n.role === 'alertdialog') element.setAttribute('aria-modal', 'true');
      if (n.disabled) element.setAttribute('aria-disabled', 'true');
      else element.removeAttribute('aria-disabled');
      // Not on the screen, or behind a window that covers it (the capture window): neither read
      // nor reached, by a reader's click least of all.
      element.hidden = n.hidden;
      element.inert = n.hidden;
      if (n.focusable) element.tabIndex = -1;
      else element.removeAttribute('tabindex');
      var parent = elements[n.parent];
      // Children are placed within their parent's box.
      var px = parent ? +parent.dataset.x : 0, py = parent ? +parent.dataset.y : 0;
      element.dataset.x = n.x;
      element.dataset.y = n.y;
      Object.assign(element.style, {left: (n.x - px) + 'px', top: (n.y - py) + 'px', width: n.w + 'px', height: n.h + 'px'});
      var container = parent || mirror;
      // Never moved once placed: moving the focused element would take the focus from it.
      if (element.parentNode !== container) container.appendChild(element);
      seen[n.id] = true;
    });
    describes.forEach(function (pair) {
      var target = elements[pair[1]];
      if (!target) return;
      target.id = 'access-' + pair[1];
      pair[0].setAttribute('aria-describedby', target.id);
    });
    Object.keys(elements).forEach(function (id) {
      if (seen[id]) return;
      elements[id].remove();
      delete elements[id];
    });
    var focus = elements[focusId];
    if (focus && !focus.hidden && document.activeElement !== focus) focus.focus({preventScroll: true});
  };

  // The page's loader (index.html) offers a new start once it sees this state.
  v.ended = function () {
    canvas.style.cursor = 'default';
    v.setState('ended');
  };
})();
