// The browser build as a phone shows it: headless Chromium at 390 x 844 CSS pixels (twice as many
// device pixels) with touch input, the page served on loopback.
//   node web/test/page_test.js WEB_BUILD_DIR CASE [SCREENSHOT_DIR]
// CASE: lobby   the lobby's first frame, its picture, and an online button tapped
//       rally   a match: its picture, and a finger dragging the racket while another rests
//       mouse   a match in a desktop browser (no touch): the racket follows the mouse
//       offline a second visit starts with no server, from the service worker's copy
//       reload  the profile and a whole match (the player never touches) are kept over reloads
// Exits 77 (skipped) when there is no browser build.
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser, startServer } = require('./browser');
const { decodePng } = require('./png');

const WIDTH = 390, HEIGHT = 844, SCALE = 2;

// The ad banner (it shows in every page test) keeps a band of BANNER reference units at the top of
// its own 9:16 picture; the screens keep 9:16 too and fit below the strip from the screen's top to
// the band's lower edge, filling the width of a tall screen: black bars above the banner and
// below the picture. Pixels from the top; `band` is the banner's strip, neither bar nor picture.
const BANNER = 150;
function viewport(width, height) {
  const s = Math.min(width / 1080, height / 1920);
  const strip = Math.round((height - 1920 * s) / 2 + BANNER * s);
  const below = height - strip;
  const h = Math.min(below, (width * 16) / 9);
  const w = (h * 9) / 16;
  return { x0: (width - w) / 2, x1: (width + w) / 2, y0: strip + (below - h) / 2, y1: strip + (below + h) / 2,
    band: { y0: strip - BANNER * s, y1: strip } };
}

// What the desktop's screenshot tests look for too: in a match, bars of pure black outside the
// 9:16 picture (the HUD may reach into them); inside the picture a drawn picture, not a flat one.
// The lobby's background fills the whole screen, so it has no bars to check.
function checkPicture(file, { bars }) {
  const { width, height, rgba } = decodePng(fs.readFileSync(file));
  const failures = [];
  if (width !== WIDTH * SCALE || height !== HEIGHT * SCALE) failures.push(`size ${width} x ${height}`);
  const v = viewport(width, height);
  let bar = 0, litBar = 0, inside = 0, blackInside = 0;
  const colours = new Set();
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      const black = rgba[i] === 0 && rgba[i + 1] === 0 && rgba[i + 2] === 0;
      // A pixel the edge runs through may go either way.
      const inBand = y + 1 > v.band.y0 && y < v.band.y1;
      const outside = !inBand && (x + 1 <= v.x0 || x >= v.x1 || y + 1 <= v.y0 || y >= v.y1);
      const within = x >= v.x0 && x + 1 <= v.x1 && y >= v.y0 && y + 1 <= v.y1;
      if (outside) { ++bar; if (!black) ++litBar; }
      if (within) {
        ++inside;
        if (black) ++blackInside;
        colours.add(((rgba[i] >> 3) << 10) | ((rgba[i + 1] >> 3) << 5) | (rgba[i + 2] >> 3));
      }
    }
  }
  if (blackInside > inside / 20) failures.push(`${blackInside} of ${inside} pixels of the picture are black`);
  if (colours.size < 200) failures.push(`only ${colours.size} colours in the picture: flat`);
  const shot = { failures, colours: colours.size, width, height, rgba, v };
  if (bars === 'none') return shot;
  // The score and the profiles sit at the top of a tall phone, over the bar.
  const litLimit = bars === 'hud' ? bar / 4 : 0;
  if (litBar > litLimit) failures.push(`${litBar} of ${bar} bar pixels are lit`);
  return shot;
}

// How many pixels of the picture differ between two screenshots.
function changed(a, b) {
  let n = 0;
  for (let i = 0; i < a.rgba.length; i += 4) {
    if (Math.abs(a.rgba[i] - b.rgba[i]) + Math.abs(a.rgba[i + 1] - b.rgba[i + 1]) + Math.abs(a.rgba[i + 2] - b.rgba[i + 2]) > 24) ++n;
  }
  return n;
}

