// What a browser makes of the page as a link, beside running it: the tab's icon and the manifest a
// phone's home screen reads, fetched as the browser fetches them, under the page's own policy,
// and no request that fails (a browser asks for /favicon.ico by itself when a page names no icon).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';

import { config, noPage } from './lib/config.mjs';
import { Run } from './lib/session.mjs';

const watchPolicy = `addEventListener('securitypolicyviolation', (e) =>
  console.debug('vindara-policy ' + e.violatedDirective + ' ' + e.blockedURI), true);`;

describe('the page as a link', { skip: noPage }, () => {
  it('has an icon and an installable manifest, within its policy, and every request is answered', async () => {
    const run = await Run.open(config.site, config.tools, { initScripts: [watchPolicy] });
    try {
      await run.state('running');
      const { url, errors, manifest } = await run.cdp.send('Page.getAppManifest', {});
      assert.equal(url, `${run.server.origin}/manifest.webmanifest`);
      assert.deepEqual(errors, []);
      assert.equal(manifest.name, 'Vindara');
      assert.equal(manifest.display, 'kFullscreen');
      // The browser's own check, which fetches the icons and looks at their sizes.
      const { installabilityErrors } = await run.cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);

      // The page's own icon, as index.html names it; the program leaves it there (its own is the
      // same pixels), so the browser asks for it however soon the program runs.
      const icon = fs.readFileSync(path.join(config.site, 'index.html'), 'utf8').match(/<link rel="icon" href="([^"]+)"/)[1];
      await run.wait(() => run.server.log.find((e) => e.path === `/${icon}`), 10000, () => `the browser never asked for the tab's icon ${icon}`);
      assert.deepEqual(run.console.filter((l) => l.includes('vindara-policy')), [], 'the page broke its own content security policy');
      assert.deepEqual(run.foreignRequests(), []);
      assert.deepEqual(run.server.log.filter((e) => e.status !== 200), []);
    } finally {
      await run.close();
    }
  });
});
