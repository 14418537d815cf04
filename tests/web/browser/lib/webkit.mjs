// WebKitGTK's MiniBrowser, driven over classic WebDriver by Debian's WebKitWebDriver: a handful
// of HTTP calls, spoken here without a client. WebKitGTK draws only on a display, so each launch
// starts an Xvfb of the page's size and openbox on it: without a window manager a window asked
// to go full screen keeps its size, where a user's would fill the screen. Every process of a
// launch is in a process group of its own, ended whole by close().
//
// Classic WebDriver has no scripts run before the page's own and no console or network events.
// The launch gives a probe script (`inject`) that the test's server puts before the page's own
// scripts in every document: it runs the init scripts, and keeps what the page prints, throws
// and fetches in a queue in the top document, which the launch empties every few milliseconds.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export const webkitDriverPath = process.env.VINDARA_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';

// How often the probe's queue is read: a trace line reaches the test at most this late.
const pollMs = 10;

const keys = {
  Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009', Alt: '\uE00A', Escape: '\uE00C',
  Space: ' ', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
};
const element = 'element-6066-11e4-a52e-4f735466cecf';

function probe(initScripts) {
  return `(() => {
  let top = null;
  try { top = window.top.__vindaraProbe || null; } catch (e) { top = null; }
  const queue = top ? top.queue : [];
  if (!top) window.__vindaraProbe = { queue, take: () => queue.splice(0) };
  else window.__vindaraProbe = window.top.__vindaraProbe;
  for (const type of ['debug', 'log', 'info', 'warn', 'error']) {
    const write = console[type];
    console[type] = function (...args) {
      queue.push(['console', type, args.map(String).join(' ')]);
      return write.apply(this, args);
    };
  }
  // Looked at once the page's own listeners had it: an error the page handled is no page error.
  addEventListener('error', (e) => setTimeout(() => { if (!e.defaultPrevented) queue.push(['pageerror', e.message]); }));
  addEventListener('unhandledrejection', (e) => queue.push(['pageerror', String(e.reason && e.reason.message || e.reason)]));
  new PerformanceObserver((list) => { for (const e of list.getEntries()) queue.push(['request', e.name]); })
    .observe({ type: 'resource', buffered: true });
})();
${initScripts.map((s) => `try { ${s}\n} catch (e) { console.error('init script: ' + e.message); }`).join('\n')}
`;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Whatever is still running when the test process leaves without closing its browser (a failed
// assertion's path that skipped close(), a timeout) is ended on the way out.
const running = new Set();
process.on('exit', () => {
  for (const child of running) try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
});

// A child in a process group of its own, so that what it starts ends with it.
function start(command, args, env, extraFd = false) {
  const child = spawn(command, args, { env, detached: true, stdio: ['ignore', 'ignore', 'pipe', ...(extraFd ? ['pipe'] : [])] });
  running.add(child);
  child.on('exit', () => running.delete(child));
  child.log = '';
  child.stderr.on('data', (d) => { if (child.log.length < 20000) child.log += d; });
  child.exited = new Promise((resolve) => child.on('exit', resolve));
  return child;
}

async function end(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  try { process.kill(-child.pid, 'SIGTERM'); } catch { return; }
  const timer = setTimeout(() => { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ } }, 3000);
  await child.exited;
  clearTimeout(timer);
}

// The first line a child writes on its extra descriptor (Xvfb's display number).
function firstLine(child, what, timeout = 10000) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start: ${child.log}`)), timeout);
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) { clearTimeout(timer); resolve(text.trim()); }
    });
    child.on('exit', () => { clearTimeout(timer); reject(new Error(`${what} ended: ${child.log}`)); });
  });
}

class Driver {
  constructor(base) {
    this.base = base;
    this.queue = Promise.resolve();
  }

  async request(method, url, body) {
    // A driver that stopped answering fails the command rather than the test's whole time.
    const response = await fetch(this.base + url, {
      method,
      signal: AbortSignal.timeout(60000),
      headers: { 'content-type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${url}: ${answer.value && answer.value.error}: ${answer.value && answer.value.message}`);
    return answer.value;
  }

  // One command, or a few that must not be split (into a frame and out), at a time: the probe's
  // reader and the test would otherwise interleave theirs.
  serial(work) {
    const result = this.queue.then(work);
    this.queue = result.catch(() => {});
    return result;
  }

  call(method, url, body) {
    return this.serial(() => this.request(method, url, body));
  }
}

const script = (fn, arg) => (typeof fn === 'function'
  ? { script: `return (${fn}).apply(null, arguments)`, args: arg === undefined ? [] : [arg] }
  : { script: `return (${fn});`, args: [] });

