// The browsers the page is tested in, each driven by what it speaks: Debian's chromium over the
// DevTools protocol (chromium.mjs), firefox-esr over WebDriver BiDi (firefox.mjs), WebKitGTK's
// MiniBrowser over classic WebDriver under a display of its own (webkit.mjs). VINDARA_ENGINE
// names the one a test process drives; ctest runs each browser test once for each engine.
//
// launch() gives every engine the same face, so that a test is written once:
//   page: evaluate(fn, arg), title(), keyboard.press(key) (key names and Shift+ as playwright
//     spells them), mouse.move(x, y, { steps }), mouse.down(), mouse.up(), mouse.click(x, y),
//     click(selector), focus(selector): in the top document;
//   on('console', (type, text)), on('pageerror', (message)), on('request', (url)): what the page
//     printed, threw and asked for, in its frames too;
//   goto(url), frameEvaluate(fn) (in the page's one frame), screenshot() (PNG bytes of the
//     viewport in device pixels, after settled() where there is one), close() (ends every process
//     the launch started);
//   settled(), where a browser's own changes of size take a while (WebKitGTK's window manager
//     and toolbar): once its window and viewport have the size of the page's state, in full
//     screen or not. A headless page has its size from the start and no settled().
//   inject: null, or a script the page's server must put before the page's own in every
//     document it serves, where the engine's protocol cannot run one there itself.
// Chromium's launch also gives its playwright context and DevTools session (context, cdp), for
// what only that protocol can measure or emulate: its `mobile` option puts the page on a phone or
// tablet with a touch screen, which emulate() turns or zooms while it runs.
export { chromiumFlags, chromiumPath, emulate } from './chromium.mjs';

export const engines = ['chromium', 'firefox', 'webkit'];
export const engine = process.env.VINDARA_ENGINE || 'chromium';

// How far a timed stage may come from its nominal time: the browser's clock is the real one, on
// a shared machine. The benchmark holds the page to the timing goals; this catches a wrong
// timer. A headless firefox-esr now and then runs a page's 5-second timer 80 to 150 ms late
// (seen with a lone setTimeout on an empty page too, never in the other two), which a busy
// machine's delay then pushes past the others' bound.
export const slack = engine === 'firefox' ? 600 : 400;

// A browser with one page of width x height CSS pixels at the given device pixel ratio.
// initScripts run in every document before the page's own scripts.
export async function launch({ engine: name = engine, ...options }) {
  if (!engines.includes(name)) throw new Error(`no engine "${name}": one of ${engines.join(', ')}`);
  if (options.mobile && name !== 'chromium') throw new Error(`no phone emulation in ${name}: only chromium's protocol has it`);
  const { launch: start } = await import(`./${name}.mjs`);
  return start(options);
}

// The screen as the user sees it, in device pixels, as PNG bytes.
export function screenshot(browser) {
  return browser.screenshot();
}
