// The page's other roads: the intro's close box (where it was placed, and after a drag of its
// title bar), the keys the browser would otherwise take, leaving full screen during the capture,
// a browser that refuses full screen, a device pixel ratio of 2, a browser that cannot run the
// program at all, the downloads that fail, break off, stall or arrive garbled, and the loading shown.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, it } from 'node:test';

import { engine, screenshot, slack } from './lib/browser.mjs';
import { config, docs, noPage, saveScreen } from './lib/config.mjs';
import { completed, desktop, introClient, introCloseBox, introFrame, introTitle, screen, sitStill, user } from './lib/drive.mjs';
import { differ, differAll, pixel, readPng } from './lib/png.mjs';
import { Run } from './lib/session.mjs';

async function shoot(run, name) {
  const png = await screenshot(run.browser);
  saveScreen(name, png);
  return readPng(png);
}

function sameAsHeadless(got, stage, what) {
  const problem = differAll(got, readPng(docs(`${stage}.png`)));
  assert.equal(problem, null, `${what} differs from docs/${stage}.png: ${problem}`);
}

// What the program's document says: the page itself, or the one frame of a host page.
function inProgram(run, fn) {
  return run.framed ? run.browser.frameEvaluate(fn) : run.page.evaluate(fn);
}

// Where in `got`, at most `reach` pixels right of and below `corner`, the block `where` of `want`
// lies: its top row compared first, so most places are ruled out at once.
function findBlock(got, want, where, corner, reach) {
  for (let y = corner.y; y <= corner.y + reach; ++y)
    for (let x = corner.x; x <= corner.x + reach; ++x) {
      let same = true;
      for (let i = 0; same && i < where.width; ++i) same = pixel(got, x + i, y) === pixel(want, where.x + i, where.y);
      if (same && !differ(got, [x, y], want, [where.x, where.y], [where.width, where.height])) return { x, y };
    }
  return null;
}

async function pageState(run) {
  return inProgram(run, () => ({
    fullscreen: !!document.fullscreenElement,
    cursor: getComputedStyle(document.getElementById('screen')).cursor,
  }));
}

// framed: the program runs in the one frame of the host page at `url`.
async function open({ framed = false, ...options } = {}) {
  const run = await Run.open(config.site, config.tools, options);
  run.framed = framed;
  // A page that never starts fails the test, and must not leave its browser behind.
  try {
    await run.state('running');
    await run.line(/^present Form1 /);
  } catch (e) {
    await run.close();
    throw e;
  }
  return run;
}

// From the intro to the capture window by keys; the sit-still notice's close line.
async function toCapture(run) {
  const you = user(run, 'keys');
  // In a host page the keys go where the focus is: into the program's frame.
  if (run.framed) await run.page.focus('iframe');
  await you.start();
  const notice = await run.line(sitStill);
  await run.line(/^present notice /, { from: notice.index });
  await you.dismiss();
  const closed = await run.line(/^notice close$/, { from: notice.index });
  await run.line(/^fullscreen request$/, { from: closed.index });
  return closed;
}

// The completion notice comes 5 s after the sit-still notice closed, whatever the full screen did.
async function completionAfter(run, closed) {
  const done = await run.line(completed, { from: closed.index });
  const late = done.ms - closed.ms - 5000;
  assert.ok(Math.abs(late) <= slack, `the completion notice came ${late.toFixed(1)} ms off its time`);
  return done;
}

const each = { timeout: 60000 };

