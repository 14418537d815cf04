// The page on phones and tablets, emulated in chromium with a touch screen: the whole sequence by
// touch alone, upright, on its side and turned at every stage, each stage's picture the headless
// backend's on a screen of the same size and density, every window and button inside the
// viewport, and the accessibility copy's boxes where the controls are drawn; a phone's toolbar
// coming and going; a finger's and a pen's own gestures (a double tap, a swipe, a long press, a
// title bar dragged, a pinch); and the density following the browser's zoom and another screen's
// ratio.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { emulate, screenshot } from './lib/browser.mjs';
import { config, noPage, saveScreen } from './lib/config.mjs';
import { completed, sitStill } from './lib/drive.mjs';
import { centre, headless, headlessDecodes, headlessPicture, node } from './lib/headless.mjs';
import { differAll, readPng } from './lib/png.mjs';
import { Run } from './lib/session.mjs';
import { doubleTap, longPress, swipe, tap } from './lib/touch.mjs';

// The page's queries of the screen's resolution, kept where the test can reach them: emulation
// changes the ratio without telling them, as a real screen's change would.
const keepQueries = `(() => {
  const queries = window.vindaraQueries = [], ask = window.matchMedia.bind(window);
  window.matchMedia = (query) => { const list = ask(query); queries.push(list); return list; };
})();`;

async function open(device) {
  const run = await Run.open(config.site, config.tools, { mobile: true, initScripts: [keepQueries], ...device });
  await run.state('running');
  await run.line(/^present Form1 /);
  return run;
}

// The density the program laid its windows out at last: the device's own until it said otherwise.
function densityOf(run) {
  const said = [...run.lines].reverse().find((l) => /^density \d+$/.test(l.event));
  return said ? Number(said.event.split(' ')[1]) : Math.round(96 * run.browser.size.dpr);
}

// The canvas is the visible viewport in device pixels, and shown at exactly that size: nothing
// stretched, nothing under the edges.
async function canvasScreen(run) {
  const page = await run.page.evaluate(() => {
    const c = document.getElementById('screen'), r = c.getBoundingClientRect(), v = visualViewport;
    return { width: c.width, height: c.height, css: [r.left, r.top, r.width, r.height], view: [v.width * v.scale, v.height * v.scale], ratio: devicePixelRatio };
  });
  const { dpr } = run.browser.size;
  assert.equal(page.ratio, dpr);
  assert.deepEqual([page.width, page.height], page.view.map((l) => Math.round(l * dpr)), 'the canvas is not the viewport in device pixels');
  const [left, top, width, height] = page.css;
  assert.deepEqual([left, top], [0, 0]);
  assert.ok(Math.abs(width * dpr - page.width) < 0.5 && Math.abs(height * dpr - page.height) < 0.5,
    `the canvas of ${page.width}x${page.height} pixels is shown ${width}x${height} CSS pixels large at ${dpr}`);
  return { width: page.width, height: page.height };
}

// The page's accessibility copy: every element a screen reader would find, with its box in CSS
// pixels, and whether it is shown.
function mirror(run) {
  return run.page.evaluate(() => [...document.querySelectorAll('[data-node]')].map((e) => {
    const r = e.getBoundingClientRect();
    return { role: e.getAttribute('role'), label: e.getAttribute('aria-label'), shown: !e.closest('[hidden]'), box: [r.left, r.top, r.width, r.height] };
  }));
}

const mirrorRole = { 'push button': ['button'], dialog: ['dialog', 'alertdialog'] };

// What is wrong with the copy against the headless tree of the same moment: a button or a box
// missing from it or in another place than the one it is drawn at, or an element outside the
// viewport. Null when nothing is.
function mirrorProblem(elements, reference, { dpr, width, height }) {
  for (const n of reference.nodes) {
    if (!mirrorRole[n.role] || !n.states.includes('showing')) continue;
    const e = elements.find((m) => m.shown && mirrorRole[n.role].includes(m.role) && m.label === n.name);
    if (!e) return `no ${n.role} "${n.name}" in the copy`;
    const want = [n.x, n.y, n.width, n.height].map((l) => l / dpr);
    if (e.box.some((l, i) => Math.abs(l - want[i]) > 1))
      return `${n.path} is at ${e.box.join(',')} in the copy, drawn at ${want.map((l) => l.toFixed(1)).join(',')}`;
  }
  const out = elements.find((e) => e.shown && (e.box[0] < -1 || e.box[1] < -1 || e.box[0] + e.box[2] > width / dpr + 1 || e.box[1] + e.box[3] > height / dpr + 1));
  return out ? `the ${out.role} "${out.label}" at ${out.box.join(',')} lies outside the viewport` : null;
}

