// Serves the browser build on loopback: node web/serve.js DIR [PORT] [--until-stdin-ends]
// [--log-requests]. Prints the address on the first line of its output (PORT 0 or none: a free
// port). A test starts it with --until-stdin-ends and a pipe, so that it stops with the test however
// the test ends; --log-requests then prints a JSON line for each answer (path, status, encoding,
// body bytes sent), which the tests and figures count. --tls KEY CERT serves HTTPS with those PEM
// files (a browser asks for brotli only over HTTPS).
//
// Only the page's own files are served (the build folder also holds the build's caches, its
// libraries and its command lines). Where the build left a brotli (.br) or gzip (.gz) copy beside
// a file and the browser takes that encoding, the copy goes out with its Content-Encoding. Every
// answer carries an ETag, and a request that names the current one gets a bodiless 304: the
// service worker's copy of a file the page has just downloaded costs no second download.
//
// [--config FILE]: that file is served as config.json beside the page, where the page finds its
// servers.
'use strict';
const http = require('http');
const https = require('https');
const fs = require('fs');
const path = require('path');

const root = path.resolve(process.argv[2] || 'build/web');
const port = Number(process.argv[3] || 0);
const logRequests = process.argv.includes('--log-requests');
function option(name) {
  const i = process.argv.indexOf(name);
  return i > 3 && i + 1 < process.argv.length ? process.argv[i + 1] : undefined;
}
const configFile = option('--config');
function logged(req, status, encoding, bytes) {
  if (logRequests) console.log(JSON.stringify({ path: req.url, status, encoding, bytes }));
}
if (process.argv.includes('--until-stdin-ends')) {
  process.stdin.on('end', () => process.exit(0));
  process.stdin.resume();
}
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.png': 'image/png',
};
const PAGE_FILES = new Set(['index.html', 'swerve.js', 'swerve.wasm', 'swerve.data', 'sw.js', 'manifest.webmanifest',
  'icon-192.png', 'icon-512.png', 'icon-maskable-512.png']);
// The browser's preference order among the encodings the build makes.
const ENCODINGS = [['br', '.br'], ['gzip', '.gz']];

// The encodings a request's Accept-Encoding takes (a q of 0 refuses one).
function accepted(header) {
  const out = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) out.add(name);
  }
  return out;
}

function answer(req, res) {
  if (configFile && new URL(req.url, 'http://x').pathname === '/config.json' && req.method === 'GET') {
    fs.readFile(configFile, (err, body) => {
      if (err) { res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found'); return; }
      res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' }).end(body);
    });
    return;
  }
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  let name;
  try {
    name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  } catch (e) {
    res.writeHead(400).end();
    return;
  }
  if (name === '/') name = '/index.html';
  const base = name.slice(1);
  if (!PAGE_FILES.has(base)) { res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found'); return; }
  const file = path.join(root, base);
  const takes = accepted(req.headers['accept-encoding']);
  let stat;
  try {
    stat = fs.statSync(file);
  } catch (e) {
    res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    return;
  }
  let sent = file, encoding = null;
  for (const [coding, suffix] of ENCODINGS) {
    if (!takes.has(coding)) continue;
    try {
      const copy = fs.statSync(file + suffix);
      // A copy older than its file is from an earlier build.
      if (copy.mtimeMs >= stat.mtimeMs) { sent = file + suffix; encoding = coding; break; }
    } catch (e) { /* no copy in this encoding */ }
  }
  const etag = `"${stat.size.toString(36)}-${Math.floor(stat.mtimeMs).toString(36)}${encoding ? '-' + encoding : ''}"`;
  const headers = {
    'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
    // The service worker keeps its own copy; the browser's cache asks each time, so a new
    // build is never hidden, and the ETag makes asking cheap.
    'Cache-Control': 'no-cache', ETag: etag, Vary: 'Accept-Encoding',
  };
  if (encoding) headers['Content-Encoding'] = encoding;
  const inm = req.headers['if-none-match'];
  if (inm && inm.split(',').some((t) => t.trim().replace(/^W\//, '') === etag)) {
    res.writeHead(304, { ETag: etag, 'Cache-Control': 'no-cache', Vary: 'Accept-Encoding' }).end();
    logged(req, 304, encoding, 0);
    return;
  }
  fs.stat(sent, (err, s) => {
    if (err) { res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found'); return; }
    headers['Content-Length'] = s.size;
    res.writeHead(200, headers);
    if (req.method === 'HEAD') { res.end(); return; }
    fs.createReadStream(sent).on('error', () => res.destroy()).pipe(res);
    res.on('finish', () => logged(req, 200, encoding, s.size));
  });
}

const tlsAt = process.argv.indexOf('--tls');
const tls = tlsAt > 0 ? { key: fs.readFileSync(process.argv[tlsAt + 1]), cert: fs.readFileSync(process.argv[tlsAt + 2]) } : null;
const handler = (req, res) => {
  try {
    answer(req, res);
  } catch (e) {
    console.error(`serve: ${req.url}: ${e.message}`);
    if (!res.headersSent) res.writeHead(500).end();
  }
};
const server = tls ? https.createServer(tls, handler) : http.createServer(handler);
server.listen(port, '127.0.0.1', () => {
  console.log(`${tls ? 'https' : 'http'}://127.0.0.1:${server.address().port}/`);
});
