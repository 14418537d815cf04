// A static file server for the page's folder on a free port of 127.0.0.1, as any static web host
// would serve it: the files as they are, by their type, nothing generated. It keeps a log of what
// was asked, so that a test can say the page asked for nothing else.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.ttf': 'font/ttf',
  '.otf': 'font/otf',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.svg': 'image/svg+xml',
};

// Where the injected script is served; its requests are the test's, not the page's, and stay out
// of the log.
const probePath = '/.vindara-probe.js';

// The probe's tag before the document's first script, or at the end of its head: it runs before
// any of the page's own, and the page's policy allows it as a script of the page's own origin.
function withProbe(html) {
  const tag = `<script src="${probePath}"></script>`;
  const at = [html.search(/<script\b/i), html.search(/<\/head>/i)].filter((i) => i >= 0);
  const where = at.length ? Math.min(...at) : 0;
  return html.slice(0, where) + tag + html.slice(where);
}

// extra: path -> { type, body } served besides the folder (a host page for a frame, a blank page).
// gzip: compress what the client accepts compressed, at zlib's default level as web servers do.
// precompressed: send the Brotli or gzip copy beside a file (FILE.br, FILE.gz) where the client
// accepts it, as nginx's gzip_static and brotli_static do, and the file as it is where there is none.
// block: RegExps of paths whose requests fail as a dropped connection does, before any answer.
// inject: a script put before the page's own in every HTML document served (see browser.mjs).
// faults: [{ path: RegExp, fault }], a download gone wrong as a host or a network gets it wrong,
// the server deciding each byte's time, never a clock: 'missing' (404), 'cut' (the file ends half
// way, the length saying so, as a host holding a truncated copy), 'broken' (half the promised
// body, then the connection drops), 'garbled' (every byte there, some of them wrong), 'stall'
// (half the body, then nothing more until the page gives up) and 'gate' (half the body, the rest
// once the test calls release()).
export async function serve(folder, { extra = {}, gzip = false, precompressed = false, block = [], inject = null, faults = [] } = {}) {
  const root = path.resolve(folder);
  const log = [];
  const gates = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const fault = faults.find((f) => f.path.test(url.pathname))?.fault;
    if (inject && url.pathname === probePath) {
      response.writeHead(200, { 'content-type': types['.js'], 'cache-control': 'no-store' });
      response.end(inject);
      return;
    }
    const entry = { method: request.method, path: url.pathname, status: 0 };
    log.push(entry);
    if (block.some((pattern) => pattern.test(url.pathname))) {
      entry.status = 'dropped';
      request.socket.destroy();
      return;
    }
    let body, type;
    if (extra[url.pathname]) {
      ({ body, type } = extra[url.pathname]);
    } else {
      const name = url.pathname.endsWith('/') ? url.pathname + 'index.html' : url.pathname;
      const file = path.join(root, path.normalize(decodeURIComponent(name)));
      if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        entry.status = 404;
        response.writeHead(404, { 'content-type': 'text/plain' });
        response.end('not found\n');
        return;
      }
      type = types[path.extname(file)] || 'application/octet-stream';
      if (fault === 'missing') {
        entry.status = 404;
        response.writeHead(404, { 'content-type': 'text/plain' });
        response.end('not found\n');
        return;
      }
      const accepted = request.headers['accept-encoding'] || '';
      // A document the probe goes into is no longer its stored copy.
      const copy = precompressed && !(inject && type.startsWith('text/html')) && ['br', 'gzip'].find((e) => new RegExp(`\\b${e}\\b`).test(accepted) &&
        fs.existsSync(file + (e === 'br' ? '.br' : '.gz')));
      if (copy) {
        body = fs.readFileSync(file + (copy === 'br' ? '.br' : '.gz'));
        entry.encoding = copy;
      } else {
        body = fs.readFileSync(file);
      }
    }
    if (inject && type.startsWith('text/html')) body = Buffer.from(withProbe(body.toString('utf8')));
    const headers = { 'content-type': type, 'cache-control': 'no-store' };
    if (precompressed) headers.vary = 'accept-encoding';
    if (entry.encoding) {
      headers['content-encoding'] = entry.encoding;
    } else if (gzip && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      body = zlib.gzipSync(body);
      headers['content-encoding'] = entry.encoding = 'gzip';
    }
    const half = body.subarray(0, body.length >> 1);
    if (fault === 'cut') body = half;
    if (fault === 'garbled') body = Buffer.from(body).fill(0xff, 8, Math.min(body.length, 72));
    headers['content-length'] = body.length;
    entry.status = 200;
    entry.bytes = body.length;
    if (fault === 'cut' || fault === 'garbled') entry.fault = fault;
    response.writeHead(200, headers);
    if (request.method === 'HEAD') {
      response.end();
    } else if (fault === 'broken') {
      entry.fault = fault;
      response.write(half, () => setImmediate(() => request.socket.destroy()));
    } else if (fault === 'stall' || fault === 'gate') {
      entry.fault = fault;
      response.write(half);
      if (fault === 'gate') gates.push(() => response.end(body.subarray(half.length)));
    } else {
      response.end(body);
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    log,
    // Sends the rest of every file held at its gate, and of those asked for later at once.
    release: () => { faults.forEach((f) => { if (f.fault === 'gate') f.fault = null; }); gates.splice(0).forEach((go) => go()); },
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}
