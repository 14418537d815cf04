// The site folder as a host gets it (build-web/site): every file the page names is there under a
// name that carries its content's hash, nothing else is, each compressed copy is its file, the
// manifest and the icons are what a phone's home screen reads, and the preview picture is the
// intro window. Then make-page itself on a small folder of its own: the preview tags with and
// without a site address, the addresses it refuses, and a second build over the first.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, describe, it } from 'node:test';
import zlib from 'node:zlib';

import { differ, pixel, readPng } from './browser/lib/png.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const source = process.env.VINDARA_SOURCE || path.resolve(here, '../..');
const site = process.env.VINDARA_SITE || path.join(source, 'build-web', 'site');
// Whether the build had brotli, so that the site must carry Brotli copies.
const brotli = process.env.VINDARA_BROTLI || '';
const makePage = path.join(source, 'app', 'web', 'make-page');

const kept = new Set(['index.html', 'manifest.webmanifest', 'favicon.ico']);
const isCopy = (name) => /\.(gz|br)$/.test(name);
const isPicture = (name) => /\.png$/.test(name);

function filesOf(folder) {
  return fs.readdirSync(folder, { recursive: true })
    .filter((name) => fs.statSync(path.join(folder, name)).isFile())
    .map((name) => name.split(path.sep).join('/'))
    .sort();
}

// What a page names: the addresses in its attributes, and the map its loader hands the program.
function pageOf(folder) {
  const html = fs.readFileSync(path.join(folder, 'index.html'), 'utf8');
  const attributes = [...html.matchAll(/\b(?:href|src|content)="([^"]*)"/g)].map((m) => m[1]);
  const map = html.match(/var files = (\{.*?\});/);
  assert.ok(map, 'the loader holds no map of the program\'s files');
  const script = html.match(/<script>([\s\S]*?)<\/script>/)[1];
  const meta = (attribute, name) => html.match(new RegExp(`<meta ${attribute}="${name}" content="([^"]*)">`))?.[1];
  return { html, attributes, files: JSON.parse(map[1]), script, meta };
}

const sha = (data) => crypto.createHash('sha256').update(data).digest();

// MAINICON as the Windows icon file holds it: 32x32, 16 colours, a 1-bit mask, rows bottom first.
function readIco(file) {
  const data = fs.readFileSync(file);
  assert.equal(data.readUInt16LE(2), 1, 'not an icon file');
  const at = data.readUInt32LE(6 + 12);
  const size = data[6];
  const palette = [];
  for (let i = 0; i < 16; ++i) palette.push(data.readUInt32LE(at + 40 + 4 * i) & 0xffffff);
  const xor = at + 40 + 64, and = xor + size * size / 2;
  const pixels = [];
  for (let y = 0; y < size; ++y) {
    const row = size - 1 - y;
    for (let x = 0; x < size; ++x) {
      const byte = data[xor + row * size / 2 + (x >> 1)];
      const index = x & 1 ? byte & 15 : byte >> 4;
      const transparent = (data[and + row * size / 8 + (x >> 3)] >> (7 - (x & 7))) & 1;
      pixels.push(transparent ? null : palette[index]);
    }
  }
  return { size, pixels };
}

