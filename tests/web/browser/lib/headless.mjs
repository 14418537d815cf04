// The headless backend's run of the same sequence on a screen of the same size and density as a
// page's: each stage's picture and its accessibility tree, which the page is to equal. Made once
// for each screen and density a test asks for.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { config } from './config.mjs';
import { readPng } from './png.mjs';

// The stages at the times the sequence shows them: each line's shot, then its tree.
const script = `shot intro.png
access tree
click Form1.Button1
wait 5000
shot steps.png
access tree
wait 3000
shot notice.png
access tree
click notice
wait 2000
shot capture.png
access tree
wait 3000
shot completion.png
access tree
click notice
wait 1000
shot reveal.png
access tree
`;
export const stages = ['intro', 'steps', 'notice', 'capture', 'completion', 'reveal'];
const treeTimes = { intro: 0, steps: 5000, notice: 8000, capture: 10000, completion: 13000, reveal: 14000 };

// A node of `access tree`: its path, role, name and bounds in screen pixels.
const nodeLine = /^access\s+(\S+) (.+?) "((?:[^"\\]|\\.)*)" \[([^\]]*)\] (-?\d+),(-?\d+) (\d+)x(\d+)/;

const made = new Map();

// { density, stages: { intro: { picture, nodes: [{ path, role, name, states, x, y, width, height }] }, ... } }
export function headless({ width, height }, density) {
  const key = `${width}x${height}@${density}`;
  if (made.has(key)) return made.get(key);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vindara-headless-'));
  try {
    fs.writeFileSync(path.join(work, 'stages.scn'), script);
    const trace = execFileSync(config.scenario, ['--screen', `${width}x${height}`, '--dpi', String(density), 'stages.scn'],
      { cwd: work, encoding: 'utf8' });
    const result = { density, stages: {} };
    for (const stage of stages) {
      const nodes = [];
      for (const line of trace.split('\n')) {
        const m = line.match(/^(\d+) (.*)$/);
        const n = m && Number(m[1]) === treeTimes[stage] && m[2].match(nodeLine);
        if (n) nodes.push({ path: n[1], role: n[2], name: JSON.parse(`"${n[3]}"`), states: n[4].split(' '), x: +n[5], y: +n[6], width: +n[7], height: +n[8] });
      }
      result.stages[stage] = { picture: readPng(path.join(work, `${stage}.png`)), nodes };
    }
    made.set(key, result);
    return result;
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// The centre of a node, in CSS pixels of a page at device pixel ratio `dpr`.
export function centre(node, dpr) {
  return { x: (node.x + node.width / 2) / dpr, y: (node.y + node.height / 2) / dpr };
}

export function node(stage, path) {
  const found = stage.nodes.find((n) => n.path === path);
  if (!found) throw new Error(`no ${path} in the headless tree: ${stage.nodes.map((n) => n.path).join(', ')}`);
  return found;
}

// How often the headless backend decodes the picture from the reveal on, on a screen at `from`
// pixels per inch that comes to `to` there.
export function headlessDecodes({ width, height }, from, to) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vindara-headless-'));
  try {
    fs.writeFileSync(path.join(work, 'decodes.scn'),
      `click Form1.Button1\nwait 8000\nclick notice\nwait 5000\nclick notice\nwait 1000\ndensity ${to}\nwait 1000\n`);
    const trace = execFileSync(config.scenario, ['--screen', `${width}x${height}`, '--dpi', String(from), 'decodes.scn'],
      { cwd: work, encoding: 'utf8' });
    return trace.split('\n').filter((l) => / jpeg decode /.test(l)).length;
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// The headless screen after `script` (scenario commands), on a screen of that size and density.
export function headlessPicture({ width, height }, density, script) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vindara-headless-'));
  try {
    fs.writeFileSync(path.join(work, 'picture.scn'), `${script}\nshot picture.png\n`);
    execFileSync(config.scenario, ['--screen', `${width}x${height}`, '--dpi', String(density), 'picture.scn'], { cwd: work, stdio: 'ignore' });
    return readPng(path.join(work, 'picture.png'));
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}
