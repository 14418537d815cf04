// One run of the page in a browser: the program's trace lines as they come (`vindara <ms> <event>`
// on console.debug with ?trace), every request the page makes, and waits for what the program
// says rather than for a time.
import { launch } from './browser.mjs';
import { serve } from './server.mjs';

// Says on the console when the page's state attribute changes, with the page's clock: the tests
// wait for it, and the start-up benchmark reads its time.
const watchState = `(() => {
  let last;
  const report = () => {
    const s = document.documentElement && document.documentElement.dataset.vindara;
    if (s && s !== last) { last = s; console.debug('vindara-page ' + performance.now().toFixed(1) + ' ' + s); }
  };
  new MutationObserver(report).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-vindara'] });
})();`;

export class Run {
  constructor() {
    this.lines = [];       // { ms, event }: ms is the page's performance.now()
    this.requests = [];    // every URL the page or its workers asked for
    this.console = [];     // everything else the page printed, for the failure message
    this.states = [];      // { ms, state }: the page's data-vindara as it changed
    this.waiters = [];
  }

  // Opens `query` (e.g. '?trace') of the site in a fresh browser of the engine that
  // VINDARA_ENGINE names (browser.mjs). Options as for launch(), plus `extra` (more files for the
  // server), `url` (a path of the server other than '/'), `block` (RegExps of paths whose
  // requests fail, as a file that cannot be loaded), `serving` (how the server sends the files,
  // server.mjs) and `beforeNavigation(run)` (set up the browser, an emulated network or a slower
  // processor, before the page is asked for).
  static async open(site, tools, { query = '?trace', url = '/', extra = {}, block = [], serving = {}, beforeNavigation,
    ...options } = {}) {
    const run = new Run();
    run.browser = await launch({ tools, ...options, initScripts: [watchState, ...(options.initScripts || [])] });
    try {
      run.server = await serve(site, { extra, ...serving, block, inject: run.browser.inject });
    } catch (e) {
      await run.browser.close();
      throw e;
    }
    run.page = run.browser.page;
    run.cdp = run.browser.cdp;
    run.browser.on('request', (address) => run.request(address));
    run.browser.on('console', (type, text) => {
      const m = type === 'debug' && text.match(/^vindara (\d+(?:\.\d+)?) (.*)$/);
      const s = type === 'debug' && text.match(/^vindara-page (\d+(?:\.\d+)?) (\S+)$/);
      if (m) run.add({ ms: Number(m[1]), event: m[2] });
      else if (s) run.addState({ ms: Number(s[1]), state: s[2] });
      else run.note(`${type}: ${text}`);
    });
    run.browser.on('pageerror', (message) => run.note(`pageerror: ${message}`));
    try {
      if (beforeNavigation) await beforeNavigation(run);
      await run.browser.goto(run.server.origin + url + query);
    } catch (e) {
      await run.close();
      throw e;
    }
    return run;
  }

  add(line) {
    this.lines.push(line);
    this.waiters = this.waiters.filter((w) => !w.check());
  }

  addState(state) {
    this.states.push(state);
    this.waiters = this.waiters.filter((w) => !w.check());
  }

  request(address) {
    this.requests.push(address);
    this.waiters = this.waiters.filter((w) => !w.check());
  }

  note(text) {
    this.console.push(text);
    this.waiters = this.waiters.filter((w) => !w.check());
  }

  // The first line matching `pattern` from index `from` on; waits for it when it has not come.
  line(pattern, { from = 0, timeout = 15000 } = {}) {
    const find = () => {
      for (let i = from; i < this.lines.length; ++i) if (pattern.test(this.lines[i].event)) return { ...this.lines[i], index: i };
      return null;
    };
    return this.wait(find, timeout, () => `no trace line ${pattern} within ${timeout} ms`);
  }

  // find()'s answer once it has one; an error saying what was missing after `timeout` ms.
  wait(find, timeout, missing) {
    const found = find();
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const waiter = {
        check: () => {
          const hit = find();
          if (hit) { clearTimeout(timer); resolve(hit); }
          return !!hit;
        },
      };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== waiter);
        reject(new Error(`${missing()}; the trace so far:\n${this.text()}\n${this.console.join('\n')}`));
      }, timeout);
      this.waiters.push(waiter);
    });
  }

  // When the page's state (document.documentElement.dataset.vindara) became `state`; waits
  // for it when it has not yet.
  state(state, timeout = 15000) {
    return this.wait(() => this.states.find((s) => s.state === state), timeout,
      () => `the page did not reach "${state}" (it went ${this.states.map((s) => s.state).join(' -> ') || 'nowhere'})`);
  }

  text() {
    return this.lines.map((l) => `${l.ms} ${l.event}`).join('\n');
  }

  // The last `present NAME x,y wxh` of a window: where its pixels reached the canvas.
  presented(name) {
    for (let i = this.lines.length - 1; i >= 0; --i) {
      const m = this.lines[i].event.match(/^present (\S+) (-?\d+),(-?\d+) (\d+)x(\d+)$/);
      if (m && m[1] === name) return { x: +m[2], y: +m[3], width: +m[4], height: +m[5] };
    }
    return null;
  }

  // Once `form`, which covers the page, was last presented whole at the viewport's size and the
  // viewport is `size`: a browser may pass through other sizes on its way into full screen and
  // out (WebKitGTK shows and hides its toolbar, then the window manager sizes the window), and the
  // page presents the window anew at each.
  async whole(form, size, timeout = 10000) {
    const end = Date.now() + timeout;
    let viewport;
    for (;;) {
      const seen = this.lines.length;
      await this.browser.settled?.();
      viewport = await this.page.evaluate(() => [innerWidth, innerHeight]);
      let last = null;
      for (let i = this.lines.length - 1; i >= 0 && !last; --i) {
        const m = this.lines[i].event.match(/^present (\S+) 0,0 (\d+)x(\d+)$/);
        if (m && m[1] === form && +m[2] === viewport[0]) last = { width: +m[2], height: +m[3] };
      }
      if (viewport[0] === size.width && viewport[1] === size.height && last && last.height === size.height) return;
      if (Date.now() > end) break;
      // A new line, or a moment for the browser's next resize.
      await this.wait(() => this.lines.length > seen, 50, () => '').catch(() => {});
    }
    throw new Error(`${form} was not presented whole at ${size.width}x${size.height} (the viewport is ${viewport.join('x')}); the trace so far:\n${this.text()}`);
  }

  // Requests for anything but the site's own files at the server's origin.
  foreignRequests() {
    // data: and blob: are made in the page and go to no network.
    const asked = this.requests.filter((u) => !u.startsWith(this.server.origin + '/') && !/^(data|blob):/.test(u));
    // A request that failed counts too, whoever made it: the browser asks for /favicon.ico by
    // itself when the page names no icon of its own.
    const missing = this.server.log.filter((e) => e.status !== 200).map((e) => `${e.path} (${e.status})`);
    return [...asked, ...missing];
  }

  async close() {
    await this.browser.close();
    await this.server.close();
  }
}