describe('the site folder', () => {
  const files = filesOf(site);
  const page = pageOf(site);
  const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
  const named = new Set([...page.attributes, ...Object.values(page.files), ...manifest.icons.map((i) => i.src)]
    .map((a) => a.replace(/^https?:\/\/[^"]*\/(?=[^/]*$)/, '')).filter((a) => files.includes(a)));

  it('names every file of the page under a hash of its content, and the names are there', () => {
    for (const name of files.filter((n) => !isCopy(n) && !kept.has(n))) {
      const m = name.match(/^(.*)\.([0-9a-f]{12})(\.[^.]+)$/);
      assert.ok(m, `${name} carries no hash in its name`);
      assert.equal(m[2], sha(fs.readFileSync(path.join(site, name))).toString('hex').slice(0, 12), `${name} is not its content's hash`);
    }
    for (const address of [...Object.values(page.files), ...manifest.icons.map((i) => i.src)])
      assert.ok(files.includes(address), `${address} is named but not in the site`);
    for (const attribute of page.attributes.filter((a) => /\.(js|wasm|ttf|png|ico|webmanifest)$/.test(a) && !/^https?:/.test(a)))
      assert.ok(files.includes(attribute), `index.html names ${attribute}, which is not in the site`);
    // The program asks for its code and each face by its own name.
    assert.deepEqual(Object.keys(page.files).sort(),
      ['vindara.js', 'vindara.wasm', ...files.filter((n) => n.startsWith('fonts/') && !isCopy(n)).map((n) => n.replace(/\.[0-9a-f]{12}\./, '.'))].sort());
  });

  it('holds nothing that the page does not name', () => {
    // The preview picture is named only where the build was given the site's address.
    const unnamed = files.filter((n) => !isCopy(n) && !kept.has(n) && !named.has(n) && !(n.startsWith('preview.') && !page.meta('property', 'og:image')));
    assert.deepEqual(unnamed, []);
  });

  it('has a compressed copy beside each file but the pictures, and each is its file', () => {
    for (const name of files.filter((n) => !isCopy(n))) {
      const data = fs.readFileSync(path.join(site, name));
      const kinds = isPicture(name) ? [] : brotli ? ['gz', 'br'] : ['gz'];
      for (const kind of ['gz', 'br']) {
        const copy = path.join(site, `${name}.${kind}`);
        if (!kinds.includes(kind)) {
          if (isPicture(name)) assert.ok(!fs.existsSync(copy), `${name}.${kind}: a picture is compressed already`);
          continue;
        }
        assert.ok(fs.existsSync(copy), `no ${name}.${kind}`);
        const packed = fs.readFileSync(copy);
        const unpacked = kind === 'gz' ? zlib.gunzipSync(packed) : zlib.brotliDecompressSync(packed);
        assert.ok(unpacked.equals(data), `${name}.${kind} is not ${name}`);
        assert.ok(packed.length < data.length, `${name}.${kind} is no smaller than ${name}`);
      }
    }
    for (const copy of files.filter(isCopy)) assert.ok(files.includes(copy.slice(0, -3)), `${copy} is a copy of nothing`);
  });

  it('has a manifest a home screen can take: the name, icons that are there, the page\'s colour, full screen', () => {
    assert.equal(manifest.name, 'Vindara');
    assert.equal(manifest.display, 'fullscreen');
    assert.equal(manifest.start_url, './');
    // The colour the page paints its background with before the program draws anything.
    const background = page.script.match(/background: '(#[0-9a-f]{6})'/)[1];
    assert.equal(manifest.background_color, background);
    assert.equal(page.meta('name', 'theme-color'), background);
    assert.ok(manifest.icons.some((i) => i.sizes === '512x512') && manifest.icons.some((i) => i.sizes === '192x192'));
    for (const icon of manifest.icons) {
      assert.equal(icon.type, 'image/png');
      const picture = readPng(path.join(site, icon.src));
      assert.equal(`${picture.width}x${picture.height}`, icon.sizes, `${icon.src} is not the size the manifest says`);
    }
  });

  it('draws every icon from MAINICON\'s pixels, the icon file\'s among them', () => {
    const ico = readIco(path.join(site, 'favicon.ico'));
    assert.equal(ico.size, 32);
    const find = (prefix) => files.find((n) => n.startsWith(prefix) && !isCopy(n));
    const touchBackground = parseInt(page.meta('name', 'theme-color').slice(1), 16);
    const icons = [
      { name: find('icon-32.'), scale: 1 },
      { name: find('icon-192.'), scale: 6 },
      { name: find('icon-512.'), scale: 16 },
      { name: find('touch-icon-192.'), scale: 6, background: touchBackground },
    ];
    assert.ok(page.attributes.includes(icons[0].name), 'the page does not name the 32-pixel icon');
    assert.ok(page.attributes.includes(icons[3].name), 'the page does not name the touch icon');
    for (const { name, scale, background } of icons) {
      const picture = readPng(path.join(site, name));
      assert.equal(picture.width, 32 * scale);
      let wrong = 0;
      for (let y = 0; y < picture.height; ++y)
        for (let x = 0; x < picture.width; ++x) {
          const want = ico.pixels[Math.floor(y / scale) * 32 + Math.floor(x / scale)];
          const opaque = !picture.alpha || picture.alpha[y * picture.width + x] === 255;
          const got = opaque ? pixel(picture, x, y) : null;
          if (got !== (want ?? background ?? null)) ++wrong;
        }
      assert.equal(wrong, 0, `${name}: ${wrong} pixels are not MAINICON's`);
    }
  });

  it('shows the intro window as the preview, whole in the crops a card makes', () => {
    const preview = readPng(path.join(site, files.find((n) => n.startsWith('preview.') && !isCopy(n))));
    const intro = readPng(path.join(source, 'docs', 'intro.png'));
    // The intro window at its stored place, as the headless screen draws it at the start.
    assert.equal(differ(preview, [0, 0], intro, [0, 0], [preview.width, preview.height]), null);
    const desktop = pixel(preview, 0, 0);
    let left = preview.width, top = preview.height, right = 0, bottom = 0;
    for (let y = 0; y < preview.height; ++y)
      for (let x = 0; x < preview.width; ++x)
        if (pixel(preview, x, y) !== desktop) {
          left = Math.min(left, x); right = Math.max(right, x + 1);
          top = Math.min(top, y); bottom = Math.max(bottom, y + 1);
        }
    for (const ratio of [1, 1.91, 2]) {
      const width = Math.min(preview.width, preview.height * ratio), height = Math.min(preview.height, preview.width / ratio);
      const x = (preview.width - width) / 2, y = (preview.height - height) / 2;
      assert.ok(left >= x && right <= x + width && top >= y && bottom <= y + height,
        `the window ${left},${top}-${right},${bottom} leaves the centred ${ratio}:1 crop`);
    }
  });
});

// A staged folder as the build leaves it, with stand-ins for the program and the pictures.
function stage(folder, wasm = 'first') {
  const png = (width, height) => {
    const ihdr = Buffer.alloc(13);
    ihdr.writeUInt32BE(width, 0);
    ihdr.writeUInt32BE(height, 4);
    return Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), Buffer.from([0, 0, 0, 13]), Buffer.from('IHDR'), ihdr]);
  };
  const files = {
    'vindara.js': 'var Module; // the program\'s glue\n'.repeat(40),
    'vindara.wasm': `\0asm ${wasm} `.repeat(100),
    'fonts/Face.ttf': 'a face '.repeat(100),
    'fonts/Face-Bold.ttf': 'a bold face '.repeat(100),
    'favicon.ico': 'an icon '.repeat(50),
    'icon-32.png': png(32, 32), 'icon-192.png': png(192, 192), 'icon-512.png': png(512, 512),
    'touch-icon-192.png': png(192, 192), 'preview.png': png(726, 542),
  };
  for (const [name, data] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.writeFileSync(path.join(folder, name), data);
  }
  // Left by an older build, and not the page's any more.
  fs.writeFileSync(path.join(folder, 'fonts', 'Gone.ttf'), 'an old face');
  return Object.keys(files);
}

function run(staged, out, ...options) {
  const brotliOption = brotli ? ['--brotli', brotli] : [];
  const names = filesOf(staged).filter((n) => n !== 'fonts/Gone.ttf');
  return spawnSync('python3', [makePage, ...options, ...brotliOption, path.join(source, 'app', 'web'), staged, out, ...names],
    { encoding: 'utf8' });
}

describe('make-page', () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vindara-make-page-'));
  const staged = path.join(work, 'staged');
  stage(staged);
  after(() => fs.rmSync(work, { recursive: true, force: true }));

  it('puts the preview tags with absolute addresses only where it has the site\'s address', () => {
    const cases = [
      { url: null, absolute: null },
      { url: 'https://example.org/vindara', absolute: 'https://example.org/vindara/' },
      { url: 'http://127.0.0.1:8000/', absolute: 'http://127.0.0.1:8000/' },
    ];
    for (const [index, { url, absolute }] of cases.entries()) {
      const out = path.join(work, `site-${index}`);
      const result = run(staged, out, ...(url ? ['--site-url', url] : []));
      assert.equal(result.status, 0, result.stderr);
      const page = pageOf(out);
      assert.doesNotMatch(page.html, /@[A-Za-z_.:/-]+@|@WITH_SITE_URL|@END/, 'a placeholder is left in the page');
      // Tags any card can show, with or without the address.
      assert.equal(page.meta('property', 'og:title'), 'Vindara');
      assert.equal(page.meta('property', 'og:description'), page.meta('name', 'description'));
      const preview = filesOf(out).find((n) => n.startsWith('preview.'));
      const needAddress = { 'og:url': absolute, 'og:image': absolute && absolute + preview };
      for (const [tag, want] of Object.entries(needAddress)) assert.equal(page.meta('property', tag) ?? null, want, `${url}: ${tag}`);
      assert.equal(page.meta('name', 'twitter:image') ?? null, needAddress['og:image'], `${url}: twitter:image`);
      assert.equal(page.meta('name', 'twitter:card') ?? null, absolute && 'summary_large_image');
      if (absolute) {
        assert.equal(page.meta('property', 'og:image:width'), '726');
        assert.equal(page.meta('property', 'og:image:height'), '542');
      }
      // The policy lets the one inline script run, as it is once the names are in it.
      const policy = page.meta('http-equiv', 'Content-Security-Policy');
      assert.ok(policy.includes(`'sha256-${sha(Buffer.from(page.script, 'utf8')).toString('base64')}'`), 'the policy does not name the loader');
    }
  });

  it('refuses a site address that is not an absolute web address', () => {
    for (const url of ['example.org/vindara', 'ftp://example.org/', 'https://example.org/?page=1', 'https://example.org/#top',
      'https://example.org/"><script>', 'https:///vindara/']) {
      const result = run(staged, path.join(work, 'refused'), '--site-url', url);
      assert.notEqual(result.status, 0, `${url} was taken`);
      assert.match(result.stderr, /SITE_URL/);
    }
  });

  it('refuses a page that names a file the build did not make', () => {
    const missing = path.join(work, 'missing');
    stage(missing);
    fs.rmSync(path.join(missing, 'icon-512.png'));
    const result = run(missing, path.join(work, 'site-missing'));
    assert.notEqual(result.status, 0);
    assert.match(result.stderr, /icon-512\.png/);
  });

  it('leaves only the new build\'s files when it builds over an older one', () => {
    const out = path.join(work, 'rebuilt');
    assert.equal(run(staged, out).status, 0);
    const before = filesOf(out);
    fs.writeFileSync(path.join(out, 'fonts', 'Old.0123456789ab.ttf'), 'left by someone');
    stage(staged, 'second');
    const result = run(staged, out);
    assert.equal(result.status, 0, result.stderr);
    const after = filesOf(out);
    const page = pageOf(out);
    const wasm = (names) => names.filter((n) => /^vindara\.[0-9a-f]{12}\.wasm$/.test(n));
    assert.equal(wasm(after).length, 1);
    assert.notDeepEqual(wasm(after), wasm(before), 'the new program kept the old name');
    assert.equal(page.files['vindara.wasm'], wasm(after)[0]);
    assert.ok(after.includes(`${wasm(after)[0]}.gz`));
    assert.ok(!after.some((n) => n.includes('Old.') || n.startsWith(wasm(before)[0])), 'an old file is left');
    assert.ok(!after.some((n) => n.includes('Gone.')), 'a staged file that is not the page\'s was taken');
    // What did not change keeps its name, so a browser's copy of it stays good.
    assert.equal(page.files['fonts/Face.ttf'], pageOf(path.join(work, 'site-0')).files['fonts/Face.ttf']);
  });
});
