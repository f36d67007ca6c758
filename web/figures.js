// The browser build's figures for docs/web.md, from one run on this machine:
//   node web/figures.js WEB_BUILD_DIR NATIVE_SWERVE_SIM RESOURCES [SCREENSHOT_DIR] [--before DIR SERVER_SCRIPT]
// download sizes (raw, gzip and brotli), a phone's first visit over a shaped link (9 Mbit/s, 60 ms
// round trip: the bytes that crossed it and the time to the first frame, against an earlier build
// and its server with --before), time to the first lobby frame and a rally's frame times in
// headless Chromium at 390 x 844, and swerve-sim's speed as WebAssembly under node against the
// native build. With SCREENSHOT_DIR, the lobby, a rally, the lobby after a match and a reload, a
// new player's finger dragging the racket, and the page's own screens (the loading bar, the hint
// to turn a phone held sideways, the notices of another tab and of cleared storage) are saved there.
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { Browser, startServer } = require('./test/browser');
const { ShapedLink } = require('./test/link');
const { loopbackCertificate } = require('./test/tls');

const PAGE_FILES = ['index.html', 'swerve.js', 'swerve.wasm', 'swerve.data', 'sw.js', 'manifest.webmanifest',
                    'icon-192.png', 'icon-512.png', 'icon-maskable-512.png'];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function median(values) { const s = [...values].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; }
function percentile(values, p) { const s = [...values].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; }
function mb(bytes) { return bytes < 1e5 ? (bytes / 1e3).toFixed(1) + ' kB' : (bytes / 1e6).toFixed(2) + ' MB'; }

// Each file as it is, and its gzip and brotli copies where the build made them (the server sends
// the smallest the browser takes; the others go as they are).
function sizes(dir) {
  const rows = [];
  let raw = 0, gz = 0, br = 0;
  const size = (file) => (fs.existsSync(file) ? fs.statSync(file).size : null);
  for (const name of PAGE_FILES) {
    const file = path.join(dir, name);
    if (!fs.existsSync(file)) continue;
    const n = size(file), g = size(file + '.gz'), b = size(file + '.br');
    rows.push(`| ${name} | ${mb(n)} | ${g === null ? '' : mb(g)} | ${b === null ? '' : mb(b)} |`);
    raw += n;
    gz += g === null ? n : g;
    br += b === null ? (g === null ? n : g) : b;
  }
  rows.push(`| **all, as sent** | **${mb(raw)}** | **${mb(gz)}** | **${mb(br)}** |`);
  return ['| file | raw | gzip | brotli |', '|---|---|---|---|', ...rows].join('\n');
}

// A phone's first visit through a shaped link: the bytes that crossed it down (headers, TLS and
// the service worker's requests included) until the offline copy is made and the link is quiet,
// and the first frame's time from the start of the navigation. `loading` takes a picture of the
// loading bar once it is a third of the way.
async function shapedVisit(dir, { script, tls, loading }) {
  const server = await startServer(dir, { script, extra: tls ? tls.serverArgs : [] });
  const link = new ShapedLink(Number(new URL(server.url).port), { bitsPerSecond: 9e6, roundTripMs: 60 });
  const port = await link.start();
  const browser = await Browser.launch(tls ? tls.browserArgs : []);
  try {
    const page = await browser.newPage(390, 844, 3, { touch: true, android: true });
    await page.navigate(`${tls ? 'https' : 'http'}://127.0.0.1:${port}/?args=--lang%20eng`);
    let pictured = !loading;
    for (const end = Date.now() + 120000; Date.now() < end; await sleep(50)) {
      const at = await page.eval('JSON.stringify([window.swerveLoadingShown || null, window.Module && Module.swerveFirstFrameAt || 0])').catch(() => null);
      if (!at) continue;
      const [shown, first] = JSON.parse(at);
      if (!pictured && shown && shown.fraction > 0.33) { await page.screenshot(loading); pictured = true; }
      if (first > 0) break;
    }
    const firstFrame = await page.eval('Module.swerveFirstFrameAt');
    await page.waitFor(`navigator.serviceWorker.ready.then((r) => !!r.active)
      .then((active) => active && caches.keys()).then((names) => names && names.length === 1 && caches.open(names[0]))
      .then((cache) => cache && cache.keys()).then((keys) => keys && keys.length >= 8)`, 120, 'the offline copy');
    // Quiet for a second: nothing more is on its way.
    for (let last = -1; last !== link.down; await sleep(1000)) last = link.down;
    return { firstFrame, down: link.down };
  } finally {
    await browser.close();
    await link.stop();
    await server.stop();
  }
}

