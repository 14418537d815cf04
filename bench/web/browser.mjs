// node bench/web/browser.mjs [--site DIR] [--tools DIR] [--runs N] [--phone-runs N] [--timing-runs N]
//                            [--idle-seconds S] [--out FILE]
// The page in headless chromium: what it costs to load (gzip, as a web server sends it), how soon
// the intro's text is on the screen beside a blank page in the same browser, how soon on a phone's
// network and processor from a host that compresses and from one that does not, whether anything
// runs while the program waits, and how close the timed sequence keeps to its nominal times.
// Prints the tables of BENCHMARKS.md's browser section and writes them to FILE.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { config } from '../../tests/web/browser/lib/config.mjs';
import { completed, sitStill, user } from '../../tests/web/browser/lib/drive.mjs';
import { Run } from '../../tests/web/browser/lib/session.mjs';

const options = { site: config.site, tools: config.tools, runs: 10, phoneRuns: 3, timingRuns: 5, idleSeconds: 10, out: null };
for (let i = 2; i < process.argv.length; i += 2) {
  const [name, value] = [process.argv[i], process.argv[i + 1]];
  const key = { '--site': 'site', '--tools': 'tools', '--runs': 'runs', '--phone-runs': 'phoneRuns', '--timing-runs': 'timingRuns', '--idle-seconds': 'idleSeconds', '--out': 'out' }[name];
  if (!key || value === undefined) {
    console.error('usage: browser.mjs [--site DIR] [--tools DIR] [--runs N] [--phone-runs N] [--timing-runs N] [--idle-seconds S] [--out FILE]');
    process.exit(2);
  }
  options[key] = /^\d+(\.\d+)?$/.test(value) ? Number(value) : value;
}

// The goals of the browser section.
const goals = { transferBytes: 700_000, startupOverBlankMs: 250, phoneCompressedMs: 2500, phoneStoredMs: 4000,
  idleCallbacks: 0, medianErrorMs: 2, maxErrorMs: 10 };

// The profile common page audits use for a mobile device: its network (1.6 Mbit/s down, 750 kbit/s
// up, 150 ms round trip) and a processor four times slower than this machine's.
const phone = { latencyMs: 150, downKbit: 1600, upKbit: 750, cpuSlowdown: 4 };

