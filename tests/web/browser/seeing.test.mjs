// What the other tests rely on seeing in every engine, shown on a small page of their own: a
// check that "the page asked for nothing else" or "broke no policy" is worth something only where
// a request to another origin, a missing file, a thrown error and a frame's console reach the test
// (in WebKit through the probe the server injects, in the others through their protocols).
import assert from 'node:assert/strict';
import http from 'node:http';
import { describe, it } from 'node:test';

import { engine } from './lib/browser.mjs';
import { config } from './lib/config.mjs';
import { Run } from './lib/session.mjs';

// An icon of its own, as the site's page has: a page that names none has the browser ask for
// /favicon.ico by itself, a failed request this page did not make.
const html = (body) => ({ type: 'text/html; charset=utf-8', body: Buffer.from(`<!doctype html><html><head><meta charset="utf-8"><link rel="icon" href="data:,"></head><body>${body}</body></html>`) });
const js = (text) => ({ type: 'text/javascript; charset=utf-8', body: Buffer.from(text) });

describe(`what the tests see in ${engine}`, () => {
  it('sees requests to another origin, missing files, errors and a frame\'s console', { timeout: 60000 }, async () => {
    // The other origin: a second server on another port, which answers every request.
    const other = http.createServer((request, response) => { response.writeHead(204); response.end(); });
    await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
    const elsewhere = `http://127.0.0.1:${other.address().port}`;
    const extra = {
      '/host.html': html('<iframe src="/inner.html"></iframe><script src="/host.js"></script>'),
      '/host.js': js(`fetch('${elsewhere}/asked', { mode: 'no-cors' }).finally(() => console.debug('vindara 1.0 fetched'));
fetch('/missing.txt').finally(() => console.debug('vindara 2.0 missed'));`),
      '/inner.html': html('<script src="/inner.js"></script>'),
      '/inner.js': js(`console.debug('vindara 3.0 frame ' + window.seenFirst);
setTimeout(() => { throw new Error('thrown on purpose'); });`),
    };
    // Before every document's own scripts, in the frame's too.
    const initScripts = ['window.seenFirst = "yes";'];
    const run = await Run.open('/nonexistent-site', config.tools, { url: '/host.html', query: '', extra, initScripts });
    try {
      await run.line(/^fetched$/);
      await run.line(/^missed$/);
      assert.equal((await run.line(/^frame /)).event, 'frame yes', 'the start-up script did not run before the frame\'s own');
      await run.wait(() => run.console.find((l) => l.startsWith('pageerror: ') && l.includes('thrown on purpose')), 15000, () => 'no page error');
      // A resource's entry may come a moment after its promise settled.
      await run.wait(() => run.requests.some((u) => u.startsWith(elsewhere)), 5000, () => `the request to ${elsewhere} was not seen`);
      assert.deepEqual(run.foreignRequests().sort(), [`${elsewhere}/asked`, '/missing.txt (404)'].sort());
    } finally {
      await run.close();
      await new Promise((resolve) => other.close(resolve));
    }
  });
});