// `read()`'s answer once `done(answer)` holds, read every few milliseconds for at most `timeout`
// ms; `missing(answer)` says what was still wrong.
async function until(read, done, missing, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    const answer = await read();
    if (done(answer)) return answer;
    if (Date.now() > end) throw new Error(missing(answer));
    await new Promise((resolve) => setTimeout(resolve, pollMs));
  }
}

// Sizes MiniBrowser's window so that its viewport is width x height CSS pixels. The window is
// the viewport plus the toolbar, whose height is known only once the window is shown; and the
// web process takes a new size a while after the window has it (a resize asked while one is on
// its way waits for it), so a read right after a resize can give the size of one before. The
// viewport is as wide as the window, and each size asked differs in width from the one before:
// a read counts only once its width is the one asked. First the window is made a pixel
// narrower (or wider) than wanted, the toolbar's height read at that size, then the window made
// the viewport plus the toolbar. Gives the window's size.
async function sizeViewport(driver, session, width, height) {
  const inPage = (fn) => () => driver.request('POST', session + '/execute/sync', script(fn));
  const rect = () => driver.request('GET', session + '/window/rect');
  // Sized before the window manager has mapped the window, the window would take the size the
  // manager gives it on the map.
  await until(inPage(() => document.visibilityState), (state) => state === 'visible',
    (state) => `MiniBrowser's window was not shown (the page is ${state})`);
  const resize = async (asked) => {
    await driver.request('POST', session + '/window/rect', { x: 0, y: 0, ...asked });
    return until(inPage(() => [innerWidth, innerHeight]), ([w]) => w === asked.width,
      ([w, h]) => `MiniBrowser's viewport is ${w}x${h} in a window asked to be ${asked.width}x${asked.height}`);
  };
  for (let tries = 0; ; ++tries) {
    const [[now], { width: wide }] = [await inPage(() => [innerWidth])(), await rect()];
    const probe = { width: [width - 1, width + 1, width - 2].find((w) => w !== now && w !== wide), height };
    const [, seen] = await resize(probe);
    const sized = { width, height: height + height - seen };
    const [w, h] = await resize(sized);
    if (w === width && h === height) return sized;
    if (tries === 3) throw new Error(`MiniBrowser's viewport is ${w}x${h}, not ${width}x${height}, with a toolbar of ${height - seen} pixels`);
  }
}

