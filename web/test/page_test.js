// The browser build as a phone shows it: headless Chromium at 390 x 844 CSS pixels (twice as many
// device pixels) with touch input, the page served on loopback.
//   node web/test/page_test.js WEB_BUILD_DIR CASE [SCREENSHOT_DIR]
// CASE: lobby   the lobby's first frame, its picture, and an online button tapped
//       rally   a match: its picture, and a finger dragging the racket while another rests
//       mouse   a match in a desktop browser (no touch): the racket follows the mouse
//       offline a second visit starts with no server, from the service worker's copy
//       reload  the profile and a whole match (the player never touches) are kept over reloads
// and, as a phone meets the page (DPR 3, an Android phone's user agent, touch, Chromium's own
// autoplay policy):
//       sound    sound starts with the first tap, not before
//       typing   the nickname is typed with the phone's keyboard and an input method
//       onetab   a second tab says the game is open elsewhere, never writes, and plays once the
//                first one is gone
//       hidden   a match against the computer pauses while the page is hidden
//       storage  storage cleared under a running game is noticed once and written again
//       download a first visit over HTTPS and a 9 Mbit/s link with 60 ms of latency: each file
//                once, brotli, and a loading bar in the player's language
// Exits 77 (skipped) when there is no browser build.
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser, startServer } = require('./browser');
const { decodePng } = require('./png');
const { loopbackCertificate } = require('./tls');

const WIDTH = 390, HEIGHT = 844, SCALE = 2;
// A phone's screen: three device pixels to the CSS pixel, of which the game draws two.
const PHONE_SCALE = 3;
const RESOURCES = path.join(__dirname, '..', '..', 'resources');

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

async function openPhone(browser, url, options = {}) {
  const page = await browser.newPage(WIDTH, HEIGHT, PHONE_SCALE, { touch: true, android: true, ...options });
  await page.navigate(url);
  await page.waitFor('window.Module && Module.swerveFrames && Module.swerveFrames.length > 0', 90, 'the first frame');
  return page;
}

// A text of the text table in one language.
function tableText(key, language) {
  const lines = fs.readFileSync(path.join(RESOURCES, 'Data', 'text_client.csv'), 'utf8').split('\n');
  const header = lines[0].split(',');
  const row = lines.find((l) => l.startsWith(key + ','));
  if (!row) throw new Error(`no ${key} in the text table`);
  return row.split(',')[header.indexOf(language)];
}

// Taps the active object of that name with one finger, as a player would; false when there is none.
async function tap(page, name) {
  const at = await page.eval(`Module.ccall('swerve_button_at', 'string', ['string'], [${JSON.stringify(name)}])`);
  if (!at) return false;
  const [x, y] = at.split(' ').map(Number);
  // Canvas pixels to the page's: the game draws at most two pixels to the page's one.
  const ratio = await page.eval('Module.canvas.width / Module.canvas.clientWidth');
  await page.touch('touchStart', x / ratio, y / ratio);
  await page.waitFrames(2, 10);
  await page.touch('touchEnd');
  await page.waitFrames(20, 20);
  return true;
}

