// Debian's chromium, headless, driven through the DevTools protocol by playwright-core from
// BUILD/browser-tools (scripts/install-browser-deps). Each launch has a fresh profile folder of
// its own, removed when it closes, so no run sees another's cache or permissions.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

export const chromiumPath = process.env.VINDARA_CHROMIUM || '/usr/bin/chromium';

// No traffic of the browser's own (updates, sync, field trials, QUIC probes): the network log
// of a run is then the page's alone.
export const chromiumFlags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

function client(tools) {
  const where = path.join(path.resolve(tools), 'package.json');
  if (!fs.existsSync(path.join(tools, 'node_modules', 'playwright-core')))
    throw new Error(`no DevTools client in ${tools}: run scripts/install-browser-deps`);
  return createRequire(where)('playwright-core');
}

// `mobile`: the page on a phone or tablet with a touch screen, emulated through the protocol
// (emulate()) and not by the client, so that a test can turn it or zoom it while it runs.
export async function launch({ tools, width = 1024, height = 768, dpr = 1, initScripts = [], mobile = false }) {
  if (!fs.existsSync(chromiumPath)) throw new Error(`no ${chromiumPath}: run scripts/install-browser-deps`);
  const { chromium } = client(tools);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vindara-chromium-'));
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: chromiumPath,
      headless: true,
      args: chromiumFlags,
      ...(mobile ? { viewport: null } : { viewport: { width, height }, screen: { width, height }, deviceScaleFactor: dpr }),
    });
  } catch (e) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  for (const script of initScripts) await context.addInitScript(script);
  const page = context.pages()[0] || (await context.newPage());
  const cdp = await context.newCDPSession(page);
  const browser = {
    engine: 'chromium',
    context,
    page,
    cdp,
    size: { width, height, dpr },
    mobile,
    on(kind, handler) {
      if (kind === 'console') page.on('console', (m) => handler(m.type(), m.text()));
      else if (kind === 'pageerror') page.on('pageerror', (e) => handler(e.message));
      else if (kind === 'request') context.on('request', (r) => handler(r.url()));
    },
    goto: (url) => page.goto(url),
    frameEvaluate: (fn) => page.frames().find((f) => f !== page.mainFrame()).evaluate(fn),
    // Under the client's emulated device pixel ratio the protocol gives CSS pixels unless the clip
    // asks for the ratio's scale; an emulated phone's screen comes in its device pixels as it is.
    // The size is the one at the moment: emulate() changes it.
    async screenshot() {
      const { width: w, height: h, dpr: ratio } = browser.size;
      const { data } = await cdp.send('Page.captureScreenshot', { format: 'png', clip: { x: 0, y: 0, width: w, height: h, scale: mobile ? 1 : ratio } });
      return Buffer.from(data, 'base64');
    },
    async close() {
      await context.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
  if (mobile) {
    try {
      await emulate(browser, { width, height, dpr });
      await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    } catch (e) {
      await browser.close();
      throw e;
    }
  }
  return browser;
}

// A phone's or tablet's screen of width x height CSS pixels at device pixel ratio dpr, on its
// side when wider than tall, as the browser there reports it; called again, the device is turned
// (or zoomed: the ratio and the CSS size change together, as the browser's zoom changes them).
export async function emulate(browser, { width, height, dpr }) {
  const landscape = width > height;
  await browser.cdp.send('Emulation.setDeviceMetricsOverride', {
    mobile: true, width, height, deviceScaleFactor: dpr, screenWidth: width, screenHeight: height,
    screenOrientation: landscape ? { angle: 90, type: 'landscapePrimary' } : { angle: 0, type: 'portraitPrimary' },
  });
  browser.size = { width, height, dpr };
}