const median = (v) => {
  if (!v.length) return NaN;
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[s.length >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (v, d = 1) => (Number.isFinite(v) ? v.toFixed(d) : '–');
const met = (ok) => (ok ? 'yes' : '**no**');

// Counts every callback the page's own code gets: timers, animation frames, idle callbacks,
// message ports and event listeners. Installed before the page's scripts; read by the harness.
const countCalls = `(() => {
  const calls = (globalThis.__vindaraCalls = {});
  const count = (kind, f) => typeof f !== 'function' ? f : function (...a) { calls[kind] = (calls[kind] || 0) + 1; return f.apply(this, a); };
  for (const name of ['setTimeout', 'setInterval']) {
    const real = globalThis[name];
    globalThis[name] = function (f, ...rest) { return real.call(this, count(name, f), ...rest); };
  }
  for (const name of ['requestAnimationFrame', 'requestIdleCallback', 'queueMicrotask']) {
    const real = globalThis[name];
    if (real) globalThis[name] = function (f, ...rest) { return real.call(this, count(name, f), ...rest); };
  }
  const listen = EventTarget.prototype.addEventListener, unlisten = EventTarget.prototype.removeEventListener;
  const wrapped = new WeakMap();
  EventTarget.prototype.addEventListener = function (type, f, ...rest) {
    if (typeof f === 'function' && !wrapped.has(f)) wrapped.set(f, count('event ' + type, f));
    return listen.call(this, type, wrapped.get(f) || f, ...rest);
  };
  EventTarget.prototype.removeEventListener = function (type, f, ...rest) {
    return unlisten.call(this, type, wrapped.get(f) || f, ...rest);
  };
  for (const proto of [MessagePort.prototype, Worker.prototype]) {
    const d = Object.getOwnPropertyDescriptor(proto, 'onmessage');
    Object.defineProperty(proto, 'onmessage', { ...d, set(f) { d.set.call(this, count('onmessage', f)); } });
  }
})();`;

// The moment the page's first frame after `state` begins: a blank page's load, Vindara's
// "running" (set once the intro window is on the canvas).
const paintedAfter = `(() => {
  const painted = () => requestAnimationFrame(() => console.debug('vindara-painted ' + performance.now().toFixed(1)));
  new MutationObserver((_, o) => {
    if (document.documentElement && document.documentElement.dataset.vindara === 'running') { o.disconnect(); painted(); }
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-vindara'] });
  addEventListener('load', () => { if (!document.documentElement.dataset.vindara) painted(); });
})();`;

const blank = { '/blank.html': { type: 'text/html; charset=utf-8', body: Buffer.from('<!doctype html><meta charset="utf-8"><title>blank</title>\n') } };

async function transfer() {
  const run = await Run.open(options.site, options.tools, { query: '' });
  try {
    await run.state('running');
    // Whatever the page loads after it runs (fonts asked for late) counts too: until a second
    // passes without a request.
    for (let seen = -1; seen !== run.requests.length;) {
      seen = run.requests.length;
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
    const files = [];
    for (const url of run.requests) {
      const file = path.join(options.site, decodeURIComponent(new URL(url).pathname.replace(/\/$/, '/index.html')));
      if (!url.startsWith(run.server.origin) || !fs.existsSync(file)) { files.push({ name: url, bytes: NaN, gzip: NaN, gz: NaN, br: NaN }); continue; }
      const body = fs.readFileSync(file);
      // The site's own compressed copies, which a host that serves them sends instead.
      const copy = (suffix) => (fs.existsSync(file + suffix) ? fs.statSync(file + suffix).size : NaN);
      files.push({ name: path.relative(options.site, file), bytes: body.length, gzip: zlib.gzipSync(body).length, gz: copy('.gz'), br: copy('.br') });
    }
    return { files, foreign: run.foreignRequests() };
  } finally {
    await run.close();
  }
}

async function paintedMs(url, query) {
  const run = await Run.open(options.site, options.tools, { url, query, extra: blank, initScripts: [paintedAfter] });
  try {
    const line = await run.wait(() => run.console.find((l) => l.startsWith('debug: vindara-painted ')), 30000, () => `${url} never painted`);
    // When the last of the page's files had come: the rest is compiling and starting the program.
    const loaded = await run.page.evaluate(() => Math.max(0, ...performance.getEntriesByType('resource').map((e) => e.responseEnd)));
    return { painted: Number(line.split(' ').pop()), loaded };
  } finally {
    await run.close();
  }
}

async function startup() {
  const blankMs = [], vindaraMs = [], loadedMs = [];
  for (let i = 0; i < options.runs; ++i) {
    blankMs.push((await paintedMs('/blank.html', '')).painted);
    const { painted, loaded } = await paintedMs('/', '');
    vindaraMs.push(painted);
    loadedMs.push(loaded);
  }
  return { blankMs, vindaraMs, loadedMs };
}

async function asPhone(run) {
  await run.cdp.send('Network.enable');
  await run.cdp.send('Network.emulateNetworkConditions', { offline: false, latency: phone.latencyMs,
    downloadThroughput: phone.downKbit * 1000 / 8, uploadThroughput: phone.upKbit * 1000 / 8 });
  await run.cdp.send('Emulation.setCPUThrottlingRate', { rate: phone.cpuSlowdown });
}

// Navigation to the first frame after the page is shown, as for start-up, on the phone profile;
// with what the server sent, and how.
async function phoneMs(url, serving) {
  const run = await Run.open(options.site, options.tools, { url, query: '', extra: blank, serving, initScripts: [paintedAfter], beforeNavigation: asPhone });
  try {
    const line = await run.wait(() => run.console.find((l) => l.startsWith('debug: vindara-painted ')), 120000, () => `${url} never painted`);
    const sent = run.server.log.reduce((a, e) => a + (e.bytes || 0), 0);
    return { painted: Number(line.split(' ').pop()), sent, encodings: [...new Set(run.server.log.map((e) => e.encoding || 'none'))] };
  } finally {
    await run.close();
  }
}

// A host that sends the precompressed copies (Brotli where the browser takes it, else gzip), one
// that compresses as it sends, as most web servers do when set to, and one that sends every file
// as it is stored.
const hosts = [
  { what: 'blank page', url: '/blank.html', serving: {} },
  { what: 'Vindara, host sends the compressed copies', url: '/', serving: { precompressed: true }, goal: goals.phoneCompressedMs },
  { what: 'Vindara, host gzips as it sends (zlib\'s default level)', url: '/', serving: { gzip: true } },
  { what: 'Vindara, host sends the files as stored', url: '/', serving: {}, goal: goals.phoneStoredMs },
];

async function phoneProfile() {
  const results = hosts.map((host) => ({ ...host, ms: [], sent: [], encodings: new Set() }));
  for (let i = 0; i < options.phoneRuns; ++i) {
    for (const r of results) {
      const { painted, sent, encodings } = await phoneMs(r.url, r.serving);
      r.ms.push(painted);
      r.sent.push(sent);
      encodings.forEach((e) => r.encodings.add(e));
    }
  }
  return results;
}

async function calls(run) {
  const [counted, metrics] = await Promise.all([
    run.page.evaluate(() => ({ ...globalThis.__vindaraCalls })),
    run.cdp.send('Performance.getMetrics'),
  ]);
  const metric = (name) => metrics.metrics.find((m) => m.name === name)?.value ?? NaN;
  return { counted, scriptMs: metric('ScriptDuration') * 1000, taskMs: metric('TaskDuration') * 1000 };
}

// Once the page has said nothing for half a second: what its last step set going has ended.
async function quiet(run) {
  for (let seen = -1; seen !== run.lines.length + run.console.length;) {
    seen = run.lines.length + run.console.length;
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

// What the page ran over the idle time, once it has been quiet in a state.
async function idleOver(run, what) {
  await quiet(run);
  const before = await calls(run);
  await new Promise((resolve) => setTimeout(resolve, options.idleSeconds * 1000));
  const after = await calls(run);
  const kinds = {};
  for (const [kind, n] of Object.entries(after.counted)) if (n - (before.counted[kind] || 0)) kinds[kind] = n - (before.counted[kind] || 0);
  return { what, kinds, callbacks: Object.values(kinds).reduce((a, b) => a + b, 0), scriptMs: after.scriptMs - before.scriptMs, taskMs: after.taskMs - before.taskMs };
}

async function idle() {
  const run = await Run.open(options.site, options.tools, { initScripts: [countCalls] });
  try {
    await run.cdp.send('Performance.enable');
    await run.state('running');
    await run.line(/^present Form1 /);
    const results = [await idleOver(run, 'intro window')];
    const you = user(run, 'keys');
    await you.start();
    const notice = await run.line(sitStill, { timeout: 20000 });
    await run.line(/^present notice /, { from: notice.index });
    await you.dismiss();
    const done = await run.line(completed, { from: notice.index, timeout: 20000 });
    await run.line(/^present notice /, { from: done.index });
    await you.dismiss();
    const decoded = await run.line(/^jpeg decode /, { from: done.index });
    await run.line(/^present Form2 /, { from: decoded.index });
    await run.line(/^fullscreen leave$/, { from: done.index });
    results.push(await idleOver(run, 'revealed picture (final state)'));
    await you.quit();
    await run.state('ended');
    results.push(await idleOver(run, 'ended page'));
    return results;
  } finally {
    await run.close();
  }
}

// Timed events: the trace line, the line that starts its count, and the nominal time between.
const timed = [
  { what: 'second step (Timer2)', line: /^fire Form2\.Timer2$/, from: /^timer Form2\.Timer2 on$/, nominal: 4000 },
  { what: 'third step (Timer3)', line: /^fire Form2\.Timer3$/, from: /^timer Form2\.Timer3 on$/, nominal: 7000 },
  { what: 'sit-still notice (Timer1)', line: /^fire Form2\.Timer1$/, from: /^timer Form2\.Timer1 on$/, nominal: 8000 },
  { what: 'completion notice (Form3.Timer1)', line: /^fire Form3\.Timer1$/, from: /^timer Form3\.Timer1 on$/, nominal: 5000 },
];

async function timing() {
  const errors = timed.map(() => ({ trace: [], wall: [], fromKey: [] }));
  // The browser's own clock on each console call, and the key presses' event times: two more
  // views of the same moments than the program's trace gives.
  const keyTimes = `addEventListener('keydown', (e) => { if (e.key === 'Enter') console.debug('vindara-enter ' + e.timeStamp.toFixed(1)); }, true);`;
  for (let i = 0; i < options.timingRuns; ++i) {
    const run = await Run.open(options.site, options.tools, { initScripts: [keyTimes] });
    const wall = new Map();
    run.cdp.on('Runtime.consoleAPICalled', (e) => {
      const text = e.args[0]?.value;
      if (typeof text === 'string' && text.startsWith('vindara ')) wall.set(text.replace(/^vindara \S+ /, ''), e.timestamp);
    });
    await run.cdp.send('Runtime.enable');
    try {
      await run.state('running');
      await run.line(/^present Form1 /);
      const you = user(run, 'keys');
      await you.start();
      const notice = await run.line(sitStill, { timeout: 20000 });
      await run.line(/^present notice /, { from: notice.index });
      await you.dismiss();
      await run.line(completed, { from: notice.index, timeout: 20000 });
      const enters = run.console.filter((l) => l.startsWith('debug: vindara-enter ')).map((l) => Number(l.split(' ').pop()));
      timed.forEach((t, k) => {
        const start = run.lines.find((l) => t.from.test(l.event));
        const end = run.lines.find((l) => t.line.test(l.event));
        errors[k].trace.push(end.ms - start.ms - t.nominal);
        const ws = wall.get(start.event), we = wall.get(end.event);
        if (ws !== undefined && we !== undefined) errors[k].wall.push(we - ws - t.nominal);
        // From the user's key: the start's Enter for the progress window's timers, the
        // sit-still notice's Enter for the capture window's.
        const key = k < 3 ? enters[0] : enters[1];
        if (key !== undefined) errors[k].fromKey.push(end.ms - key - t.nominal);
      });
    } finally {
      await run.close();
    }
  }
  return errors;
}

function report({ sizes, start, phoneRows, idles, errors }) {
  const out = [];
  const total = sizes.files.reduce((a, f) => a + f.gzip, 0);
  const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
  out.push('### In a browser', '', `Headless chromium ${chromiumVersion}, a 1024x768 page at device pixel ratio 1, served from 127.0.0.1; load average ${loadBefore} before, ${load} after.`, '');
  out.push('Transfer: every file the page loaded, gzip-compressed at zlib\'s default level as a web server sends it; beside it the site\'s own compressed copies (gzip at level 9, Brotli at quality 11; none for the pictures, which are compressed already), which a host that serves them sends instead.', '');
  out.push('| file | bytes | gzip | .gz copy | .br copy |', '|---|---:|---:|---:|---:|');
  // A file without a copy goes as it is.
  const sent = (f, key) => (Number.isFinite(f[key]) ? f[key] : f.bytes);
  for (const f of sizes.files) out.push(`| ${f.name} | ${f.bytes} | ${f.gzip} | ${Number.isFinite(f.gz) ? f.gz : '–'} | ${Number.isFinite(f.br) ? f.br : '–'} |`);
  out.push(`| **all** | ${sizes.files.reduce((a, f) => a + f.bytes, 0)} | **${total}** | ${sizes.files.reduce((a, f) => a + sent(f, 'gz'), 0)} | ${sizes.files.reduce((a, f) => a + sent(f, 'br'), 0)} |`, '');
  if (sizes.foreign.length) out.push(`Requests beside the page's own files: ${sizes.foreign.join(', ')}`, '');

  const b = median(start.blankMs), v = median(start.vindaraMs);
  out.push(`Start-up: navigation to the first frame after the page is shown (the blank page's load; Vindara's intro window on the canvas), median of ${options.runs} fresh browsers each.`, '');
  out.push('| page | median ms | min | max |', '|---|---:|---:|---:|');
  out.push(`| blank page | ${fmt(b)} | ${fmt(Math.min(...start.blankMs))} | ${fmt(Math.max(...start.blankMs))} |`);
  out.push(`| Vindara, intro text painted | ${fmt(v)} | ${fmt(Math.min(...start.vindaraMs))} | ${fmt(Math.max(...start.vindaraMs))} |`);
  out.push(`| of which Vindara's files all loaded | ${fmt(median(start.loadedMs))} | ${fmt(Math.min(...start.loadedMs))} | ${fmt(Math.max(...start.loadedMs))} |`, '');

  out.push(`Phone profile: the same moment, with the network emulated at ${phone.downKbit / 1000} Mbit/s down, ${phone.upKbit} kbit/s up and ${phone.latencyMs} ms round trip (Network.emulateNetworkConditions) and the processor ${phone.cpuSlowdown} times slower (Emulation.setCPUThrottlingRate), median of ${options.phoneRuns} fresh browsers each.`, '');
  out.push('| page | median ms | min | max | bytes sent | encodings |', '|---|---:|---:|---:|---:|---|');
  for (const r of phoneRows) out.push(`| ${r.what} | ${fmt(median(r.ms))} | ${fmt(Math.min(...r.ms))} | ${fmt(Math.max(...r.ms))} | ${median(r.sent)} | ${[...r.encodings].join(', ')} |`);
  out.push('');

  out.push(`Idle: what the page ran over ${options.idleSeconds} s (callbacks counted by wrappers put in before the page's scripts; script and task time from the DevTools Performance metrics).`, '');
  out.push('| state | callbacks | of which | script ms | task ms |', '|---|---:|---|---:|---:|');
  for (const r of idles) out.push(`| ${r.what} | ${r.callbacks} | ${Object.entries(r.kinds).map(([k, n]) => `${k} ${n}`).join(', ') || '–'} | ${fmt(r.scriptMs, 2)} | ${fmt(r.taskMs, 2)} |`);
  out.push('');

  const all = (key) => errors.flatMap((e) => e[key].map(Math.abs));
  out.push(`Timing: measured minus nominal, ms, over ${options.timingRuns} runs: by the program's trace (performance.now()), by the browser's own time stamps of the same console lines, and from the user's key press (the start's Enter, the notice's Enter).`, '');
  out.push('| event | nominal | median, trace | max abs., trace | median, browser | median from the key |', '|---|---:|---:|---:|---:|---:|');
  timed.forEach((t, k) => {
    const e = errors[k];
    out.push(`| ${t.what} | ${t.nominal} | ${fmt(median(e.trace))} | ${fmt(Math.max(...e.trace.map(Math.abs)))} | ${fmt(median(e.wall))} | ${fmt(median(e.fromKey))} |`);
  });
  out.push('');

  const idleMax = Math.max(...idles.filter((r) => r.what !== 'ended page').map((r) => r.callbacks));
  out.push('| goal | figure | met |', '|---|---|---|');
  out.push(`| transfer ≤ ${goals.transferBytes / 1000} kB gzip | ${fmt(total / 1000)} kB | ${met(total <= goals.transferBytes)} |`);
  out.push(`| start-up ≤ blank page + ${goals.startupOverBlankMs} ms | +${fmt(v - b)} ms (${fmt(v)} against ${fmt(b)}) | ${met(v - b <= goals.startupOverBlankMs)} |`);
  for (const r of phoneRows.filter((row) => row.goal)) out.push(`| phone profile, ${r.what.replace(/^Vindara, /, '')}: intro ≤ ${r.goal / 1000} s | ${fmt(median(r.ms) / 1000, 2)} s | ${met(median(r.ms) <= r.goal)} |`);
  out.push(`| idle: no callbacks on the intro and the final state over ${options.idleSeconds} s | ${idleMax} | ${met(idleMax <= goals.idleCallbacks)} |`);
  out.push(`| timing: median abs. error ≤ ${goals.medianErrorMs} ms | ${fmt(median(all('trace')), 2)} ms (browser's clock ${fmt(median(all('wall')), 2)}) | ${met(median(all('trace')) <= goals.medianErrorMs)} |`);
  out.push(`| timing: none above ${goals.maxErrorMs} ms | max ${fmt(Math.max(...all('trace')))} ms | ${met(Math.max(...all('trace')) <= goals.maxErrorMs)} |`);
  out.push('');
  return out.join('\n');
}

const loadBefore = fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
let chromiumVersion = '?';
try {
  const { execFileSync } = await import('node:child_process');
  chromiumVersion = execFileSync('/usr/bin/chromium', ['--version'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim().replace(/^Chromium /, '').replace(/ built.*/, '');
} catch { /* the report says '?' */ }

if (!fs.existsSync(path.join(options.site, 'index.html'))) {
  console.error(`browser bench: no page in ${options.site}: run make web`);
  process.exit(1);
}
console.error('browser bench: transfer');
const sizes = await transfer();
console.error('browser bench: start-up');
const start = await startup();
console.error('browser bench: phone profile');
const phoneRows = await phoneProfile();
console.error('browser bench: idle');
const idles = await idle();
console.error('browser bench: timing');
const errors = await timing();
const text = report({ sizes, start, phoneRows, idles, errors });
process.stdout.write(text);
if (options.out) {
  fs.mkdirSync(path.dirname(options.out), { recursive: true });
  fs.writeFileSync(options.out, text);
}