const notice = (page) => page.eval("Module.ccall('swerve_page_notice', 'string', [], [])");
const fieldShows = (page, name) => page.eval(`Module.ccall('swerve_field_shows', 'string', ['string'], [${JSON.stringify(name)}])`);
const matchState = (page) => page.eval("Module.ccall('swerve_match', 'string', [], [])");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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
    // A quick match against the computer, which a player who never touches ends in about
    // twenty seconds; the game then goes back to the lobby.
    for (const button of ['PlayBtn', 'QuickBtn']) {
      if (!(await tap(page, button))) { failures.push(`no ${button} to tap`); return failures; }
    }
    // A first match is on Easy, where a racket left in the middle may also win.
    const played = "Module.ccall('swerve_stored_int', 'number', ['string'], ['DefeatCnt']) + Module.ccall('swerve_stored_int', 'number', ['string'], ['WinCnt'])";
    await page.waitFor(`${played} === 1`, 300, 'the match over');
    const wins = await storedInt(page, 'WinCnt');
    await page.waitFor('Module.swerveSaved()', 20, 'the store synced');
    const mmr = await storedInt(page, 'MMR');
    await page.reload();
    await page.waitFor('window.Module && Module.swerveFrames && Module.swerveFrames.length > 60', 90, 'the reloaded page');
    const after = {
      defeats: await storedInt(page, 'DefeatCnt'), wins: await storedInt(page, 'WinCnt'),
      mmr: await storedInt(page, 'MMR'), language: await storedInt(page, 'Language'),
      nickname: await page.eval("Module.ccall('swerve_stored_string', 'string', ['string'], ['Nickname'])"),
    };
    if (after.defeats + after.wins !== 1 || after.wins !== wins) failures.push(`after the reload the store has ${after.wins} wins and ${after.defeats} defeats, not ${wins} and ${1 - wins}`);
    if (after.mmr !== mmr) failures.push(`after the reload the rating is ${after.mmr}, not ${mmr}`);
    if (after.language !== language) failures.push(`after the reload the language is ${after.language}, not ${language}`);
    if (after.nickname !== nickname) failures.push(`the nickname "${nickname}" came back as "${after.nickname}"`);
    await page.screenshot(path.join(out, 'web-after-reload.png'));
    return failures;
  },

  // Chromium's own policy, as on a phone: no sound before a gesture, and a touch's start is none.
  async sound(browser, url) {
    const failures = [];
    const page = await openPhone(browser, url + '?args=--lang%20eng%20--seed%203');
    await page.waitFrames(30, 30);
    const state = () => page.eval("Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'");
    const before = await state();
    if (before !== 'suspended') failures.push(`before any gesture the sound is ${before}, not suspended (is the autoplay policy the default one?)`);
    // A finger put down on the lobby's background, where no button is, and lifted.
    await page.touch('touchStart', 12, HEIGHT * 0.45);
    await page.waitFrames(3, 10);
    await page.touch('touchEnd');
    try {
      await page.waitFor("Module.SDL2.audioContext.state === 'running'", 10, 'sound running after the tap');
      const t0 = await page.eval('Module.SDL2.audioContext.currentTime');
      await sleep(600);
      const t1 = await page.eval('Module.SDL2.audioContext.currentTime');
      if (!(t1 - t0 > 0.3)) failures.push(`the running sound's clock went on ${(t1 - t0).toFixed(2)} s in 0.6 s`);
    } catch (e) {
      failures.push(String(e.message).split('\n')[0] + ` (it is ${await state()})`);
    }
    return failures;
  },

  // The nickname: the panel's field, tapped, puts a real text box under it with the focus; text
  // inserted as a keyboard or an input method does, an erasure and Enter reach the game.
  async typing(browser, url) {
    const failures = [];
    const page = await openPhone(browser, url + '?args=--lang%20eng%20--seed%203');
    await page.waitFrames(20, 30);
    if (!(await tap(page, 'NickEditBtn')) || !(await tap(page, 'NickInput'))) return ['no nickname field to tap'];
    await page.waitFor("document.activeElement && document.activeElement.id === 'swerve-text'", 10, 'the text box focused');
    const shows = async (want, what) => {
      try {
        await page.waitFor(`Module.ccall('swerve_field_shows', 'string', ['string'], ['NickInput']) === ${JSON.stringify(want)}`, 10, what);
      } catch (e) {
        failures.push(`${what}: the field shows "${await fieldShows(page, 'NickInput')}", not "${want}"`);
      }
    };
    await page.send('Input.insertText', { text: 'Zoe' });
    await shows('Zoe|', 'typed text');
    await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Backspace', code: 'Backspace', windowsVirtualKeyCode: 8 });
    await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Backspace', code: 'Backspace', windowsVirtualKeyCode: 8 });
    await shows('Zo|', 'an erasure');
    await page.send('Input.insertText', { text: '\u00eb' });
    // An input method composing a word shows it, uncommitted, then types its choice.
    await page.send('Input.imeSetComposition', { text: '\u306b', selectionStart: 1, selectionEnd: 1 });
    await shows('Zo\u00eb\u306b|', 'the composition');
    await page.send('Input.insertText', { text: '\u65e5\u672c' });
    await shows('Zo\u00eb\u65e5\u672c|', 'the composition typed');
    // The phone's keyboard put away ends the edit; a tap on the field brings it back.
    await page.eval('document.activeElement.blur()');
    await shows('Zo\u00eb\u65e5\u672c', 'the edit ended with the keyboard away');
    await tap(page, 'NickInput');
    await page.waitFor("document.activeElement && document.activeElement.id === 'swerve-text'", 10, 'the text box focused again');
    await page.send('Input.insertText', { text: 'x' });
    await shows('Zo\u00eb\u65e5\u672cx|', 'typed after the keyboard came back');
    await page.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' });
    await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
    try {
      await page.waitFor("Module.ccall('swerve_stored_string', 'string', ['string'], ['Nickname']) === 'Zo\u00eb\u65e5\u672cx'", 10, 'the nickname stored');
    } catch (e) {
      failures.push(`after Enter the stored nickname is "${await page.eval("Module.ccall('swerve_stored_string', 'string', ['string'], ['Nickname'])")}"`);
    }
    await page.waitFor("document.activeElement === null || document.activeElement.id !== 'swerve-text'", 10, 'the text box let go')
      .catch(() => failures.push('the text box keeps the focus after the edit ended'));
    return failures;
  },

  async onetab(browser, url) {
    const failures = [];
    const first = await openPhone(browser, url + '?args=--lang%20ger%20--seed%205');
    await first.waitFor('Module.swerveSyncs() > 0 && Module.swerveSaved()', 30, "the first tab's store saved");
    const nickname = await first.eval("Module.ccall('swerve_stored_string', 'string', ['string'], ['Nickname'])");
    const second = await openPhone(browser, url);
    const want = tableText('NOTICE_OPEN_ELSEWHERE', 'ger');
    try {
      await second.waitFor(`Module.ccall('swerve_page_notice', 'string', [], []) === ${JSON.stringify(want)}`, 20, 'the notice');
    } catch (e) {
      failures.push(`the second tab shows "${await notice(second)}", not "${want}"`);
    }
    await second.waitFrames(30, 30);
    // The cover takes the taps meant for the lobby beneath.
    await tap(second, 'OptionBtn');
    if (await second.eval("Module.ccall('swerve_button_at', 'string', ['string'], ['OptionPanel']) !== ''")) failures.push('a tap through the notice opened the options');
    if ((await second.eval('Module.swerveSyncs()')) !== 0) failures.push('the second tab wrote to the storage');
    if ((await second.eval("Module.ccall('swerve_stored_string', 'string', ['string'], ['Nickname'])")) !== nickname) failures.push('the second tab does not see the first tab\'s player');
    // The first tab goes: the second plays, with the first one's player.
    await first.close();
    await second.waitFor("window.Module && Module.swerveFrames && Module.swerveFrames.length > 30 && Module.swerveWritable()", 60, 'the second tab taking over')
      .catch((e) => failures.push(String(e.message).split('\n')[0]));
    if ((await notice(second)) !== '') failures.push(`after taking over the second tab still shows "${await notice(second)}"`);
    const after = await second.eval("Module.ccall('swerve_stored_string', 'string', ['string'], ['Nickname'])");
    if (after !== nickname) failures.push(`after taking over the nickname is "${after}", not "${nickname}"`);
    return failures;
  },

  async hidden(browser, url) {
    const failures = [];
    const page = await openPhone(browser, url + '?args=--scene%20game%20--seed%203');
    await page.waitFor(READY_SHOWS, 30, 'READY before the serve');
    await page.waitFor(`!(${READY_SHOWS})`, 30, 'the serve');
    await page.waitFrames(10, 10);
    // Another tab in front hides this one, as another app does on a phone.
    const other = await browser.newPage(WIDTH, HEIGHT, PHONE_SCALE);
    await browser.send('Target.activateTarget', { targetId: other.targetId });
    await page.waitFor("document.visibilityState === 'hidden'", 10, 'the page hidden');
    const atHide = await matchState(page);
    if (!atHide.startsWith('paused')) failures.push(`hidden, the match is "${atHide}"`);
    await sleep(1500);
    await browser.send('Target.activateTarget', { targetId: page.targetId });
    await page.waitFor("document.visibilityState === 'visible'", 10, 'the page shown again');
    await page.waitFrames(30, 20);
    const back = await matchState(page);
    // Paused, the ball is where it was when the page went: no jump.
    if (back !== atHide) failures.push(`back on the page the match is "${back}", was "${atHide}"`);
    if (!(await page.eval("Module.ccall('swerve_button_at', 'string', ['string'], ['PausePanel']) !== ''"))) failures.push('no pause panel on return');
    await other.close();
    return failures;
  },

  async storage(browser, url) {
    const failures = [];
    const page = await openPhone(browser, url + '?args=--lang%20kor%20--seed%205');
    await page.waitFor('Module.swerveSyncs() > 0 && Module.swerveSaved()', 30, 'the store saved');
    const nickname = await page.eval("Module.ccall('swerve_stored_string', 'string', ['string'], ['Nickname'])");
    const origin = new URL(url).origin;
    await page.send('Storage.clearDataForOrigin', { origin, storageTypes: 'indexeddb,local_storage' });
    // A change after the loss: the sound option switched off in the options.
    if (!(await tap(page, 'OptionBtn')) || !(await tap(page, 'SfxBtn'))) return ['no sound option to tap'];
    const want = tableText('NOTICE_STORAGE_LOST', 'kor');
    try {
      await page.waitFor(`Module.ccall('swerve_page_notice', 'string', [], []) === ${JSON.stringify(want)}`, 20, 'the notice');
    } catch (e) {
      failures.push(`after the loss the page shows "${await notice(page)}", not "${want}"`);
    }
    await page.waitFor('Module.swerveSaved()', 20, 'the store saved again').catch(() => failures.push('the page never reports itself saved again'));
    const sfx = await storedInt(page, 'isSFXOn');
    await page.reload();
    await page.waitFor('window.Module && Module.swerveFrames && Module.swerveFrames.length > 30', 90, 'the reloaded page');
    const after = await page.eval("Module.ccall('swerve_stored_string', 'string', ['string'], ['Nickname'])");
    if (after !== nickname) failures.push(`after the reload the player is "${after}", not "${nickname}": a new player`);
    if ((await storedInt(page, 'isSFXOn')) !== sfx) failures.push('the change made after the loss is gone');
    if ((await notice(page)) !== '') failures.push(`the reloaded page shows "${await notice(page)}"`);
    return failures;
  },

  async download(browser, url, out, server) {
    const failures = [];
    const page = await browser.newPage(WIDTH, HEIGHT, PHONE_SCALE, { touch: true, android: true, acceptLanguage: 'de-DE' });
    await page.send('Network.enable');
    await page.send('Network.emulateNetworkConditions', { offline: false, latency: 60, downloadThroughput: 9e6 / 8, uploadThroughput: 9e6 / 8 });
    const started = Date.now();
    await page.navigate(url + '?args=--seed%203');
    const seen = [];
    for (;;) {
      const at = await page.eval('JSON.stringify([window.swerveLoadingShown || null, window.Module && Module.swerveFrames ? Module.swerveFrames.length : 0])').catch(() => null);
      if (at) {
        const [shown, frames] = JSON.parse(at);
        if (shown) seen.push(shown);
        if (frames > 0) break;
      }
      if (Date.now() - started > 120000) { failures.push('no first frame in 120 s'); return failures; }
      await sleep(100);
    }
    const firstFrame = await page.eval('Module.swerveFirstFrameAt');
    // Then the offline copy, from what the browser holds.
    await page.waitFor(`navigator.serviceWorker.ready.then((r) => !!r.active)
      .then((active) => active && caches.keys()).then((names) => names && names.length === 1 && caches.open(names[0]))
      .then((cache) => cache && cache.keys()).then((keys) => keys && keys.length >= 8)`, 60, 'the offline copy');
    await sleep(300);
    const sizes = JSON.parse(/var SWERVE_SIZES = (\{.*?\});/.exec(fs.readFileSync(path.join(process.argv[2], 'index.html'), 'utf8'))[1]);
    let total = 0;
    for (const name of ['swerve.js', 'swerve.wasm', 'swerve.data']) {
      const answers = server.requests.filter((r) => r.path === '/' + name);
      const full = answers.filter((r) => r.status === 200);
      total += full.reduce((n, r) => n + r.bytes, 0);
      if (full.length !== 1) failures.push(`${name} was sent whole ${full.length} times`);
      for (const r of full) {
        if (r.encoding !== 'br') failures.push(`${name} went as ${r.encoding || 'itself'}, not brotli`);
        else if (r.bytes !== sizes[name][r.encoding]) failures.push(`${name} went as ${r.bytes} bytes, its ${r.encoding} copy has ${sizes[name][r.encoding]}`);
      }
    }
    const all = server.requests.reduce((n, r) => n + r.bytes, 0);
    // The loading bar: the player's language, never backwards, and the whole way.
    const fractions = seen.map((s) => s.fraction);
    if (!seen.length || !seen.every((s) => /^(Wird geladen|Wird gestartet)/.test(s.text))) failures.push(`the loading screen said ${JSON.stringify([...new Set(seen.map((s) => s.text.replace(/\d+/g, 'N')))])}`);
    if (fractions.some((f, i) => i > 0 && f < fractions[i - 1])) failures.push(`the bar went backwards: ${fractions.map((f) => f.toFixed(2)).join(' ')}`);
    if (!fractions.some((f) => f > 0.05 && f < 0.95)) failures.push(`the bar never showed a part done: ${fractions.map((f) => f.toFixed(2)).join(' ')}`);
    if (!(fractions[fractions.length - 1] >= 1)) failures.push('the bar never reached its end');
    console.log(`first visit: ${(all / 1e6).toFixed(2)} MB in ${server.requests.length} answers (the large files ${(total / 1e6).toFixed(2)} MB); first frame ${(firstFrame / 1000).toFixed(2)} s after the page began`);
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
  // The download goes over HTTPS, where a browser takes brotli.
  const tls = name === 'download' ? loopbackCertificate() : null;
  const server = await startServer(dir, { logRequests: name === 'download', extra: tls ? tls.serverArgs : [] });
  let browser;
  let failures;
  try {
    browser = await Browser.launch(tls ? tls.browserArgs : []);
    failures = await CASES[name](browser, server.url, out, server);
  } catch (e) {
    failures = [String(e.stack || e)];
  } finally {
    if (browser) await browser.close();
    await server.stop();
    if (tls) tls.remove();
  }
  if (failures.length) {
    console.error(`${name}: ${failures.length} failure(s); screenshots in ${out}\n  ${failures.join('\n  ')}`);
    process.exit(1);
  }
  console.log(`${name}: passed; screenshots in ${out}`);
  if (!outArg) fs.rmSync(out, { recursive: true, force: true });
}

main();
