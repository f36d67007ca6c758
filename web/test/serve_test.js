// The page's server through raw requests: only the page's files, each in the best encoding the
// request takes, a bodiless 304 for the current ETag, and bad requests refused without harm.
//   node web/test/serve_test.js WEB_BUILD_DIR      (exits 77, skipped, without a browser build)
'use strict';
const fs = require('fs');
const net = require('net');
const path = require('path');
const zlib = require('zlib');
const { startServer } = require('./browser');

// One raw request; resolves to { status, headers, body } (body a Buffer), or { status: 0 } when
// the server closed without an answer.
function raw(url, text) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    // Written, not ended: the server closes the connection once it has answered (Connection: close).
    const socket = net.connect(Number(port), hostname, () => socket.write(text));
    socket.setTimeout(5000, () => socket.destroy());
    const chunks = [];
    socket.on('data', (c) => chunks.push(c));
    socket.on('error', reject);
    socket.on('close', () => {
      const all = Buffer.concat(chunks);
      const end = all.indexOf('\r\n\r\n');
      if (end < 0) { resolve({ status: 0 }); return; }
      const [first, ...lines] = all.slice(0, end).toString('latin1').split('\r\n');
      const headers = {};
      for (const l of lines) headers[l.slice(0, l.indexOf(':')).toLowerCase()] = l.slice(l.indexOf(':') + 1).trim();
      resolve({ status: Number(first.split(' ')[1]), headers, body: all.slice(end + 4) });
    });
  });
}
const get = (url, target, headers = {}) => raw(url, `GET ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n` +
  Object.entries(headers).map(([k, v]) => `${k}: ${v}\r\n`).join('') + '\r\n');

async function main() {
  const dir = process.argv[2];
  if (!dir || !fs.existsSync(path.join(dir, 'swerve.wasm'))) {
    console.log(`no browser build in ${dir}: skipped`);
    process.exit(77);
  }
  const server = await startServer(dir);
  const failures = [];
  const wasm = fs.readFileSync(path.join(dir, 'swerve.wasm'));
  const hasBr = fs.existsSync(path.join(dir, 'swerve.wasm.br'));
  try {
    // The encoding each Accept-Encoding gets, and the body decoding to the file itself.
    const cases = [
      { accept: 'gzip, deflate, br', want: hasBr ? 'br' : 'gzip' },
      { accept: 'gzip', want: 'gzip' },
      { accept: 'br;q=0, gzip;q=0.5', want: 'gzip' },
      { accept: 'br;q=0, gzip;q=0', want: undefined },
      { accept: 'identity', want: undefined },
      { accept: null, want: undefined },
    ];
    let etag;
    for (const c of cases) {
      const r = await get(server.url, '/swerve.wasm', c.accept === null ? {} : { 'Accept-Encoding': c.accept });
      const what = `Accept-Encoding "${c.accept}"`;
      if (r.status !== 200) { failures.push(`${what}: status ${r.status}`); continue; }
      if (r.headers['content-encoding'] !== c.want) failures.push(`${what}: sent as ${r.headers['content-encoding']}, not ${c.want}`);
      if (r.headers['content-type'] !== 'application/wasm') failures.push(`${what}: type ${r.headers['content-type']}`);
      if (!/Accept-Encoding/i.test(r.headers.vary || '')) failures.push(`${what}: no Vary: Accept-Encoding`);
      if (Number(r.headers['content-length']) !== r.body.length) { failures.push(`${what}: Content-Length ${r.headers['content-length']} for ${r.body.length} bytes`); continue; }
      const body = c.want === 'br' ? zlib.brotliDecompressSync(r.body) : c.want === 'gzip' ? zlib.gunzipSync(r.body) : r.body;
      if (!body.equals(wasm)) failures.push(`${what}: the body is not the file`);
      if (Number(r.headers['content-length']) !== r.body.length) failures.push(`${what}: Content-Length ${r.headers['content-length']} for ${r.body.length} bytes`);
      if (c.accept === 'gzip') etag = r.headers.etag;
    }
    // The ETag of what was sent: asked with it, a bodiless 304; with another encoding's, the file.
    const again = await get(server.url, '/swerve.wasm', { 'Accept-Encoding': 'gzip', 'If-None-Match': etag });
    if (again.status !== 304 || (again.body && again.body.length !== 0)) failures.push(`with its ETag: status ${again.status}, ${again.body ? again.body.length : 0} bytes`);
    const other = await get(server.url, '/swerve.wasm', { 'If-None-Match': etag });
    if (other.status !== 200) failures.push(`with the gzip copy's ETag, uncompressed: status ${other.status}`);

    // Only the page's files: the build's other files, paths out of the folder and odd requests
    // get nothing of them, and the server goes on answering.
    for (const target of ['/CMakeCache.txt', '/compile_commands.json', '/libswerve_game.a', '/swerve-sim.js',
      '/swerve.wasm.br', '/resources/Data/text_client.csv', '/../CMakeLists.txt', '/%2e%2e/CMakeLists.txt',
      '/fonts/', '/%E0%A4%A', '//etc/passwd', '/index.html%00.png']) {
      const r = await get(server.url, target);
      if (r.status < 400) failures.push(`${target}: status ${r.status}`);
    }
    const post = await raw(server.url, 'POST /index.html HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc');
    if (post.status !== 405) failures.push(`a POST: status ${post.status}`);
    await raw(server.url, 'GARBAGE\r\n\r\n');
    const page = await get(server.url, '/', { 'Accept-Encoding': 'gzip' });
    if (page.status !== 200 || !/SWERVE_SIZES = \{/.test(zlib.gunzipSync(page.body).toString())) failures.push(`the page after the bad requests: status ${page.status}, not the stamped page`);
  } finally {
    await server.stop();
  }
  if (failures.length) {
    console.error(`serve: ${failures.length} failure(s)\n  ${failures.join('\n  ')}`);
    process.exit(1);
  }
  console.log('serve: passed');
}

main().catch((e) => { console.error(e); process.exit(1); });
