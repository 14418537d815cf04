// Reads the PNG files the tests compare: the browser's screenshots and the headless backend's
// pictures. Eight bits a channel, grey, RGB or RGBA, not interlaced: what both of them write.
import fs from 'node:fs';
import zlib from 'node:zlib';

// { width, height, rgb: Uint8Array of width*height*3, alpha: Uint8Array of width*height or null }
export function readPng(source) {
  const data = Buffer.isBuffer(source) ? source : fs.readFileSync(source);
  if (data.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let width = 0, height = 0, channels = 0;
  const idat = [];
  for (let at = 8; at < data.length;) {
    const length = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const depth = body[8], colour = body[9], interlace = body[12];
      channels = { 0: 1, 2: 3, 6: 4 }[colour];
      if (depth !== 8 || !channels || interlace) throw new Error(`PNG kind ${depth}/${colour}/${interlace} not read here`);
    } else if (type === 'IDAT') {
      idat.push(body);
    } else if (type === 'IEND') {
      break;
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[i - channels] : 0, b = up[i], c = i >= channels ? up[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error(`PNG filter ${filter}`);
      out[i] = v & 255;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  const alpha = channels === 4 ? new Uint8Array(width * height) : null;
  for (let i = 0, j = 0; i < width * height; ++i, j += channels) {
    rgb[i * 3] = rows[j];
    rgb[i * 3 + 1] = rows[channels >= 3 ? j + 1 : j];
    rgb[i * 3 + 2] = rows[channels >= 3 ? j + 2 : j];
    if (alpha) alpha[i] = rows[j + 3];
  }
  return { width, height, rgb, alpha };
}

// A binary PPM (P6) as the reference decoder writes it, in the same form.
export function readPpm(path) {
  const data = fs.readFileSync(path);
  const header = data.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error(`${path}: not a binary PPM`);
  const width = Number(header[1]), height = Number(header[2]);
  return { width, height, rgb: new Uint8Array(data.subarray(header[0].length, header[0].length + width * height * 3)) };
}

export function pixel(picture, x, y) {
  const i = (y * picture.width + x) * 3;
  return (picture.rgb[i] << 16) | (picture.rgb[i + 1] << 8) | picture.rgb[i + 2];
}

const hex = (v) => v.toString(16).padStart(6, '0');

// Compares a width x height block of `got` at (gx, gy) with one of `want` at (wx, wy). Returns
// null when every pixel is the same, else what differs: how many, the first, and by how much.
export function differ(got, [gx, gy], want, [wx, wy], [width, height]) {
  if (gx + width > got.width || gy + height > got.height) return `the picture is ${got.width}x${got.height}, too small for ${width}x${height} at ${gx},${gy}`;
  if (wx + width > want.width || wy + height > want.height) return `the reference is ${want.width}x${want.height}, too small for ${width}x${height} at ${wx},${wy}`;
  let count = 0, first = null, most = 0;
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const a = pixel(got, gx + x, gy + y), b = pixel(want, wx + x, wy + y);
      if (a === b) continue;
      ++count;
      for (const shift of [0, 8, 16]) most = Math.max(most, Math.abs(((a >> shift) & 255) - ((b >> shift) & 255)));
      if (!first) first = `${gx + x},${gy + y}: ${hex(a)} against ${hex(b)}`;
    }
  return count ? `${count} pixels differ, by up to ${most}; the first at ${first}` : null;
}

// The whole of two pictures of one size.
export function differAll(got, want) {
  if (got.width !== want.width || got.height !== want.height) return `${got.width}x${got.height} against ${want.width}x${want.height}`;
  return differ(got, [0, 0], want, [0, 0], [got.width, got.height]);
}