async function shapedVisits(dir, options, runs) {
  const out = [];
  for (let i = 0; i < runs; ++i) out.push(await shapedVisit(dir, { ...options, loading: i === 0 ? options.loading : null }));
  return out;
}

async function firstFrame(server, runs) {
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const browser = await Browser.launch();
    try {
      const page = await browser.newPage(390, 844, 2);
      await page.navigate(server.url + '?args=--lang%20eng');
      await page.waitFor('window.Module && Module.swerveFirstFrameAt > 0', 90, 'the first frame');
      times.push(await page.eval('Module.swerveFirstFrameAt'));
    } finally {
      await browser.close();
    }
  }
  return times;
}

async function rally(server) {
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage(390, 844, 2);
    await page.navigate(server.url + '?args=--scene%20game%20--seed%203');
    await page.waitFor('window.Module && Module.swerveFirstFrameAt > 0 && performance.now() > Module.swerveFirstFrameAt + 4000', 90, 'four seconds of play');
    const start = await page.eval('[Module.swerveFrames.length, performance.now()]');
    await page.waitFor(`Module.swerveFrames.length > ${start[0] + 300}`, 120, 'five more seconds');
    const [work, end] = await page.eval(`[Module.swerveFrames.slice(${start[0]}, ${start[0] + 300}), performance.now()]`);
    const count = (await page.frames()) - start[0];
    return { work, interval: (end - start[1]) / count };
  } finally {
    await browser.close();
  }
}

async function screenshots(server, out) {
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage(390, 844, 1);
    await page.navigate(server.url + '?args=--lang%20eng%20--seed%203');
    await page.waitFor('window.Module && Module.swerveFrames && Module.swerveFrames.length > 60', 90, 'the lobby');
    await page.screenshot(path.join(out, 'web-lobby.png'));
    // A match the player never touches, lost in about twenty seconds, then the lobby again.
    await page.navigate(server.url + '?args=--scene%20game%20--seed%203');
    await page.waitFor('window.Module && Module.swerveFirstFrameAt > 0 && performance.now() > Module.swerveFirstFrameAt + 6000', 90, 'a rally');
    await page.screenshot(path.join(out, 'web-rally.png'));
    await page.waitFor("Module.ccall('swerve_stored_int', 'number', ['string'], ['DefeatCnt']) === 1", 120, 'the match lost');
    await page.waitFor('Module.swerveSaved()', 20, 'the store synced');
    await page.navigate(server.url);
    await page.waitFor('window.Module && Module.swerveFrames && Module.swerveFrames.length > 60', 90, 'the lobby again');
    await page.screenshot(path.join(out, 'web-after-reload.png'));
  } finally {
    await browser.close();
  }
}

// The centre of the active object of that name in CSS pixels; null when there is none.
async function buttonAt(page, name) {
  const at = await page.eval(`Module.ccall('swerve_button_at', 'string', ['string'], [${JSON.stringify(name)}])`);
  if (!at) return null;
  const ratio = await page.eval('Module.canvas.width / Module.canvas.clientWidth');
  return at.split(' ').map((v) => Number(v) / ratio);
}

