// A finger on an emulated touch screen (browser.mjs's `mobile`), through the protocol's touch
// events, which the browser turns into pointer events and its own gestures as a phone's would.
// Places are CSS pixels of the viewport.
const send = (run, type, points) => run.cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });

export async function tap(run, { x, y }) {
  await send(run, 'touchStart', [{ x, y }]);
  await send(run, 'touchEnd', []);
}

// Two taps as quick as a double tap is.
export async function doubleTap(run, at) {
  await tap(run, at);
  await tap(run, at);
}

// The finger put down at `from`, moved to `to` in `steps` moves, and lifted.
export async function swipe(run, from, to, steps = 8) {
  await send(run, 'touchStart', [from]);
  for (let i = 1; i <= steps; ++i)
    await send(run, 'touchMove', [{ x: from.x + ((to.x - from.x) * i) / steps, y: from.y + ((to.y - from.y) * i) / steps }]);
  await send(run, 'touchEnd', []);
}

// The finger held still at `at` until `held()` resolves (what the long press is to bring about),
// then lifted.
export async function longPress(run, at, held) {
  await send(run, 'touchStart', [at]);
  try {
    return await held();
  } finally {
    await send(run, 'touchEnd', []);
  }
}