describe(`the page beside the sequence in ${engine}`, { skip: noPage }, () => {
  const closings = [
    { name: 'at its place', drag: null },
    { name: 'after its title bar was dragged by 50,40', drag: [50, 40] },
  ];
  for (const { name, drag } of closings) {
    it(`the intro's close box ends the program, ${name}`, each, async () => {
      const run = await open();
      try {
        const { mouse } = run.page;
        let box = introCloseBox;
        if (drag) {
          await mouse.move(introTitle.x, introTitle.y);
          await mouse.down();
          await mouse.move(introTitle.x + drag[0], introTitle.y + drag[1], { steps: 5 });
          await mouse.up();
          // A move traces nothing: the window is looked for where it should now be, the whole
          // of it as the headless screen draws it at its place.
          const intro = readPng(docs('intro.png'));
          const where = [introFrame.x + drag[0], introFrame.y + drag[1]];
          const size = [introClient.width + 6, introClient.height + 25];
          let problem = 'no picture taken';
          for (const end = Date.now() + 5000; problem && Date.now() < end;)
            problem = differ(await shoot(run, 'intro-dragged'), where, intro, [introFrame.x, introFrame.y], size);
          assert.equal(problem, null, `the intro is not at ${where} after the drag`);
          box = { x: introCloseBox.x + drag[0], y: introCloseBox.y + drag[1] };
        }
        await mouse.click(box.x, box.y);
        await run.line(/^terminate$/);
        await run.state('ended');
        assert.ok(!run.lines.some((l) => /^show Form2/.test(l.event)), 'the progress window showed');
      } finally {
        await run.close();
      }
    });
  }

  // However far a title bar is dragged, part of it stays on the page to be taken again: past the
  // right edge 40 pixels of it beside the edge, past the bottom the whole bar above it.
  it('keeps a window dragged past the page\'s edges within reach', each, async () => {
    const run = await open();
    try {
      const { mouse } = run.page;
      const drag = async (from, to) => {
        const before = run.lines.length;
        await mouse.move(from.x, from.y);
        await mouse.down();
        await mouse.move(to.x, to.y, { steps: 5 });
        await mouse.up();
        return (await run.line(/^moved Form1 /, { from: before })).event;
      };
      const grip = introTitle.y - introFrame.y;
      assert.equal(await drag({ x: introFrame.x + 8, y: introTitle.y }, { x: screen.width - 1, y: introTitle.y }),
        `moved Form1 ${screen.width - 43},${introFrame.y}`);
      assert.equal(await drag({ x: screen.width - 20, y: introTitle.y }, { x: screen.width - 20, y: screen.height - 1 }),
        `moved Form1 ${screen.width - 43},${screen.height - 22}`);
      // Taken at what is left of it and brought back, its start button works where it is drawn.
      assert.equal(await drag({ x: screen.width - 20, y: screen.height - 22 + grip },
        { x: introFrame.x + 23, y: introTitle.y }), `moved Form1 ${introFrame.x},${introFrame.y}`);
      await user(run, 'mouse').start();
      await run.line(/^hide Form1$/);
    } finally {
      await run.close();
    }
  });

  it('keeps the keys it uses from the browser: no focus leaves the page, nothing scrolls', each, async () => {
    // By the key's code: WebKitGTK names the key of Shift+Tab "Unidentified".
    const seenBy = `addEventListener('keydown', (e) => setTimeout(() =>
      console.debug('vindara-key ' + e.code + ' ' + e.defaultPrevented)), true);`;
    const run = await open({ initScripts: [seenBy] });
    try {
      const focused = () => run.page.evaluate(() => document.activeElement && document.activeElement.id);
      const before = await focused();
      // Each key with the focus it leaves in the intro: the memo and the start button are its
      // only tab stops, and the arrows and Space on the read-only memo change nothing.
      const keys = [
        ['Tab', 'Button1'], ['Shift+Tab', 'Memo1'], ['ArrowDown', 'Memo1'], ['ArrowUp', 'Memo1'],
        ['ArrowRight', 'Memo1'], ['ArrowLeft', 'Memo1'], ['Space', 'Memo1'], ['Tab', 'Button1'], ['Tab', 'Memo1'],
      ];
      for (const [key, control] of keys) {
        const seen = run.console.length;
        await run.page.keyboard.press(key);
        const name = key.replace(/^Shift\+/, '');
        const line = await run.wait(() => run.console.slice(seen).find((l) => l.startsWith(`debug: vindara-key ${name} `)), 5000,
          () => `the page did not see ${key}`);
        assert.ok(line.endsWith(' true'), `the browser kept its own handling of ${key}`);
        assert.equal(await focused(), before, `${key} moved the page's focus`);
        const focus = [...run.lines].reverse().find((l) => /^focus Form1\./.test(l.event));
        assert.equal(focus.event, `focus Form1.${control}`, `after ${key}`);
      }
      assert.deepEqual(await run.page.evaluate(() => [scrollX, scrollY]), [0, 0]);
      assert.ok(!run.lines.some((l) => /^hide Form1/.test(l.event)), 'a key started the sequence');
    } finally {
      await run.close();
    }
  });

  it('writes no trace without ?trace in its address', each, async () => {
    const run = await Run.open(config.site, config.tools, { query: '' });
    try {
      await run.state('running');
      // Events that would each write a line: focus moving, the sequence starting. The progress
      // window covering the desktop shows that the program has taken them.
      await run.page.keyboard.press('Tab');
      await run.page.keyboard.press('Enter');
      let covered = false;
      for (const end = Date.now() + 10000; !covered && Date.now() < end;)
        covered = pixel(await shoot(run, 'untraced-progress'), 1000, 700) !== desktop;
      assert.ok(covered, 'the progress window did not show');
      assert.deepEqual(run.lines, [], 'trace lines without ?trace');
    } finally {
      await run.close();
    }
  });

  it('goes on with the sequence when the user leaves full screen during the capture', each, async () => {
    const run = await open();
    try {
      const closed = await toCapture(run);
      await run.line(/^fullscreen enter$/, { from: closed.index });
      // A browser takes Escape for itself in full screen and leaves it, and the page may see the
      // key too (headless chromium passes it on without leaving): both, whichever comes first.
      await run.page.keyboard.press('Escape');
      await run.page.evaluate(() => document.fullscreenElement && document.exitFullscreen().catch(() => {}));
      await run.line(/^fullscreen leave$/, { from: closed.index });
      const state = await pageState(run);
      assert.deepEqual(state, { fullscreen: false, cursor: 'none' });
      await run.whole('Form3', screen);
      sameAsHeadless(await shoot(run, 'escape-capture'), 'capture', 'the capture window out of full screen');
      const done = await completionAfter(run, closed);
      await run.line(/^present notice /, { from: done.index });
      await user(run, 'keys').dismiss();
      await run.line(/^jpeg decode Form2\.Image1 /, { from: done.index });
      assert.equal(run.lines.filter((l) => l.event === 'fullscreen leave').length, 1, 'full screen was left twice');
    } finally {
      await run.close();
    }
  });

  // A browser that says no: the capture window covers the page instead and the sequence goes on.
  const host = `<!doctype html><meta charset="utf-8"><title>Vindara</title>
<style>html,body{margin:0;overflow:hidden}iframe{display:block;border:0;width:100vw;height:100vh}</style>
<iframe src="/?trace" allow="fullscreen 'none'"></iframe>`;
  const refusals = [
    { name: 'the request is rejected', shot: 'rejected', initScripts: [`Element.prototype.requestFullscreen = function () {
        return Promise.reject(new TypeError('Permissions check failed')); };`] },
    { name: 'the browser has no Fullscreen API', shot: 'no-api', initScripts: [`delete Element.prototype.requestFullscreen;
        delete Element.prototype.webkitRequestFullscreen;
        Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false });`] },
    { name: 'the page is in a frame without permission', shot: 'frame', framed: true, url: '/host.html', query: '',
      extra: { '/host.html': { type: 'text/html; charset=utf-8', body: Buffer.from(host) } } },
  ];
  for (const { name, shot, ...options } of refusals) {
    it(`covers the page when ${name}`, each, async () => {
      const run = await open(options);
      try {
        const closed = await toCapture(run);
        await run.line(/^fullscreen refused$/, { from: closed.index });
        await run.line(/^cursor Form3 none$/, { from: closed.index });
        const shown = await run.line(/^present Form3 /, { from: closed.index });
        assert.equal(shown.event, `present Form3 0,0 ${screen.width}x${screen.height}`);
        assert.deepEqual(await pageState(run), { fullscreen: false, cursor: 'none' });
        sameAsHeadless(await shoot(run, `refused-${shot}`), 'capture', 'the capture window covering the page');
        await completionAfter(run, closed);
        assert.ok(!run.lines.some((l) => l.event === 'fullscreen enter'), 'full screen entered after all');
        assert.deepEqual(run.foreignRequests(), []);
      } finally {
        await run.close();
      }
    });
  }

  // The page at a device pixel ratio of 2 lays the forms out as the headless backend does at
  // 192 pixels per inch, so the text is drawn at twice the size rather than stretched: the
  // intro's client area is the headless one's, pixel for pixel, and so is the whole screen, the
  // frame grown with the density on both. As on X11 the stored places are the screen's pixels, so
  // the outer corner stays at 192,114 device pixels.
  it('draws the intro at a device pixel ratio of 2 as the headless backend does at 192 pixels per inch', each, async () => {
    const run = await open({ dpr: 2 });
    try {
      const canvas = await run.page.evaluate(() => {
        const c = document.getElementById('screen');
        const r = c.getBoundingClientRect();
        return { width: c.width, height: c.height, css: [r.width, r.height] };
      });
      assert.deepEqual(canvas, { width: 2 * screen.width, height: 2 * screen.height, css: [screen.width, screen.height] });
      const sharp = await shoot(run, 'dpr2-intro');
      assert.equal(sharp.width, 2 * screen.width);
      const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vindara-dpr2-'));
      let headless;
      try {
        fs.writeFileSync(path.join(work, 'intro.scn'), 'shot intro.png\n');
        execFileSync(config.scenario, ['--screen', `${2 * screen.width}x${2 * screen.height}`, '--dpi', '192', 'intro.scn'], { cwd: work, stdio: 'ignore' });
        headless = readPng(path.join(work, 'intro.png'));
      } finally {
        fs.rmSync(work, { recursive: true, force: true });
      }
      // A block of the headless intro the size of its client area, looked for near the frame's
      // corner: where the page put the window.
      const client = { x: introClient.x, y: introClient.y, width: 2 * introClient.width, height: 2 * introClient.height };
      const corner = introFrame;
      const found = findBlock(sharp, headless, client, corner, 64);
      assert.ok(found, `the headless client area at 192 ppi is nowhere within 64 pixels right of and below ${corner.x},${corner.y}`);
      assert.equal(differ(sharp, [found.x, found.y], headless, [client.x, client.y], [client.width, client.height]), null);
      assert.equal(differAll(sharp, headless), null, 'the screen at a ratio of 2 differs from the headless one at 192 ppi');
    } finally {
      await run.close();
    }
  });

  // Every way the page can fail to start, the download's faults served by the test server: the
  // sentence the loader says (and a link to try again wherever trying again may help), and no
  // error or rejection left uncaught on the way. A stall is said once no byte came for the
  // loader's limit (30 s), which the server makes sure of by never sending the rest.
  const failures = [
    { name: 'has no WebAssembly', shot: 'no-wasm', says: /saknar WebAssembly\.$/, again: false, initScripts: ['delete globalThis.WebAssembly;'] },
    { name: 'cannot load the program', shot: 'load', says: /gick inte att hämta\.$/, block: [/\.wasm$/] },
    { name: 'gets no face', shot: 'face', says: /gick inte att hämta\.$/, faults: [{ path: /DejaVuSans-Bold\.[0-9a-f]+\.ttf$/, fault: 'missing' }] },
    { name: 'gets the program\'s script cut short', shot: 'js-cut', says: /ofullständig eller skadad\.$/, faults: [{ path: /\.js$/, fault: 'cut' }] },
    // Whether the browser had the answer's head in hand before the drop is its own affair (firefox
    // now and then not): either sentence is true.
    { name: 'loses the connection half way through the program', shot: 'wasm-broken', says: /(ofullständig eller skadad|gick inte att hämta)\.$/,
      faults: [{ path: /\.wasm$/, fault: 'broken' }] },
    { name: 'gets a face cut short', shot: 'face-cut', says: /ofullständig eller skadad\.$/, faults: [{ path: /LiberationSans-Regular\.[0-9a-f]+\.ttf$/, fault: 'cut' }] },
    { name: 'cannot compile the program', shot: 'wasm-garbled', says: /ofullständig eller skadad\.$/, faults: [{ path: /\.wasm$/, fault: 'garbled' }] },
    { name: 'gets no more of the program half way', shot: 'wasm-stall', says: /slutade komma fram\.$/, faults: [{ path: /\.wasm$/, fault: 'stall' }], wait: 60000 },
  ];
  for (const { name, shot, says, again = true, faults, wait = 15000, ...options } of failures) {
    it(`says so in one sentence when the browser ${name}`, { timeout: wait + 30000 }, async () => {
      const run = await Run.open(config.site, config.tools, { ...options, serving: { faults } });
      try {
        await run.state('failed', wait);
        const text = await run.page.evaluate(() => document.body.innerText.trim());
        const [sentence, ...rest] = text.split('\n');
        assert.match(sentence, /^[^\n]{20,300}[.!]$/, `not one readable sentence: ${JSON.stringify(text)}`);
        assert.equal((sentence.match(/[.!?](\s|$)/g) || []).length, 1, `more than one sentence: ${text}`);
        assert.match(sentence, says);
        assert.deepEqual(rest, again ? ['Försök igen'] : [], `the way to try again: ${JSON.stringify(text)}`);
        if (again) {
          const link = await run.page.evaluate(() => document.querySelector('#message a').href);
          assert.equal(new URL(link).pathname, '/');
        }
        assert.ok(!run.states.some((s) => s.state === 'running'));
        // Give a rejection that nobody took the moment it takes the browser to report it.
        await run.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
        assert.deepEqual(run.console.filter((l) => l.startsWith('pageerror: ')), [], 'an error was left uncaught');
        saveScreen(`failed-${shot}`, await screenshot(run.browser));
      } finally {
        await run.close();
      }
    });
  }

  // The loading shows from the page's first paint, in the bytes of the program's files that have
  // come, until the intro: the server holds the program's code half way until the test has seen it.
  it('shows how much of the program has come while it loads, then the intro', each, async () => {
    const run = await Run.open(config.site, config.tools, { serving: { faults: [{ path: /\.wasm$/, fault: 'gate' }] } });
    try {
      const seen = () => run.page.evaluate(() => {
        const p = document.querySelector('#loading progress');
        return { state: document.documentElement.dataset.vindara, shown: !!p && !p.closest('[hidden]') && p.getClientRects().length > 0,
                 value: p ? p.value : -1, name: p ? p.closest('label').textContent.trim() : '' };
      });
      let now;
      for (const end = Date.now() + 15000; Date.now() < end;) {
        now = await seen();
        if (now.value > 0) break;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      assert.equal(now.state, 'loading');
      assert.ok(now.shown, 'no progress shown while the program loads');
      assert.equal(now.name, 'Vindara laddas');
      assert.ok(now.value > 0 && now.value < 1, `the progress is ${now.value} with half the program's code there`);
      run.server.release();
      await run.state('running');
      await run.line(/^present Form1 /);
      const after = await seen();
      assert.ok(!after.shown, 'the progress still shows over the intro');
      assert.equal(after.value, 1);
      assert.deepEqual(run.console.filter((l) => l.startsWith('pageerror: ')), []);
    } finally {
      await run.close();
    }
  });
});
