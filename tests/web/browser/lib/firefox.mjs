// Debian's firefox-esr, headless, driven over WebDriver BiDi by puppeteer-core from
// BUILD/browser-tools (scripts/install-browser-deps). Each launch has a fresh profile folder of
// its own, removed when it closes.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

export const firefoxPath = process.env.VINDARA_FIREFOX || '/usr/bin/firefox-esr';

function client(tools) {
  const where = path.join(path.resolve(tools), 'package.json');
  if (!fs.existsSync(path.join(tools, 'node_modules', 'puppeteer-core')))
    throw new Error(`no WebDriver BiDi client in ${tools}: run scripts/install-browser-deps`);
  return createRequire(where)('puppeteer-core');
}

// Puppeteer presses one key at a time; the tests spell a chord as playwright does, "Shift+Tab",
// and the space bar "Space", which puppeteer's BiDi keyboard knows only as " ".
async function press(keyboard, chord) {
  const keys = chord.split('+');
  const key = keys.pop().replace(/^Space$/, ' ');
  for (const modifier of keys) await keyboard.down(modifier);
  await keyboard.press(key);
  for (const modifier of keys.reverse()) await keyboard.up(modifier);
}

export async function launch({ tools, width = 1024, height = 768, dpr = 1, initScripts = [] }) {
  if (!fs.existsSync(firefoxPath)) throw new Error(`no ${firefoxPath}: run scripts/install-browser-deps`);
  const puppeteer = client(tools);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vindara-firefox-'));
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: firefoxPath,
      headless: true,
      userDataDir: profile,
      defaultViewport: null,
      // The headless screen is this size rather than its default 1366x768, so that full screen
      // is the page's size, as it is in the other engines.
      env: { ...process.env, MOZ_HEADLESS_WIDTH: String(width), MOZ_HEADLESS_HEIGHT: String(height) },
      extraPrefsFirefox: {
        // Full screen at once, without the notice that would cover the page's top.
        'full-screen-api.transition-duration.enter': '0 0',
        'full-screen-api.transition-duration.leave': '0 0',
        'full-screen-api.warning.timeout': 0,
        'full-screen-api.warning.delay': -1,
        // No traffic of the browser's own.
        'network.captive-portal-service.enabled': false,
        'network.connectivity-service.enabled': false,
        'network.dns.disablePrefetch': true,
        'network.prefetch-next': false,
      },
    });
  } catch (e) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  let page;
  try {
    // The window's first tab never has the focus in a headless firefox, and a document without
    // it is refused full screen: a tab of the test's own has it.
    const first = await browser.pages();
    page = await browser.newPage();
    for (const tab of first) await tab.close();
    // The launch's default viewport is for pages opened later, not the first one.
    await page.setViewport({ width, height, deviceScaleFactor: dpr });
    for (const script of initScripts) await page.evaluateOnNewDocument(script);
  } catch (e) {
    await browser.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  return {
    engine: 'firefox',
    // Firefox runs preload scripts in a frame's first, blank document only, not in the one the
    // frame then loads: the page's server puts them in frames.
    inject: `if (window.top !== window) {\n${initScripts.map((s) => `try { ${s}\n} catch (e) { console.error('init script: ' + e.message); }`).join('\n')}\n}`,
    page: {
      evaluate: (fn, ...args) => page.evaluate(fn, ...args),
      title: () => page.title(),
      keyboard: { press: (key) => press(page.keyboard, key) },
      mouse: page.mouse,
      click: (selector) => page.click(selector),
      focus: (selector) => page.focus(selector),
    },
    size: { width, height, dpr },
    on(kind, handler) {
      if (kind === 'console') page.on('console', (m) => handler(m.type(), m.text()));
      else if (kind === 'pageerror') page.on('pageerror', (e) => handler(e.message));
      else if (kind === 'request') page.on('request', (r) => handler(r.url()));
    },
    goto: (url) => page.goto(url),
    frameEvaluate: (fn) => page.frames().find((f) => f !== page.mainFrame()).evaluate(fn),
    async screenshot() {
      return Buffer.from(await page.screenshot({ type: 'png' }));
    },
    async close() {
      await browser.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}