// The copy follows the program a little after it draws: it is made when the browser is idle.
async function mirrorMatches(run, reference, screen, what) {
  let problem = 'not looked at';
  for (const end = Date.now() + 5000; problem && Date.now() < end;) {
    problem = mirrorProblem(await mirror(run), reference, { dpr: run.browser.size.dpr, ...screen });
    if (problem) await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.equal(problem, null, `${what}: ${problem}`);
}

// Every shown window inside the screen, as the headless tree of the same layout has them.
function inside(reference, screen, what) {
  for (const n of reference.nodes) {
    if (!n.states.includes('showing') || n.path.includes('.Image1')) continue;
    assert.ok(n.x >= 0 && n.y >= 0 && n.x + n.width <= screen.width && n.y + n.height <= screen.height,
      `${what}: ${n.path} at ${n.x},${n.y} ${n.width}x${n.height} is not inside the ${screen.width}x${screen.height} screen`);
  }
}

// A stage as the page shows it now against the headless backend's on the same screen at the
// same density: the picture, pixel for pixel, and the accessibility copy. The headless stage.
async function sameStage(run, stage, what) {
  const screen = await canvasScreen(run);
  const reference = headless(screen, densityOf(run)).stages[stage];
  inside(reference, screen, what);
  const png = await screenshot(run.browser);
  saveScreen(`mobile-${what.replace(/\W+/g, '-')}`, png);
  const problem = differAll(readPng(png), reference.picture);
  assert.equal(problem, null, `${what} differs from the headless ${stage} at ${screen.width}x${screen.height} and ${densityOf(run)} ppi: ${problem}`);
  await mirrorMatches(run, reference, screen, what);
  return reference;
}

// The device turned (or its viewport otherwise changed) and the program done with it: every
// window laid out again at the density chosen, where one was. The browser tells a page of a new
// ratio alone only through its resolution queries, which emulation leaves unsaid: `tell` says it
// as the browser would.
async function turn(run, device, waitFor, { tell = false } = {}) {
  const from = run.lines.length;
  await emulate(run.browser, device);
  if (tell)
    await run.page.evaluate(() => vindaraQueries.filter((q) => /resolution/.test(q.media))
      .forEach((q) => q.dispatchEvent(new MediaQueryListEvent('change', { media: q.media, matches: q.matches }))));
  const moved = await run.wait(() => {
    const later = run.lines.slice(from);
    const density = later.findIndex((l) => /^density /.test(l.event));
    return later.slice(density + 1).find((l) => waitFor.test(l.event));
  }, 15000, () => `nothing of ${waitFor} presented after the turn to ${device.width}x${device.height}`);
  return moved;
}

const upright = (d) => ({ ...d, width: Math.min(d.width, d.height), height: Math.max(d.width, d.height) });
const onItsSide = (d) => ({ ...d, width: Math.max(d.width, d.height), height: Math.min(d.width, d.height) });

// From the intro to the end by touch alone; `turned(stage, next)` may turn the device at each
// stage, before its picture is compared, and returns what it waited for (or nothing).
async function sequence(run, name, turned = async () => {}) {
  const tapOn = async (stage, path) => tap(run, centre(node(headless(await canvasScreen(run), densityOf(run)).stages[stage], path), run.browser.size.dpr));
  await turned('intro');
  await sameStage(run, 'intro', `${name}, the intro`);
  await tapOn('intro', 'Form1.Button1');
  const start = await run.line(/^hide Form1$/);
  const step = await run.line(/^visible Form2\.Label5$/, { from: start.index });
  await run.line(/^present Form2 /, { from: step.index });
  await turned('steps');
  await sameStage(run, 'steps', `${name}, the steps`);
  assert.ok(!run.lines.slice(step.index).some((l) => /Label6/.test(l.event)), 'the third step came before the picture was taken');

  const notice = await run.line(sitStill, { from: start.index });
  await run.line(/^present notice /, { from: notice.index });
  await turned('notice');
  await sameStage(run, 'notice', `${name}, the sit-still notice`);
  await tapOn('notice', 'OK');
  const closed = await run.line(/^notice close$/, { from: notice.index });
  // A tap is the user's action the browser asks for before it goes full screen.
  await run.line(/^fullscreen enter$/, { from: closed.index });
  await run.line(/^present Form3 /, { from: closed.index });
  await turned('capture');
  await sameStage(run, 'capture', `${name}, the capture`);

  const done = await run.line(completed, { from: closed.index });
  await run.line(/^present notice /, { from: done.index });
  await turned('completion');
  await sameStage(run, 'completion', `${name}, the completion notice`);
  await tapOn('completion', 'OK');
  const decoded = await run.line(/^jpeg decode Form2\.Image1 /, { from: done.index });
  await run.line(/^present Form2 /, { from: decoded.index });
  await turned('reveal');
  await sameStage(run, 'reveal', `${name}, the revealed picture`);

  await tapOn('reveal', 'Form2.Button1');
  await run.line(/^terminate$/, { from: decoded.index });
  await run.state('ended');
  // One tap, one click: a second click from the browser's compatibility events would have come
  // to a later window or a box.
  assert.equal(run.lines.filter((l) => /^notice open/.test(l.event)).length, 2, 'not two notices');
  assert.ok(!run.lines.some((l) => /^menu open/.test(l.event)), 'a tap opened a menu');
  assert.deepEqual(run.foreignRequests(), []);
  return decoded;
}

const each = { timeout: 120000 };

describe('the page on phones and tablets', { skip: noPage }, () => {
  const devices = [
    { name: 'a phone held upright', width: 360, height: 780, dpr: 3 },
    { name: 'a phone on its side', width: 844, height: 390, dpr: 3 },
    { name: 'a tablet held upright', width: 800, height: 1280, dpr: 2 },
    // Too small for the intro at its stored place even at the smallest density: put where it fits.
    { name: 'a viewport of 320x240', width: 320, height: 240, dpr: 1 },
  ];
  for (const { name, ...device } of devices) {
    it(`runs the whole sequence by touch on ${name}`, each, async () => {
      const run = await open(device);
      try {
        await sequence(run, name);
      } finally {
        await run.close();
      }
    });
  }

  // At each stage the phone is turned, the other way each time: every window laid out again at
  // the density that fits the viewport then, as a start at that density would lay it out.
  it('runs the whole sequence by touch on a phone turned at every stage', each, async () => {
    const phone = { width: 412, height: 915, dpr: 2.625 };
    const run = await open(phone);
    // The upright phone's headless pictures made first, for the stages that last but seconds; the
    // other way round's are made at the intro, which waits.
    headless(await canvasScreen(run), densityOf(run));
    let side = false;
    const waitFor = { intro: /^present Form1 /, steps: /^present Form2 /, notice: /^present notice /,
                      capture: /^present Form3 /, completion: /^present notice /, reveal: /^present Form2 / };
    const densities = [densityOf(run)];
    try {
      const decoded = await sequence(run, 'a turned phone', async (stage) => {
        side = !side;
        await turn(run, side ? onItsSide(phone) : upright(phone), waitFor[stage]);
        densities.push(densityOf(run));
      });
      // The picture decoded as often as the headless backend decodes it on the same change of
      // density, and at most once for each: once at the reveal, and again for the density the
      // last turn brought where the core draws it anew.
      const decodes = run.lines.slice(decoded.index).filter((l) => /^jpeg decode /.test(l.event)).length;
      assert.equal(decodes, headlessDecodes(await canvasScreen(run), densities.at(-2), densities.at(-1)),
        'the page decoded the picture another number of times than the headless backend');
      assert.ok(decodes <= 2, `the picture was decoded ${decodes} times at the reveal and one turn after it`);
      assert.ok(new Set(densities).size > 1, 'turning the phone changed nothing: not a test of laying out again');
    } finally {
      await run.close();
    }
  });

  // A phone's toolbar coming takes a strip of the viewport, going gives it back: the canvas is
  // the part left visible, and the progress window covers it, nothing under the toolbar.
  it('follows a phone\'s toolbar as it comes and goes', each, async () => {
    const phone = { width: 360, height: 780, dpr: 3 }, toolbar = 56;
    const run = await open(phone);
    try {
      // The headless pictures made first: the steps stage lasts three seconds.
      const density = densityOf(run), screen = await canvasScreen(run);
      headless({ ...screen, height: screen.height - toolbar * phone.dpr }, density);
      await tap(run, centre(node(headless(screen, density).stages.intro, 'Form1.Button1'), phone.dpr));
      const step = await run.line(/^visible Form2\.Label5$/);
      await run.line(/^present Form2 /, { from: step.index });
      for (const height of [phone.height - toolbar, phone.height]) {
        await turn(run, { ...phone, height }, /^present Form2 /);
        assert.equal(densityOf(run), density, 'the toolbar changed the density');
        await sameStage(run, 'steps', `a phone ${height} CSS pixels tall, the steps`);
      }
      assert.ok(!run.lines.slice(step.index).some((l) => /Label6/.test(l.event)), 'the third step came before the pictures were taken');
    } finally {
      await run.close();
    }
  });

  it('takes a finger and a pen as a phone user means them: double tap, swipe, long press, title bar, pinch', each, async () => {
    const phone = { width: 360, height: 780, dpr: 3 };
    const run = await open(phone);
    try {
      const screen = await canvasScreen(run);
      const density = densityOf(run);
      const intro = headless(screen, density).stages.intro;
      const memo = centre(node(intro, 'Form1.Memo1'), phone.dpr);
      const still = async (what) => {
        const page = await run.page.evaluate(() => ({ scale: visualViewport.scale, scroll: [scrollX, scrollY, visualViewport.offsetLeft, visualViewport.offsetTop] }));
        assert.deepEqual(page, { scale: 1, scroll: [0, 0, 0, 0] }, `${what} zoomed or scrolled the page`);
      };

      // Neither a double tap nor a swipe on a window moves the page, and only a pinch is the
      // browser's. Headless chromium's touches zoom or scroll no page at all, so here the
      // outcome shows little: what the page asked of the browser is looked at too.
      assert.equal(await run.page.evaluate(() => getComputedStyle(document.getElementById('screen')).touchAction), 'pinch-zoom');
      // The double tap is the memo's double click: the word under it selected, as the headless
      // screen shows it after a double click there.
      const word = { x: memo.x - 40, y: memo.y };
      const selected = headlessPicture(screen, density, `dblclick ${Math.floor(word.x * phone.dpr)} ${Math.floor(word.y * phone.dpr)}`);
      assert.notEqual(differAll(selected, intro.picture), null, 'the double click selected nothing to see');
      const shown = await run.lines.length;
      await doubleTap(run, word);
      await run.line(/^present Form1 /, { from: shown });
      const tapped = readPng(await screenshot(run.browser));
      assert.equal(differAll(tapped, selected), null, 'a double tap on the memo is not its double click');
      await doubleTap(run, memo);
      await swipe(run, memo, { x: memo.x, y: memo.y - 150 });
      await swipe(run, memo, { x: memo.x - 100, y: memo.y });
      await still('a double tap or a swipe');

      // A finger held on the memo opens its menu, and a tap elsewhere closes it.
      const menu = await longPress(run, memo, () => run.line(/^menu open Form1\.Memo1$/));
      await run.line(/^present /, { from: menu.index });
      assert.equal(run.lines.filter((l) => /^menu open/.test(l.event)).length, 1, 'more than one menu opened');
      await tap(run, { x: 20, y: screen.height / phone.dpr - 20 });
      const closed = await run.line(/^menu close$/, { from: menu.index });
      // A pen held still is the same.
      const pen = (type) => run.cdp.send('Input.dispatchMouseEvent', { type, x: memo.x, y: memo.y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1, pointerType: 'pen' });
      await pen('mousePressed');
      const penMenu = await run.line(/^menu open Form1\.Memo1$/, { from: closed.index }).finally(() => pen('mouseReleased'));
      await tap(run, { x: 20, y: screen.height / phone.dpr - 20 });
      await run.line(/^menu close$/, { from: penMenu.index });

      // A finger on the title bar drags the window, and the copy goes with it.
      const form = node(intro, 'Form1');
      const titleBar = { x: (form.x + form.width / 3) / phone.dpr, y: (form.y - Math.round((10 * density) / 96)) / phone.dpr };
      const by = { x: -20, y: 100 };
      const before = await run.lines.length;
      await swipe(run, titleBar, { x: titleBar.x + by.x, y: titleBar.y + by.y });
      const moved = await run.line(/^moved Form1 /, { from: before });
      assert.equal(moved.event, `moved Form1 ${192 + by.x * phone.dpr},${114 + by.y * phone.dpr}`);
      const shifted = { nodes: intro.nodes.map((n) => (n.path.startsWith('Form1') ? { ...n, x: n.x + by.x * phone.dpr, y: n.y + by.y * phone.dpr } : n)) };
      await mirrorMatches(run, shifted, screen, 'after the drag');
      assert.ok(!run.lines.some((l) => /^hide Form1$/.test(l.event)), 'the drag started the sequence');
      await still('dragging a title bar');

      // A pinch is the browser's: the page is magnified and nothing is laid out again, though the
      // visual viewport shrinks to half. (The protocol's pinch by touch does nothing headless;
      // its default one zooms as a pinch does.)
      const presents = run.lines.length;
      await run.cdp.send('Input.synthesizePinchGesture', { x: memo.x, y: memo.y, scaleFactor: 2, gestureSourceType: 'default' });
      const scale = await run.page.evaluate(() => visualViewport.scale);
      assert.ok(scale > 1.5, `a pinch did not zoom the page (scale ${scale})`);
      assert.deepEqual(await canvasScreen(run), screen);
      assert.equal(densityOf(run), density);
      assert.ok(!run.lines.slice(presents).some((l) => /^density /.test(l.event)), 'a pinch laid the windows out again');
    } finally {
      await run.close();
    }
  });

  // A finger held on a push button is the right button's click there, which a button does not
  // take: the left press under it is cancelled first, as a desktop cancels a press when a menu
  // opens. Holding the start button starts nothing; holding the quit button ends nothing.
  it('clicks no push button a finger is held on', each, async () => {
    const phone = { width: 360, height: 780, dpr: 3 };
    const run = await open(phone);
    try {
      const { stages } = headless(await canvasScreen(run), densityOf(run));
      const at = (stage, path) => centre(node(stages[stage], path), phone.dpr);
      const hold = async (stage, path) => {
        const from = run.lines.length;
        await longPress(run, at(stage, path), () => run.line(/^long press$/, { from }));
      };
      await hold('intro', 'Form1.Button1');
      // The memo tapped after it: its focus comes once the page has taken the finger's lifting.
      const tapped = run.lines.length;
      await tap(run, at('intro', 'Form1.Memo1'));
      await run.line(/^focus Form1\.Memo1$/, { from: tapped });
      assert.ok(!run.lines.some((l) => /^hide Form1$/.test(l.event)), 'holding the start button started the sequence');

      await tap(run, at('intro', 'Form1.Button1'));
      const start = await run.line(/^hide Form1$/);
      await run.line(/^present Form2 /, { from: start.index });
      await hold('steps', 'Form2.Button1');
      await run.line(sitStill, { from: start.index });
      assert.ok(!run.lines.some((l) => /^terminate$/.test(l.event)), 'holding the quit button ended the program');
    } finally {
      await run.close();
    }
  });

  // A tablet turned upright at the same density, the sit-still notice open: laid out for the
  // wide screen it no longer fits where it was, and comes to the middle of the new one, as the
  // headless desktop brings it there when its screen turns so.
  it('brings an open notice back into view when the viewport no longer holds it', each, async () => {
    const tablet = { width: 1280, height: 800, dpr: 2 };
    const run = await open(tablet);
    try {
      const screen = await canvasScreen(run), density = densityOf(run);
      const { stages } = headless(screen, density);
      await tap(run, centre(node(stages.intro, 'Form1.Button1'), tablet.dpr));
      const notice = await run.line(sitStill);
      await run.line(/^present notice /, { from: notice.index });
      // The program hears only of its screen: the progress window behind the notice follows it.
      await turn(run, upright(tablet), /^present Form2 /);
      assert.equal(densityOf(run), density, 'the turn changed the density: not the case looked at');
      const turned = await canvasScreen(run);
      const moved = run.lines.slice(notice.index).find((l) => /^moved notice /.test(l.event));
      assert.ok(moved, 'the notice was not moved');
      const want = headlessPicture(screen, density, `click Form1.Button1\nwait 8000\nscreen ${turned.width}x${turned.height}`);
      const problem = differAll(readPng(await screenshot(run.browser)), want);
      assert.equal(problem, null, `the turned notice differs from the headless desktop's: ${problem}`);
    } finally {
      await run.close();
    }
  });

  // The browser's zoom changes the ratio and the CSS viewport together; a screen of another
  // density changes the ratio alone. Either way the canvas keeps the device's pixels and the
  // windows are laid out at the new density, as a start there would lay them out.
  const changes = [
    { name: 'the browser is zoomed to 150 %', from: { width: 1020, height: 765, dpr: 1 }, to: { width: 680, height: 510, dpr: 1.5 } },
    { name: 'the window is taken to a screen of twice the density', from: { width: 1024, height: 768, dpr: 1 }, to: { width: 1024, height: 768, dpr: 2 }, tell: true },
    { name: 'a phone is zoomed out', from: { width: 390, height: 844, dpr: 3 }, to: { width: 520, height: 1125, dpr: 2.25 } },
  ];
  for (const { name, from, to, tell } of changes) {
    it(`lays the intro out again when ${name}`, each, async () => {
      const run = await open(from);
      try {
        const before = densityOf(run);
        await sameStage(run, 'intro', `before ${name}`);
        await turn(run, to, /^present Form1 /, { tell });
        assert.notEqual(densityOf(run), before);
        await sameStage(run, 'intro', `after ${name}`);
      } finally {
        await run.close();
      }
    });
  }
});