export async function launch({ width = 1024, height = 768, dpr = 1, initScripts = [] }) {
  if (!fs.existsSync(webkitDriverPath)) throw new Error(`no ${webkitDriverPath}: run scripts/install-browser-deps`);
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vindara-webkit-'));
  const children = [];
  let session = null, driver = null, polling = null, closed = false, windowed = null;
  const handlers = { console: [], pageerror: [], request: [] };

  async function close() {
    if (closed) return;
    closed = true;
    await polling;
    if (session) await driver.request('DELETE', session).catch(() => {});
    for (const child of children.reverse()) await end(child);
    fs.rmSync(home, { recursive: true, force: true });
  }

  try {
    const xvfb = start('Xvfb', ['-displayfd', '3', '-screen', '0', `${width * dpr}x${height * dpr}x24`, '-nolisten', 'tcp', '-noreset'], process.env, true);
    children.push(xvfb);
    const display = ':' + (await firstLine(xvfb, 'Xvfb'));
    const env = {
      ...process.env, DISPLAY: display, GDK_BACKEND: 'x11', GDK_SCALE: String(dpr), NO_AT_BRIDGE: '1',
      HOME: home, XDG_CACHE_HOME: path.join(home, 'cache'), XDG_DATA_HOME: path.join(home, 'data'),
      XDG_CONFIG_HOME: path.join(home, 'config'), XDG_RUNTIME_DIR: home,
    };
    // openbox runs its startup command once it manages the screen; it leaves no descriptor open
    // to the command, so the sign is a file.
    const ready = path.join(home, 'window-manager-ready');
    const wm = start('openbox', ['--sm-disable', '--startup', `touch '${ready}'`], env);
    children.push(wm);
    for (let tries = 0; !fs.existsSync(ready); ++tries) {
      if (wm.exitCode !== null || tries > 400) throw new Error(`openbox did not start: ${wm.log}`);
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
    const port = await freePort();
    const webdriver = start(webkitDriverPath, [`--port=${port}`, '--host=127.0.0.1'], env);
    children.push(webdriver);
    driver = new Driver(`http://127.0.0.1:${port}`);
    for (let tries = 0; ; ++tries) {
      try {
        await driver.request('GET', '/status');
        break;
      } catch (e) {
        if (webdriver.exitCode !== null || tries > 200) throw new Error(`WebKitWebDriver did not start: ${webdriver.log}`);
        await new Promise((resolve) => setTimeout(resolve, 25));
      }
    }
    const created = await driver.request('POST', '/session', { capabilities: { alwaysMatch: { pageLoadStrategy: 'normal' } } });
    session = `/session/${created.sessionId}`;
    windowed = await sizeViewport(driver, session, width, height);
  } catch (e) {
    await close();
    throw e;
  }

  const execute = (fn, arg) => driver.call('POST', session + '/execute/sync', script(fn, arg));

  // Once the window has the size of the page's state, and the viewport is width x height in it:
  // in full screen the screen's, else the one the launch gave it. Going into full screen,
  // MiniBrowser hides its toolbar and the window manager then sizes the window to the screen;
  // coming out, the toolbar comes back and the manager gives the window its size again. Between
  // the two the viewport is another size, and the web process may still answer with the size
  // before a change after the window has taken it (see sizeViewport): the window's own rect says
  // which change has come.
  async function settled() {
    const read = async () => {
      const [full, w, h] = await execute(() => [!!document.fullscreenElement, innerWidth, innerHeight]);
      const rect = await driver.call('GET', session + '/window/rect');
      return { full, w, h, rect, wanted: full ? { width, height } : windowed };
    };
    await until(read, ({ w, h, rect, wanted }) => rect.width === wanted.width && rect.height === wanted.height && w === width && h === height,
      ({ full, w, h, rect, wanted }) => `MiniBrowser's window is ${rect.width}x${rect.height} with a viewport of ${w}x${h}${full ? ' in full screen' : ''}, not ${wanted.width}x${wanted.height} with ${width}x${height}`,
      10000);
  }

  async function poll() {
    while (!closed) {
      let taken = [];
      try {
        taken = await driver.call('POST', session + '/execute/sync', {
          script: 'return window.__vindaraProbe ? window.__vindaraProbe.take() : []', args: [],
        });
      } catch {
        // Between two documents there is none to ask.
      }
      for (const [kind, ...rest] of taken || []) for (const handler of handlers[kind] || []) handler(...rest);
      await new Promise((resolve) => setTimeout(resolve, pollMs));
    }
  }

  const actions = (list) => driver.call('POST', session + '/actions', { actions: list });
  const keyActions = (chord) => {
    const names = chord.split('+').map((k) => {
      if (keys[k]) return keys[k];
      if ([...k].length === 1) return k;
      throw new Error(`no WebDriver key for ${k}`);
    });
    return [
      ...names.map((value) => ({ type: 'keyDown', value })),
      ...names.reverse().map((value) => ({ type: 'keyUp', value })),
    ];
  };
  const pointer = (list) => actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: list }]);
  let at = { x: 0, y: 0 };
  const mouse = {
    async move(x, y, { steps = 1 } = {}) {
      const from = at;
      const list = [];
      for (let i = 1; i <= steps; ++i)
        list.push({ type: 'pointerMove', origin: 'viewport', duration: 0,
          x: Math.round(from.x + ((x - from.x) * i) / steps), y: Math.round(from.y + ((y - from.y) * i) / steps) });
      at = { x, y };
      await pointer(list);
    },
    down: () => pointer([{ type: 'pointerDown', button: 0 }]),
    up: () => pointer([{ type: 'pointerUp', button: 0 }]),
    async click(x, y) {
      at = { x, y };
      await pointer([{ type: 'pointerMove', origin: 'viewport', duration: 0, x, y }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]);
    },
  };
  const find = async (selector) => (await driver.call('POST', session + '/element', { using: 'css selector', value: selector }))[element];

  const browser = {
    engine: 'webkit',
    inject: probe(initScripts),
    size: { width, height, dpr },
    page: {
      evaluate: execute,
      title: () => driver.call('GET', session + '/title'),
      keyboard: { press: (key) => actions([{ type: 'key', id: 'keyboard', actions: keyActions(key) }]) },
      mouse,
      click: async (selector) => driver.call('POST', `${session}/element/${await find(selector)}/click`, {}),
      focus: (selector) => execute((s) => document.querySelector(s).focus(), selector),
    },
    on(kind, handler) {
      handlers[kind].push(handler);
    },
    async goto(url) {
      polling = polling || poll();
      await driver.call('POST', session + '/url', { url });
    },
    async frameEvaluate(fn) {
      return driver.serial(async () => {
        const frame = (await driver.request('POST', session + '/element', { using: 'css selector', value: 'iframe' }))[element];
        await driver.request('POST', session + '/frame', { id: { [element]: frame } });
        try {
          return await driver.request('POST', session + '/execute/sync', script(fn));
        } finally {
          await driver.request('POST', session + '/frame', { id: null });
        }
      });
    },
    settled,
    async screenshot() {
      await settled();
      // WebKit's screenshot is the page as last drawn: a change the page has just made (the ended
      // page's link over the desktop) shows once a frame has been drawn after it, which the
      // second animation frame from now says.
      await driver.call('POST', session + '/execute/async', {
        script: 'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
        args: [],
      });
      return Buffer.from(await driver.call('GET', session + '/screenshot'), 'base64');
    },
    close,
  };
  return browser;
}