// The page as scripts/web serves it, played by a new player with a finger: the language
// confirmed, Play, a quick match. The finger goes down low in the picture during READY, as a
// player's does, and drags left once the serve has gone, until the racket is well left of the
// middle; the picture is taken then, while the ball is still on its way.
async function dragScreenshot(server, out) {
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage(390, 844, 1);
    await page.navigate(server.url);
    await page.waitFor('window.Module && Module.swerveFrames && Module.swerveFrames.length > 30', 90, 'the lobby');
    for (const name of ['ConfirmBtn', 'PlayBtn', 'QuickBtn']) {
      const at = await buttonAt(page, name);
      if (!at) throw new Error(`no ${name} to tap`);
      await page.touch('touchStart', at[0], at[1]);
      await page.waitFrames(2, 10);
      await page.touch('touchEnd');
      await page.waitFrames(20, 20);
    }
    const ready = "Module.ccall('swerve_button_at', 'string', ['string'], ['Ready']) !== ''";
    const racketX = () => page.eval("Module.ccall('swerve_my_racket', 'number', ['number'], [0])");
    await page.waitFor(ready, 60, 'READY before the serve');
    let x = 195;
    const y = 844 * 0.75;
    await page.touch('touchStart', x, y);
    await page.waitFor(`!(${ready})`, 30, 'the serve');
    const end = Date.now() + 8000;
    let racket = await racketX();
    while (racket > -0.3 && Date.now() < end) {
      x -= 6;
      await page.touch('touchMove', x, y);
      await page.waitFrames(1, 10);
      racket = await racketX();
    }
    if (!(racket <= -0.3)) throw new Error(`the drag left the racket at x ${racket}`);
    await page.screenshot(path.join(out, 'web-rally-drag.png'));
    await page.touch('touchEnd');
  } finally {
    await browser.close();
  }
}

// The page's own screens on a phone (390 x 844 at DPR 3): a phone held sideways, the second tab
// of a game open elsewhere (German), and the notice of storage cleared under a running game.
async function pageScreens(server, out) {
  const browser = await Browser.launch();
  try {
    const side = await browser.newPage(844, 390, 3, { touch: true, android: true });
    await side.navigate(server.url + '?args=--lang%20eng%20--seed%203');
    await side.waitFor('window.Module && Module.swerveFrames && Module.swerveFrames.length > 30', 90, 'the lobby sideways');
    await side.screenshot(path.join(out, 'web-landscape.png'));
    await side.close();
    const first = await browser.newPage(390, 844, 3, { touch: true, android: true });
    await first.navigate(server.url + '?args=--lang%20ger%20--seed%205');
    await first.waitFor('window.Module && Module.swerveSyncs && Module.swerveSyncs() > 0 && Module.swerveSaved()', 90, 'the first tab');
    const second = await browser.newPage(390, 844, 3, { touch: true, android: true });
    await second.navigate(server.url);
    await second.waitFor("window.Module && Module.swerveFrames && Module.swerveFrames.length > 10 && Module.ccall('swerve_page_notice', 'string', [], []) !== ''", 90, 'the second tab');
    await second.waitFrames(10, 20);
    await second.screenshot(path.join(out, 'web-open-elsewhere.png'));
    await second.close();
    await first.send('Storage.clearDataForOrigin', { origin: new URL(server.url).origin, storageTypes: 'indexeddb,local_storage' });
    const at = await buttonAt(first, 'OptionBtn');
    await first.touch('touchStart', at[0], at[1]);
    await first.waitFrames(2, 10);
    await first.touch('touchEnd');
    await first.waitFor("Module.ccall('swerve_page_notice', 'string', [], []) !== ''", 30, 'the storage notice');
    await first.waitFrames(10, 20);
    await first.screenshot(path.join(out, 'web-storage-lost.png'));
  } finally {
    await browser.close();
  }
}