function desktopLobby(file) {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'swerve-desktop-'));
  try {
    const r = spawnSync(process.env.SWERVE_DESKTOP, ['--window', `${WIDTH * SCALE}x${HEIGHT * SCALE}`, '--lang', 'eng',
      '--seed', '3', '--data-dir', data, '--screenshot', file, '--after', '1'],
    { env: { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8', timeout: 60000 });
    if (r.status !== 0) throw new Error(`the desktop build's screenshot failed: ${r.stderr || r.error}`);
  } finally {
    fs.rmSync(data, { recursive: true, force: true });
  }
  return decodePng(fs.readFileSync(file));
}

async function openGame(browser, url, options) {
  const page = await browser.newPage(WIDTH, HEIGHT, SCALE, options);
  await page.navigate(url);
  await page.waitFor('window.Module && Module.swerveFrames && Module.swerveFrames.length > 0', 90, 'the first frame');
  return page;
}

// Taps the active object of that name with one finger, as a player would; false when there is none.
async function tap(page, name) {
  const at = await page.eval(`Module.ccall('swerve_button_at', 'string', ['string'], [${JSON.stringify(name)}])`);
  if (!at) return false;
  const [x, y] = at.split(' ').map(Number);
  await page.touch('touchStart', x / SCALE, y / SCALE);
  await page.waitFrames(2, 10);
  await page.touch('touchEnd');
  await page.waitFrames(20, 20);
  return true;
}

function storedInt(page, key) { return page.eval(`Module.ccall('swerve_stored_int', 'number', ['string'], [${JSON.stringify(key)}])`); }
// READY shows while a serve is held; the racket answers once it has gone.
const READY_SHOWS = "Module.ccall('swerve_button_at', 'string', ['string'], ['Ready']) !== ''";
function racketX(page) { return page.eval("Module.ccall('swerve_my_racket', 'number', ['number'], [0])"); }

const CASES = {
  async lobby(browser, url, out) {
    const page = await openGame(browser, url + '?args=--lang%20eng%20--seed%203');
    await page.waitFrames(60, 60);
    const file = path.join(out, 'web-lobby.png');
    await page.screenshot(file);
    const shot = checkPicture(file, { bars: 'none' });
    const failures = shot.failures.map((f) => `lobby: ${f}`);
    // The desktop build's picture of the same lobby (same seed, so the same generated nickname),
    // at the same size: the layout, the texts and the icons all show the same.
    if (process.env.SWERVE_DESKTOP) {
      const desktop = desktopLobby(path.join(out, 'desktop-lobby.png'));
      const differ = changed(shot, desktop);
      if (differ > shot.width * shot.height / 1000) failures.push(`${differ} pixels differ from the desktop's lobby`);
    }
    // The room buttons need online play, which the browser build does not have: tapping one
    // tells the player so and leaves the lobby running.
    for (const button of ['PlayBtn', 'FriendBtn', 'CreateRoomBtn']) {
      if (!(await tap(page, button))) { failures.push(`no ${button} to tap`); return failures; }
    }
    await page.waitFrames(10, 30);
    const notice = await page.eval("Module.ccall('swerve_notice', 'string', [], [])");
    if (!/not available in the browser/.test(notice)) failures.push(`the notice after the room button says "${notice}"`);
    await page.screenshot(path.join(out, 'web-lobby-online.png'));
    await page.waitFrames(60, 30);  // and the lobby goes on
    return failures;
  },

  async rally(browser, url, out) {
    const page = await openGame(browser, url + '?args=--scene%20game%20--seed%203');
    const failures = [];
    // The match runs on the page's clock, however slowly frames come on a busy machine.
    const started = await page.eval('performance.now()');
    const sinceStart = (ms) => page.waitFor(`performance.now() > ${started + ms}`, ms / 1000 + 30, `${ms} ms of the match`);

    // One finger steers while a second one rests; the racket follows the first. The racket takes no
    // input while READY holds the serve, and a finger held still sends no drags: a drag that ends
    // before the serve leaves the racket still. So the finger goes down during READY and drags after.
    await page.waitFor("Number.isFinite(Module.ccall('swerve_my_racket', 'number', ['number'], [0]))", 30, "the player's racket");
    await page.waitFor(READY_SHOWS, 30, 'READY before the serve');
    const cx = WIDTH / 2, cy = HEIGHT * 0.7, rest = { x: 40, y: HEIGHT * 0.5, id: 2 };
    const down = cx + 80;
    const move = (type, x) => page.send('Input.dispatchTouchEvent', { type, touchPoints: [{ x, y: cy, id: 1 }, rest] });
    await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: down, y: cy, id: 1 }] });
    await move('touchStart', down);
    await page.waitFor(`!(${READY_SHOWS})`, 30, 'the serve');
    const before = await racketX(page);
    let finger = down;
    // Where the racket went meanwhile, for the message: a point lost mid-drag puts it back.
    let low = Infinity, high = -Infinity;
    const dragUntil = async (target, test) => {
      const end = Date.now() + 8000;
      for (let value = await racketX(page); Date.now() < end; value = await racketX(page)) {
        low = Math.min(low, value);
        high = Math.max(high, value);
        if (test(value)) return value;
        finger += (target - finger) / 4;
        await move('touchMove', finger);
        await page.waitFrames(1, 10);
      }
      return racketX(page);
    };
    // On a touch screen the racket moves by the drag, not to the finger: dragging left from where
    // the finger went down moves it left while the finger is still right of the middle.
    const left = await dragUntil(cx + 20, (v) => v < before - 0.1);
    const right = await dragUntil(cx + 140, (v) => v > left + 0.2);
    await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    const went = () => `(it went between x ${low.toFixed(2)} and ${high.toFixed(2)})`;
    if (!(left < before - 0.1)) failures.push(`dragging left moved the racket from x ${before} to ${left} ${went()}`);
    if (!(right > left + 0.2)) failures.push(`dragging right moved the racket from x ${left} to ${right} ${went()}`);

    // The serve and its first return, as on the desktop's rally screenshot.
    await sinceStart(6000);
    const first = path.join(out, 'web-rally.png');
    await page.screenshot(first);
    const a = checkPicture(first, { bars: 'hud' });
    failures.push(...a.failures.map((f) => `rally: ${f}`));
    await page.waitFrames(10, 30);
    const second = path.join(os.tmpdir(), `swerve-rally-${process.pid}.png`);
    await page.screenshot(second);
    const b = checkPicture(second, { bars: 'hud' });
    fs.rmSync(second, { force: true });
    if (changed(a, b) < 200) failures.push('the rally does not move');
    return failures;
  },

  // A desktop browser has no touch screen: there the racket follows the mouse, moved with no
  // button held, as the desktop build's does by default.
  async mouse(browser, url) {
    const page = await openGame(browser, url + '?args=--scene%20game%20--seed%203', { touch: false });
    const failures = [];
    await page.waitFor(READY_SHOWS, 30, 'READY before the serve');
    await page.waitFor(`!(${READY_SHOWS})`, 30, 'the serve');
    const cx = WIDTH / 2, cy = HEIGHT * 0.7;
    let pointer = cx;
    const glideUntil = async (target, test) => {
      const end = Date.now() + 8000;
      for (let value = await racketX(page); Date.now() < end; value = await racketX(page)) {
        if (test(value)) return value;
        pointer += (target - pointer) / 4;
        await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: pointer, y: cy });
        await page.waitFrames(1, 10);
      }
      return racketX(page);
    };
    const before = await racketX(page);
    const right = await glideUntil(cx + 80, (v) => v > before + 0.2);
    const left = await glideUntil(cx - 80, (v) => v < -0.2);
    if (!(right > before + 0.2)) failures.push(`the mouse moved right, the racket from x ${before} to ${right}`);
    if (!(left < -0.2)) failures.push(`the mouse moved left of the middle, the racket from x ${right} to ${left}`);
    return failures;
  },

  async reload(browser, url, out) {
    const failures = [];
    // A first visit: the lobby names the new player and stores the language chosen.
    const page = await openGame(browser, url + '?args=--lang%20kor%20--seed%205');
    await page.waitFrames(30, 30);
    const nickname = await page.eval("Module.ccall('swerve_stored_string', 'string', ['string'], ['Nickname'])");
    const language = await storedInt(page, 'Language');
    if (!nickname) failures.push('the lobby stored no nickname');
    // A quick match against the computer, which a player who never touches loses in about
    // twenty seconds; the game then goes back to the lobby.
    for (const button of ['PlayBtn', 'QuickBtn']) {
      if (!(await tap(page, button))) { failures.push(`no ${button} to tap`); return failures; }
    }
    await page.waitFor("Module.ccall('swerve_stored_int', 'number', ['string'], ['DefeatCnt']) === 1", 300, 'the match lost');
    await page.waitFor('Module.swerveSaved()', 20, 'the store synced');
    const mmr = await storedInt(page, 'MMR');
    await page.reload();
    await page.waitFor('window.Module && Module.swerveFrames && Module.swerveFrames.length > 60', 90, 'the reloaded page');
    const after = {
      defeats: await storedInt(page, 'DefeatCnt'), mmr: await storedInt(page, 'MMR'), language: await storedInt(page, 'Language'),
      nickname: await page.eval("Module.ccall('swerve_stored_string', 'string', ['string'], ['Nickname'])"),
    };
    if (after.defeats !== 1) failures.push(`after the reload the store has ${after.defeats} defeats`);
    if (after.mmr !== mmr) failures.push(`after the reload the rating is ${after.mmr}, not ${mmr}`);
    if (after.language !== language) failures.push(`after the reload the language is ${after.language}, not ${language}`);
    if (after.nickname !== nickname) failures.push(`the nickname "${nickname}" came back as "${after.nickname}"`);
    await page.screenshot(path.join(out, 'web-after-reload.png'));
    return failures;
  },

  async offline(browser, url, out, server) {
    const failures = [];
    const page = await openGame(browser, url + '?args=--lang%20eng');
    // The first visit leaves the page's files with the service worker.
    await page.waitFor(`navigator.serviceWorker.ready.then((r) => !!r.active)
      .then((active) => active && caches.keys()).then((names) => names && names.length === 1 && caches.open(names[0]))
      .then((cache) => cache && cache.keys()).then((keys) => keys && keys.length >= 8)`, 60, 'the offline copy');
    await server.stop();
    await page.reload();
    await page.waitFor('window.Module && Module.swerveFrames && Module.swerveFrames.length > 30', 90, 'the lobby without the server');
    await page.screenshot(path.join(out, 'web-offline.png'));
    const shot = checkPicture(path.join(out, 'web-offline.png'), { bars: 'none' });
    failures.push(...shot.failures.map((f) => `offline: ${f}`));
    return failures;
  },
};

async function main() {
  const [dir, name, outArg] = process.argv.slice(2);
  if (!dir || !CASES[name]) {
    console.error(`usage: page_test.js WEB_BUILD_DIR ${Object.keys(CASES).join('|')} [SCREENSHOT_DIR]`);
    process.exit(2);
  }
  if (!fs.existsSync(path.join(dir, 'swerve.js'))) {
    console.log(`no browser build in ${dir} (scripts/web build makes it): skipped`);
    process.exit(77);
  }
  const out = outArg || fs.mkdtempSync(path.join(os.tmpdir(), 'swerve-page-'));
  fs.mkdirSync(out, { recursive: true });
  const server = await startServer(dir);
  let browser;
  let failures;
  try {
    browser = await Browser.launch();
    failures = await CASES[name](browser, server.url, out, server);
  } catch (e) {
    failures = [String(e.stack || e)];
  } finally {
    if (browser) await browser.close();
    await server.stop();
  }
  if (failures.length) {
    console.error(`${name}: ${failures.length} failure(s); screenshots in ${out}\n  ${failures.join('\n  ')}`);
    process.exit(1);
  }
  console.log(`${name}: passed; screenshots in ${out}`);
  if (!outArg) fs.rmSync(out, { recursive: true, force: true });
}

main();
