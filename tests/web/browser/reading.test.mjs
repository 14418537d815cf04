// What a screen reader finds in the page at each stage of a run by keys: the ARIA copy as the
// reader is offered it (every element not hidden, in the order it is read, with its role and
// name), and in chromium the browser's own accessibility tree too, through the DevTools protocol.
// The windows are named as a user sees them, each step is read with its marker, a notice's message
// once, the capture window covers for a reader what it covers on the screen (a reader's click on
// the covered quit button ends nothing), and the frame is named by the picture it shows.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { engine } from './lib/browser.mjs';
import { config, noPage } from './lib/config.mjs';
import { completed, sitStill, user } from './lib/drive.mjs';
import { Run } from './lib/session.mjs';

const steps = ['Kontrollerar din hårdvara...', 'Kalibrerar kontrastfilter', 'Scannar EMV-område', 'FOTOGRAFERAR!'];

// The copy as offered: `role "name"` for each element outside hidden and inert parts, in document
// order, the read text standing for the name where the element is read as it stands.
function offered(run) {
  return run.page.evaluate(() => [...document.querySelectorAll('[data-node]')]
    .filter((e) => !e.closest('[hidden]') && !e.closest('[inert]'))
    .map((e) => {
      const role = e.getAttribute('role');
      const read = role === 'status' || role === 'generic';
      const described = e.getAttribute('aria-describedby');
      const description = described ? document.getElementById(described)?.textContent : e.getAttribute('aria-description');
      return `${role} "${read ? e.textContent : e.getAttribute('aria-label')}"` + (description ? ` (${description})` : '');
    }));
}

// The copy follows the program a little after it draws (the browser idles first): the first
// reading `check` takes, or the last one in the error.
async function settled(run, check, what) {
  let got, problem = 'not read';
  for (const end = Date.now() + 5000; problem && Date.now() < end;) {
    got = await offered(run);
    problem = check(got);
    if (problem) await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.equal(problem, null, `${what}: ${problem}\n${got.join('\n')}`);
  return got;
}

const has = (want) => (got) => (want.every((w) => got.includes(w)) ? null : `missing ${want.filter((w) => !got.includes(w)).join(', ')}`);

// Chromium's accessibility tree: the names of the nodes it does not ignore, by role.
async function axNodes(run) {
  const { nodes } = await run.cdp.send('Accessibility.getFullAXTree');
  return nodes.filter((n) => !n.ignored).map((n) => ({ role: n.role?.value, name: n.name?.value || '', description: n.description?.value || '' }));
}

describe(`what a screen reader finds in ${engine}`, { skip: noPage }, () => {
  it('reads each stage by name, each step with its marker, each notice once, nothing the capture window covers', { timeout: 90000 }, async () => {
    const run = await Run.open(config.site, config.tools);
    try {
      await run.state('running');
      await run.line(/^present Form1 /);
      const you = user(run, 'keys');
      await settled(run, has(['dialog "Vindara 1.0"', 'textbox "Vindara 1.0"', 'button "PÅBÖRJA FOTOGRAFERING!!!"']), 'the intro');

      await you.start();
      const notice = await run.line(sitStill);
      await run.line(/^present notice /, { from: notice.index });
      // Behind the notice: the steps in reading order, each with its marker where it has one.
      const progress = await settled(run, (got) => {
        const read = got.filter((g) => g.startsWith('status '));
        const want = [steps[0], 'OK!', steps[1], 'OK!', steps[2], 'OK!', steps[3]].map((t) => `status "${t}"`);
        return JSON.stringify(read) === JSON.stringify(want) ? null : `read ${read.join(', ')}`;
      }, 'the steps');
      assert.ok(progress.includes('region "Fotografering"'), 'the progress window is not named by its purpose');
      assert.ok(!progress.some((g) => g.includes('"Form2"')));
      // The notice's message once: as its description, from the one element holding it.
      const message = progress.filter((g) => g.includes('NU KOMMER FOTOGRAFERINGEN'));
      assert.equal(message.length, 2, `the message: ${message.join(' | ')}`);
      assert.ok(message.some((g) => /^alertdialog "Vindara" \(NU KOMMER/.test(g)), 'the notice is not described by its message');
      assert.ok(message.some((g) => /^generic "NU KOMMER/.test(g)), 'the message is read again as a status');
      if (engine === 'chromium') {
        const ax = await axNodes(run);
        const box = ax.find((n) => n.role === 'alertdialog');
        assert.ok(box && box.name === 'Vindara' && box.description.startsWith('NU KOMMER'), 'chromium reads no notice described by its message');
        assert.ok(!ax.some((n) => n.role === 'status' && n.name.includes('NU KOMMER')), 'chromium reads the message as a status too');
      }

      await you.dismiss();
      await run.line(/^present Form3 /, { from: notice.index });
      // The capture window covers the progress window for a reader too: only the capture window.
      const covered = await settled(run, (got) => (got.some((g) => /Fotografering|AVSLUTA|OK!|Fotografiet/.test(g)) ? 'the covered window is offered' : null)
        || has(['region "fotografering pågår!"'])(got), 'the capture');
      assert.deepEqual(covered, ['region "fotografering pågår!"', 'group "+"']);
      if (engine === 'chromium') {
        const names = (await axNodes(run)).map((n) => n.name);
        assert.ok(!names.some((n) => /AVSLUTA|Fotografering$|Fotografiet/.test(n)), `chromium offers the covered window: ${names.join(', ')}`);
      }
      // A reader's click on the covered quit button's element, which it may still hold: nothing.
      const clicked = await run.page.evaluate(() => {
        const quit = [...document.querySelectorAll('[data-node]')].find((e) => e.getAttribute('aria-label') === 'AVSLUTA / AVBRYT');
        if (!quit) return false;
        quit.click();
        return true;
      });
      assert.ok(clicked, 'the quit button has left the copy altogether');
      const done = await run.line(completed, { from: notice.index });
      assert.ok(!run.lines.some((l) => l.event === 'terminate'), 'the covered quit button ended the program');
      await run.line(/^present notice /, { from: done.index });
      await settled(run, has(['alertdialog "Vindara" (FOTOGRAFERING SLUTFÖRD! Tryck på OK för att se resultatet.)']), 'the completion notice');

      await you.dismiss();
      await run.line(/^jpeg decode Form2\.Image1 /, { from: done.index });
      // Uncovered, the progress window is back as it was, its frame named by the picture.
      await settled(run, has(['region "Fotografering"', 'status "OK!"', 'group "Fotografiet"',
        'img "Fotografiet" (En ung orangutang med röd päls, gapande mun och grön tröja.)', 'button "AVSLUTA / AVBRYT"']), 'the reveal');
      if (engine === 'chromium') {
        const ax = await axNodes(run);
        assert.ok(ax.some((n) => n.role === 'image' && n.name === 'Fotografiet' && n.description.startsWith('En ung orangutang')),
          'chromium reads no picture with its description');
        assert.ok(ax.some((n) => n.role === 'button' && n.name === 'AVSLUTA / AVBRYT'), 'chromium lost the quit button');
      }
      await you.quit();
      await run.line(/^terminate$/, { from: done.index });
    } finally {
      await run.close();
    }
  });
});
