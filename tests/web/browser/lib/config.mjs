// Where the browser tests find what they use. ctest sets each of these (tests/web/CMakeLists.txt);
// run by hand from the top of the tree, the defaults are build-web's.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..');
const build = path.join(top, 'build-web');

export const config = {
  source: process.env.VINDARA_SOURCE || top,
  site: process.env.VINDARA_SITE || path.join(build, 'site'),
  tools: process.env.VINDARA_BROWSER_TOOLS || path.join(build, 'browser-tools'),
  screens: process.env.VINDARA_SCREENS || path.join(build, 'screens'),
  scenario: process.env.VINDARA_SCENARIO || path.join(build, 'tests', 'vindara-scenario-emulated'),
  referenceDecode: process.env.VINDARA_REFERENCE_DECODE || path.join(build, 'tests', 'web', 'reference-decode'),
};

// Until the tree has a web backend there is no page to test: the tests that need one say so and
// are skipped. Once it has one, a missing page is a failure like any other.
export const noPage = fs.existsSync(path.join(config.source, 'gui', 'platform', 'web'))
  ? false
  : 'the tree has no web backend (gui/platform/web) yet, so no page to open';

export function docs(name) {
  return path.join(config.source, 'docs', name);
}

// Each engine's pictures in a folder of its own: SCREENS/chromium/keys-intro.png.
export function saveScreen(name, png) {
  const folder = path.join(config.screens, process.env.VINDARA_ENGINE || 'chromium');
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, name + '.png'), png);
}