function sim(nativeSim, dir, resources) {
  const args = ['--matches', '100', '--seed', '11', '--player', 'curver', '--json', '--resources', resources];
  const time = (command, list) => {
    const t = process.hrtime.bigint();
    const r = spawnSync(command, list, { encoding: 'utf8', maxBuffer: 64 << 20 });
    if (r.status !== 0) throw new Error(`${command}: ${r.stderr}`);
    return { seconds: Number(process.hrtime.bigint() - t) / 1e9, out: r.stdout };
  };
  const native = time(nativeSim, args);
  const wasm = time(process.execPath, ['--no-experimental-fetch', path.join(dir, 'swerve-sim.js'), ...args]);
  return { native: native.seconds, wasm: wasm.seconds, same: native.out === wasm.out };
}

async function main() {
  const argv = process.argv.slice(2);
  let before = null;
  const b = argv.indexOf('--before');
  if (b >= 0) before = { dir: argv[b + 1], script: path.resolve(argv[b + 2]) };
  const [dir, nativeSim, resources, out] = b >= 0 ? [...argv.slice(0, b), ...argv.slice(b + 3)] : argv;
  if (!dir || !nativeSim || !resources) {
    console.error('usage: figures.js WEB_BUILD_DIR NATIVE_SWERVE_SIM RESOURCES [SCREENSHOT_DIR] [--before DIR SERVER_SCRIPT]');
    process.exit(2);
  }
  const server = await startServer(dir);
  try {
    console.log('## Download\n\n' + sizes(dir) + '\n');
    const tls = loopbackCertificate();
    try {
      const rows = [];
      const row = (what, visits) => rows.push(`| ${what} | ${visits.map((v) => mb(v.down)).join(', ')} | ` +
        `${visits.map((v) => (v.firstFrame / 1000).toFixed(2)).join(', ')} (median ${(median(visits.map((v) => v.firstFrame)) / 1000).toFixed(2)}) |`);
      if (before) row('before: the earlier build and server (HTTP)', await shapedVisits(before.dir, { script: before.script }, 3));
      row('now, HTTP (gzip)', await shapedVisits(dir, {}, 3));
      row('now, HTTPS (brotli)', await shapedVisits(dir, { tls, loading: out ? path.join(out, 'web-loading.png') : null }, 3));
      console.log('## First visit over a shaped link\n\nA phone (390 x 844 at DPR 3, an Android user agent) through a relay of ' +
        '9 Mbit/s down with 60 ms of round trip; three runs each:\n\n| page | bytes down until the offline copy | ' +
        'first frame, s |\n|---|---|---|\n' + rows.join('\n') + '\n');
    } finally {
      tls.remove();
    }
    const first = await firstFrame(server, 3);
    console.log(`## Start\n\nFirst lobby frame after ${first.map((t) => t.toFixed(0)).join(', ')} ms ` +
                `(median ${median(first).toFixed(0)} ms) from the start of a first visit's navigation.\n`);
    const r = await rally(server);
    console.log(`## Rally\n\n300 frames of a rally: the game's work per frame median ${median(r.work).toFixed(2)} ms, ` +
                `90th percentile ${percentile(r.work, 0.9).toFixed(2)} ms, slowest ${Math.max(...r.work).toFixed(2)} ms; ` +
                `one frame every ${r.interval.toFixed(2)} ms (${(1000 / r.interval).toFixed(1)} frames a second).\n`);
    const s = sim(nativeSim, dir, resources);
    console.log(`## Simulation\n\n| swerve-sim, 100 matches | seconds |\n|---|---|\n| native | ${s.native.toFixed(2)} |\n` +
                `| WebAssembly under node | ${s.wasm.toFixed(2)} |\n\n${(s.wasm / s.native).toFixed(2)} x the native time; ` +
                `the JSON is ${s.same ? 'the same' : 'NOT the same'}.\n`);
    if (out) {
      await screenshots(server, out);
      await dragScreenshot(server, out);
      await pageScreens(server, out);
    }
  } finally {
    await server.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
