// The whole run in a real browser (the engine VINDARA_ENGINE names), once by keys and once by mouse: each stage's picture against
// the headless backend's picture of the same moment (docs/*.png, `make screenshots`), the
// revealed picture against libjpeg's decode, the full screen and the hidden pointer of the
// capture, the times between the stages, the ended page, and nothing asked of the network but
// the page's own files.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { engine, screenshot, slack } from './lib/browser.mjs';
import { config, docs, noPage, saveScreen } from './lib/config.mjs';
import { completed, desktop, frameOf, introClient, screen, sitStill, user } from './lib/drive.mjs';
import { differ, differAll, pixel, readPng, readPpm } from './lib/png.mjs';
import { Run } from './lib/session.mjs';

// The panel that shows the picture: 313x313 at 0,84 of the progress window, the picture's
// pixels from 120,16 on (windows/unit2.dfm).
const frame = { x: 0, y: 84, size: 313 };
const pictureOffset = { x: 120, y: 16 };

// Whatever the page runs on must not be the eval the page's policy forbids: a violation is
// reported on the console for the test to see.
const watchPolicy = `addEventListener('securitypolicyviolation', (e) =>
  console.debug('vindara-policy ' + e.violatedDirective + ' ' + e.blockedURI), true);`;

let reference;
before(() => {
  if (noPage) return;
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vindara-reference-'));
  try {
    execFileSync(config.referenceDecode, [path.join(config.source, 'picture', 'orangutan.jpg'), path.join(work, 'picture.ppm')]);
    reference = readPpm(path.join(work, 'picture.ppm'));
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

async function shoot(run, name) {
  const png = await screenshot(run.browser);
  saveScreen(name, png);
  return readPng(png);
}

// The screenshot once the window's pixels that follow trace line `after` are on the canvas;
// `whole`: once the window, which covers the page, is there at the page's settled size.
async function shootAfter(run, form, after, name, { whole = false } = {}) {
  await run.line(new RegExp(`^present ${form} `), { from: after.index });
  if (whole) await run.whole(form, screen);
  return shoot(run, name);
}

function near(actual, nominal, what) {
  assert.ok(Math.abs(actual - nominal) <= slack, `${what}: ${actual.toFixed(1)} ms, wanted ${nominal} ms within ${slack}`);
}

function sameAsHeadless(got, stage) {
  const problem = differAll(got, readPng(docs(`${stage}.png`)));
  assert.equal(problem, null, `the ${stage} stage differs from docs/${stage}.png: ${problem}`);
}

describe(`the whole sequence in ${engine}`, { skip: noPage }, () => {
  for (const by of ['keys', 'mouse']) {
    it(`by ${by}`, { timeout: 90000 }, async () => {
      const run = await Run.open(config.site, config.tools, { initScripts: [watchPolicy] });
      const you = user(run, by);
      try {
        await run.state('running');
        assert.equal(await run.page.title(), 'Vindara');
        assert.deepEqual(await run.page.evaluate(() => [...document.querySelectorAll('canvas')].map((c) => c.id)), ['screen'], 'not one canvas');
        const shown = await run.line(/^present Form1 /);
        const { x, y, width, height } = introClient;
        assert.equal(shown.event, `present Form1 ${x},${y} ${width}x${height}`, 'the intro is not at its place');
        const intro = await shoot(run, `${by}-intro`);
        sameAsHeadless(intro, 'intro');

        await you.start();
        const start = await run.line(/^timer Form2\.Timer1 on$/);
        const step = await run.line(/^visible Form2\.Label5$/, { from: start.index });
        const steps = await shootAfter(run, 'Form2', step, `${by}-steps`);
        // The picture must be of the time between the second and the third step.
        assert.ok(!run.lines.slice(step.index).some((l) => /Label6/.test(l.event)), 'the third step came before the picture was taken');
        sameAsHeadless(steps, 'steps');
        near(step.ms - start.ms, 4000, 'second step');

        const notice = await run.line(sitStill, { from: start.index });
        near(notice.ms - start.ms, 8000, 'sit-still notice');
        const noticeShot = await shootAfter(run, 'notice', notice, `${by}-notice`);
        const box = run.presented('notice');
        const outer = frameOf(box);
        assert.ok(Math.abs(outer.x + outer.width / 2 - screen.width / 2) <= 1 && Math.abs(outer.y + outer.height / 2 - screen.height / 2) <= 1,
          `the notice's frame at ${outer.x},${outer.y} ${outer.width}x${outer.height} is not centred in the page`);
        sameAsHeadless(noticeShot, 'notice');

        await you.dismiss(box);
        const closed = await run.line(/^notice close$/, { from: notice.index });
        const early = run.lines.slice(0, closed.index).find((l) => l.event.startsWith('fullscreen'));
        assert.equal(early, undefined, `full screen before the capture window: ${early && `${early.ms} ${early.event}`}`);
        const request = await run.line(/^fullscreen request$/, { from: closed.index });
        await run.line(/^fullscreen enter$/, { from: request.index });
        await run.line(/^cursor Form3 none$/, { from: closed.index });
        const capture = await shootAfter(run, 'Form3', closed, `${by}-capture`, { whole: true });
        const page = await run.page.evaluate(() => ({
          fullscreen: !!document.fullscreenElement,
          cursor: getComputedStyle(document.getElementById('screen')).cursor,
        }));
        assert.deepEqual(page, { fullscreen: true, cursor: 'none' });
        sameAsHeadless(capture, 'capture');

        const done = await run.line(completed, { from: closed.index });
        near(done.ms - closed.ms, 5000, 'completion notice after the sit-still notice closed');
        sameAsHeadless(await shootAfter(run, 'notice', done, `${by}-completion`), 'completion');

        await you.dismiss(run.presented('notice'));
        const decoded = await run.line(/^jpeg decode Form2\.Image1 500x375 24$/, { from: done.index });
        await run.line(/^fullscreen leave$/, { from: done.index });
        const reveal = await shootAfter(run, 'Form2', decoded, `${by}-reveal`, { whole: true });
        assert.equal(await run.page.evaluate(() => !!document.fullscreenElement), false, 'the page is still full screen');
        const picture = differ(reveal, [frame.x, frame.y], reference, [pictureOffset.x, pictureOffset.y], [frame.size, frame.size]);
        assert.equal(picture, null, `the revealed picture is not libjpeg's decode: ${picture}`);
        // Around the picture, the headless backend's picture of the same moment.
        const headless = readPng(docs('reveal.png'));
        for (let y = 0; y < frame.size; ++y)
          headless.rgb.set(reveal.rgb.subarray(((frame.y + y) * screen.width) * 3, ((frame.y + y) * screen.width + frame.size) * 3), (frame.y + y) * screen.width * 3);
        assert.equal(differAll(reveal, headless), null, 'around the picture, the revealed stage differs from docs/reveal.png');

        await you.quit();
        await run.line(/^terminate$/, { from: decoded.index });
        await run.state('ended');
        const ended = await shoot(run, `${by}-ended`);
        const link = await run.page.evaluate(() => {
          const links = [...document.querySelectorAll('a')];
          const r = links[0] && links[0].getBoundingClientRect();
          return { count: links.length, text: links[0] && links[0].textContent.trim(), box: r && [r.left, r.top, r.right, r.bottom] };
        });
        assert.equal(link.count, 1, 'the ended page has not one link');
        assert.equal(link.text, 'Starta igen');
        // The empty desktop everywhere but where the link is.
        const [left, top, right, bottom] = link.box;
        let covered = 0;
        for (let y = 0; y < ended.height; ++y)
          for (let x = 0; x < ended.width; ++x)
            if ((x < left - 1 || x > right || y < top - 1 || y > bottom) && pixel(ended, x, y) !== desktop) ++covered;
        assert.equal(covered, 0, `${covered} pixels of the ended page outside the link are not the desktop`);
        assert.equal(await run.page.title(), 'Vindara');

        // The link starts the program again, in the same tab.
        const seen = run.states.length;
        await run.page.click('a');
        await run.wait(() => run.states.slice(seen).find((s) => s.state === 'running'), 15000,
          () => `the link did not start the program again (the page went ${run.states.slice(seen).map((s) => s.state).join(' -> ')})`);

        const violations = run.console.filter((l) => l.includes('vindara-policy'));
        assert.deepEqual(violations, [], 'the page broke its own content security policy');
        assert.deepEqual(run.foreignRequests(), [], 'the page asked for more than its own files');
      } finally {
        await run.close();
      }
    });
  }
});
