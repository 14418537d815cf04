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

  // Opens `query` (e.g. '?trace') of the site in a fresh browser. Options as for launch(), plus
  // `extra` (more files for the server) and `url` (a path of the server other than '/').
  // `block`: URL patterns whose requests fail, as a file that cannot be loaded. `serving`: how the
  // server sends the files (server.mjs). `beforeNavigation(run)`: set up the browser (an emulated
  // network, a slower processor) before the page is asked for.
  static async open(site, tools, { query = '?trace', url = '/', extra = {}, block = [], serving = {}, beforeNavigation,
    ...options } = {}) {
    const run = new Run();
    run.server = await serve(site, { extra, ...serving });
    try {
      run.browser = await launch({ tools, ...options, initScripts: [watchState, ...(options.initScripts || [])] });
    } catch (e) {
      await run.server.close();
      throw e;
    }
    const { context, page } = run.browser;
    run.page = page;
    run.cdp = run.browser.cdp;
    context.on('request', (request) => run.requests.push(request.url()));
    for (const pattern of block) await context.route(pattern, (route) => route.abort('failed'));
    const frames = (message) => {
      const text = message.text();
      const m = message.type() === 'debug' && text.match(/^vindara (\d+(?:\.\d+)?) (.*)$/);
      const s = message.type() === 'debug' && text.match(/^vindara-page (\d+(?:\.\d+)?) (\S+)$/);
      if (m) run.add({ ms: Number(m[1]), event: m[2] });
      else if (s) run.addState({ ms: Number(s[1]), state: s[2] });
      else run.note(`${message.type()}: ${text}`);
    };
    page.on('console', frames);
    page.on('pageerror', (error) => run.note(`pageerror: ${error.message}`));
    if (beforeNavigation) await beforeNavigation(run);
    await page.goto(run.server.origin + url + query);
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
