// The browser build's figures for docs/web.md, from one run on this machine:
//   node web/figures.js WEB_BUILD_DIR NATIVE_SWERVE_SIM RESOURCES [SCREENSHOT_DIR]
// download sizes (raw and gzipped), time to the first lobby frame and a rally's frame times in
// headless Chromium at 390 x 844, and swerve-sim's speed as WebAssembly under node against the
// native build. With SCREENSHOT_DIR, the lobby, a rally, the lobby after a match and a reload, and
// a new player's finger dragging the racket are saved there at 390 x 844.
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { Browser, startServer } = require('./test/browser');

const PAGE_FILES = ['index.html', 'swerve.js', 'swerve.wasm', 'swerve.data', 'sw.js', 'manifest.webmanifest',
                    'icon-192.png', 'icon-512.png'];

function median(values) { const s = [...values].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; }
function percentile(values, p) { const s = [...values].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; }
function mb(bytes) { return bytes < 1e5 ? (bytes / 1e3).toFixed(1) + ' kB' : (bytes / 1e6).toFixed(2) + ' MB'; }

function sizes(dir) {
  const rows = [];
  let raw = 0, gz = 0;
  for (const name of PAGE_FILES) {
    const body = fs.readFileSync(path.join(dir, name));
    const zipped = zlib.gzipSync(body, { level: 9 }).length;
    rows.push(`| ${name} | ${mb(body.length)} | ${mb(zipped)} |`);
    raw += body.length;
    gz += zipped;
  }
  rows.push(`| **all** | **${mb(raw)}** | **${mb(gz)}** |`);
  return ['| file | raw | gzipped |', '|---|---|---|', ...rows].join('\n');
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
  const ratio = await page.eval('window.devicePixelRatio');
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
  const [dir, nativeSim, resources, out] = process.argv.slice(2);
  if (!dir || !nativeSim || !resources) {
    console.error('usage: figures.js WEB_BUILD_DIR NATIVE_SWERVE_SIM RESOURCES [SCREENSHOT_DIR]');
    process.exit(2);
  }
  const server = await startServer(dir);
  try {
    console.log('## Download\n\n' + sizes(dir) + '\n');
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
    }
  } finally {
    await server.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
