// The phone page online, through the real servers on loopback: headless Chromium at 390 x 844 CSS
// pixels with touch and its default autoplay policy, a real swerve-server (its WebSocket door for
// the page, ENet for the desktop player), a real swerve-cloud.
//   node web/test/online_test.js WEB_BUILD_DIR NATIVE_BUILD_DIR CASE
// CASE: sim-random  the page and a desktop swerve-sim --online meet with the random button and
//                   play to the end; one wins, one loses, the points mirrored
//       sim-code    the same in the desktop player's private room, its code typed on the page, the
//                   room server named by config.json beside the page
//       pages       two pages (two browsers) against each other
//       cloud       a page signs in to swerve-cloud, its match result reaches the cloud record and
//                   the leaderboard page (opened in a new tab), and a reload keeps the sign-in
//       flood       a WebSocket flood of junk (bad frames, oversized and text messages, half-open
//                   and silent connections) against the server while a page plays a desktop player
// Exits 77 (skipped) when a build is missing. Every process it starts stops with it.
'use strict';
const { spawn, spawnSync } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { Browser, startServer } = require('./browser');

const WIDTH = 390, HEIGHT = 844, SCALE = 2;
const [webDir, nativeDir, which] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'swerve-online-'));
const children = [];

// ---- processes -------------------------------------------------------------------------------

// Starts a program; resolves once `ready` (a regular expression) matches a line of its stdout.
// Its stderr goes to a file in the work folder.
function start(name, file, args, ready, seconds = 15) {
  return new Promise((resolve, reject) => {
    const err = fs.openSync(path.join(work, `${name}.err`), 'w');
    const child = spawn(file, args, { stdio: ['pipe', 'pipe', err] });
    children.push(child);
    const proc = { child, lines: [], name, log: () => fs.readFileSync(path.join(work, `${name}.err`), 'utf8') };
    let text = '';
    let done = false;
    const timer = setTimeout(() => { if (!done) reject(new Error(`${name} did not start:\n${proc.log()}`)); }, seconds * 1000);
    child.stdout.on('data', (chunk) => {
      text += chunk;
      let end;
      while ((end = text.indexOf('\n')) >= 0) {
        proc.lines.push(text.slice(0, end));
        text = text.slice(end + 1);
      }
      if (!done && (!ready || proc.lines.some((l) => ready.test(l)))) { done = true; clearTimeout(timer); resolve(proc); }
    });
    child.on('exit', (code) => { if (!done) { done = true; clearTimeout(timer); reject(new Error(`${name} exited ${code}:\n${proc.log()}`)); } });
    if (!ready) { done = true; clearTimeout(timer); resolve(proc); }
  });
}

function stopAll() {
  for (const c of children) if (c.exitCode === null && c.signalCode === null) c.kill('SIGTERM');
}
process.on('exit', () => {
  for (const c of children) if (c.exitCode === null && c.signalCode === null) c.kill('SIGKILL');
  fs.rmSync(work, { recursive: true, force: true });
});

async function roomServer() {
  const s = await start('server', path.join(nativeDir, 'swerve-server'),
    ['--port', '0', '--ws-port', '0', '--bind', '127.0.0.1', '--log-level', 'info'], /websocket on/);
  s.udp = Number(s.lines.find((l) => /listening on/.test(l)).split(':').pop());
  s.ws = Number(s.lines.find((l) => /websocket on/.test(l)).split(':').pop());
  return s;
}

// The page calls it from its own origin, which the service lets in (CORS, that one origin only).
async function cloudService(pageOrigin) {
  const c = await start('cloud', path.join(nativeDir, 'cloud', 'swerve-cloud'),
    ['--port', '0', '--bind', '127.0.0.1', '--db', `sqlite:${path.join(work, 'cloud.sqlite')}`, '--allow-origin', pageOrigin], /listening on/);
  c.url = c.lines.find((l) => /listening on/.test(l)).match(/http:\/\/[0-9.:]+/)[0];
  return c;
}

// A desktop player: swerve-sim --online through the server's ENet door; its JSON lines.
function desktopPlayer(server, name, bot, ...room) {
  const data = path.join(work, `${name}.data`);
  fs.mkdirSync(data);
  return start(name, path.join(nativeDir, 'swerve-sim'),
    ['--online', '--server', `127.0.0.1:${server.udp}`, '--data-dir', data, '--player', bot, '--room', ...room], null);
}
function jsonLines(proc) { return proc.lines.filter((l) => l.startsWith('{')).map((l) => JSON.parse(l)); }

const started = Date.now();
async function until(what, seconds, test) {
  if (process.env.SWERVE_VERBOSE) console.log(`${((Date.now() - started) / 1000).toFixed(1)} s: waiting for ${what}`);
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const v = await test();
    if (v) return v;
    if (Date.now() > end) throw new Error(`${what}: not within ${seconds} s`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
function roomJoins(server) { return (server.log().match(/joined room .* as actor \d+/g) || []).length; }

// ---- the page --------------------------------------------------------------------------------

async function openPage(browser, url, args) {
  const page = await browser.newPage(WIDTH, HEIGHT, SCALE);
  await page.navigate(`${url}?args=${encodeURIComponent(args)}`);
  await page.waitFor('window.Module && Module.swerveFrames && Module.swerveFrames.length > 0', 90, 'the first frame');
  await page.waitFrames(10, 30);
  return page;
}

// A finger's tap on the named button, as short as a person's.
async function tap(page, name) {
  const at = await page.waitFor(`Module.ccall('swerve_button_at', 'string', ['string'], [${JSON.stringify(name)}])`, 20, `the button ${name}`);
  const [x, y] = at.split(' ').map(Number);
  await page.touch('touchStart', x / SCALE, y / SCALE);
  await page.waitFrames(2, 10);
  await page.touch('touchEnd');
  await page.waitFrames(3, 10);
}

// Types text as a keyboard does, one key at a time.
async function type(page, text) {
  for (const ch of text) {
    const key = { key: ch, code: `Digit${ch}`, text: ch, unmodifiedText: ch, windowsVirtualKeyCode: ch.charCodeAt(0) };
    await page.send('Input.dispatchKeyEvent', { type: 'keyDown', ...key });
    await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: ch, code: `Digit${ch}`, windowsVirtualKeyCode: ch.charCodeAt(0) });
    await page.waitFrames(2, 10);
  }
}

function matchOf(page) { return page.eval("Module.ccall('swerve_match_score', 'string', [], [])").then((t) => (t ? JSON.parse(t) : null)); }

// Waits for the page's networked match to end; its last state.
async function playedMatch(page, seconds) {
  const seen = await until('the page\'s match screen', 40, async () => { const m = await matchOf(page); return m && m.role !== 'computer' ? m : null; });
  let last = seen;
  await until('the end of the page\'s match', seconds, async () => {
    const m = await matchOf(page);
    if (m) last = m;
    return m && m.ended;
  });
  return last;
}

// A desktop player opens a private room and the page joins it by typing the code it read out, the
// way a friend does; the page's match, played to its end, and the desktop player.
async function joinDesktopFriend(page, server, seconds) {
  const sim = await desktopPlayer(server, 'creator', 'tracker', 'create-private');
  const code = (await until('the private room\'s code', 15, () => jsonLines(sim).find((l) => l.room))).room;
  await tap(page, 'PlayBtn');
  await tap(page, 'FriendBtn');
  await tap(page, 'JoinRoomBtn');
  await tap(page, 'RoomCodeInput');
  await type(page, code);
  await tap(page, 'ConfirmBtn');
  return { sim, code, match: await playedMatch(page, seconds) };
}

// The desktop player's match line, and that the two sides agree.
async function mirrored(pageMatch, sim, failures, label) {
  const line = await until(`${label}: the desktop player's match line`, 30, () => jsonLines(sim).find((l) => l.match));
  const simWon = line.outcome === 'win';
  if (simWon === pageMatch.won) failures.push(`${label}: both sides ${simWon ? 'won' : 'lost'}`);
  if (line.pointsFor !== pageMatch.against || line.pointsAgainst !== pageMatch.for)
    failures.push(`${label}: points not mirrored: page ${pageMatch.for}-${pageMatch.against}, desktop ${line.pointsFor}-${line.pointsAgainst}`);
  if (Math.max(pageMatch.for, pageMatch.against) !== 3) failures.push(`${label}: nobody reached 3 points: ${JSON.stringify(pageMatch)}`);
  if (line.role === pageMatch.role) failures.push(`${label}: both are ${line.role}`);
  console.log(`${label}: page ${pageMatch.role} ${pageMatch.won ? 'won' : 'lost'} ${pageMatch.for}-${pageMatch.against}; ` +
              `desktop ${line.role} ${line.outcome} ${line.pointsFor}-${line.pointsAgainst}`);
  return line;
}

// The page's sent and received bytes over its WebSocket, as the browser counts them.
const COUNT_BYTES = `(() => { if (window.swerveWsBytes) return; window.swerveWsBytes = { sent: 0, received: 0 };
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (d) { window.swerveWsBytes.sent += d.byteLength || d.length || 0; return send.call(this, d); };
  const add = EventTarget.prototype.addEventListener;
  const seen = new WeakSet();
  const watch = (ws) => { if (seen.has(ws)) return; seen.add(ws); add.call(ws, 'message', (e) => { window.swerveWsBytes.received += e.data.byteLength || e.data.length || 0; }); };
  const open = Object.getOwnPropertyDescriptor(WebSocket.prototype, 'binaryType').set;
  Object.defineProperty(WebSocket.prototype, 'binaryType', { set(v) { watch(this); open.call(this, v); }, get() { return 'arraybuffer'; } }); })()`;

// ---- a flood of junk -------------------------------------------------------------------------

// A raw TCP client that upgrades by hand, so that it can then send what no WebSocket library would.
function rawUpgrade(port, from) {
  return new Promise((resolve) => {
    const socket = net.connect({ port, host: '127.0.0.1', localAddress: from });
    socket.on('error', () => resolve(null));
    socket.on('connect', () => {
      const key = crypto.randomBytes(16).toString('base64');
      socket.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`);
      let head = '';
      socket.on('data', function first(chunk) {
        head += chunk.toString('latin1');
        if (head.includes('\r\n\r\n')) { socket.removeListener('data', first); resolve(/ 101 /.test(head) ? socket : null); }
      });
    });
  });
}
// One client frame, masked as a client's must be (unless told otherwise).
function frame(opcode, payload, { masked = true, fin = true } = {}) {
  const len = payload.length;
  const head = [((fin ? 0x80 : 0) | opcode)];
  if (len < 126) head.push((masked ? 0x80 : 0) | len);
  else if (len < 65536) head.push((masked ? 0x80 : 0) | 126, len >> 8, len & 255);
  else { head.push((masked ? 0x80 : 0) | 127, 0, 0, 0, 0, (len >>> 24) & 255, (len >> 16) & 255, (len >> 8) & 255, len & 255); }
  if (!masked) return Buffer.concat([Buffer.from(head), payload]);
  const mask = crypto.randomBytes(4);
  const body = Buffer.from(payload);
  for (let i = 0; i < body.length; ++i) body[i] ^= mask[i & 3];
  return Buffer.concat([Buffer.from(head), mask, body]);
}
function closedWithin(socket, seconds) {
  return new Promise((resolve) => {
    if (socket.destroyed) { resolve(true); return; }
    const timer = setTimeout(() => resolve(false), seconds * 1000);
    socket.on('close', () => { clearTimeout(timer); resolve(true); });
    socket.resume();
  });
}

// Junk from 127.0.0.2 (the server counts connections per address, and the players are on
// 127.0.0.1) until `stop()`; what became of each kind.
function flood(port) {
  const outcome = { kinds: {}, refusedBeyondCap: 0, sent: 0 };
  let running = true;
  const kinds = {
    'garbage after the upgrade': (s) => s.write(crypto.randomBytes(64)),
    'unmasked frame': (s) => s.write(frame(2, Buffer.from([0, 1, 2]), { masked: false })),
    'reserved opcode': (s) => s.write(frame(3, Buffer.from([0]))),
    'oversized message (1 MB)': (s) => s.write(frame(2, Buffer.alloc(1 << 20, 7))),
    'text messages': (s) => { for (let i = 0; i < 5; ++i) s.write(frame(1, Buffer.from('hello'))); },
    'packets that do not decode': (s) => { for (let i = 0; i < 5; ++i) s.write(frame(2, Buffer.concat([Buffer.from([0]), crypto.randomBytes(40)]))); },
    'a fragment never finished': (s) => s.write(frame(2, Buffer.from([0, 1]), { fin: false })),
  };
  const tasks = [];
  // Each kind, again and again: the server must close every one of them.
  for (const [kind, act] of Object.entries(kinds)) {
    outcome.kinds[kind] = { tried: 0, closed: 0 };
    tasks.push((async () => {
      while (running) {
        const s = await rawUpgrade(port, '127.0.0.2');
        if (!s) { await new Promise((r) => setTimeout(r, 50)); continue; }
        outcome.kinds[kind].tried += 1;
        act(s);
        outcome.sent += 1;
        // The longest a server may take: its idle time (8 s), for a frame that never ends.
        if (await closedWithin(s, 12)) outcome.kinds[kind].closed += 1;
        s.destroy();
        await new Promise((r) => setTimeout(r, 10));
      }
    })());
  }
  // Half-open: a TCP connection that never says a word, and one that upgrades and then goes silent
  // (it answers no ping); both must go within the server's handshake and idle times.
  const halfOpen = { 'never upgrades': { tried: 0, closed: 0 }, 'silent after the upgrade': { tried: 0, closed: 0 } };
  Object.assign(outcome.kinds, halfOpen);
  tasks.push((async () => {
    while (running) {
      const s = net.connect({ port, host: '127.0.0.1', localAddress: '127.0.0.3' });
      s.on('error', () => {});
      outcome.kinds['never upgrades'].tried += 1;
      if (await closedWithin(s, 8)) outcome.kinds['never upgrades'].closed += 1;
      s.destroy();
    }
  })());
  tasks.push((async () => {
    while (running) {
      const s = await rawUpgrade(port, '127.0.0.4');
      if (!s) { await new Promise((r) => setTimeout(r, 50)); continue; }
      s.on('data', () => {});  // the server's pings go unanswered
      outcome.kinds['silent after the upgrade'].tried += 1;
      if (await closedWithin(s, 12)) outcome.kinds['silent after the upgrade'].closed += 1;
      s.destroy();
    }
  })());
  // Many at once from one address: past the cap the server closes them at once.
  tasks.push((async () => {
    const held = [];
    for (let i = 0; i < 48 && running; ++i) {
      const s = net.connect({ port, host: '127.0.0.1', localAddress: '127.0.0.5' });
      s.on('error', () => {});
      held.push(s);
    }
    await new Promise((r) => setTimeout(r, 1000));
    outcome.refusedBeyondCap = held.filter((s) => s.destroyed || s.readyState === 'closed').length;
    for (const s of held) s.destroy();
  })());
  return { outcome, stop: async () => { running = false; await Promise.all(tasks); } };
}

// ---- cases -----------------------------------------------------------------------------------

const CASES = {
  async 'sim-random'(browser, url, server) {
    const failures = [];
    const page = await openPage(browser, url, `--lang eng --seed 3 --server ws://127.0.0.1:${server.ws}`);
    await page.eval(COUNT_BYTES);
    await tap(page, 'PlayBtn');
    // The desktop player opens the random room and waits in it; the page's random button finds it.
    const joins = roomJoins(server);
    const sim = await desktopPlayer(server, 'desktop', 'tracker', 'random');
    await until('the desktop player in its room', 15, () => roomJoins(server) > joins);
    await tap(page, 'RandomBtn');
    const m = await playedMatch(page, 150);
    await mirrored(m, sim, failures, 'random room');
    const bytes = await page.eval('window.swerveWsBytes');
    console.log(`bytes over the page's WebSocket: sent ${bytes.sent}, received ${bytes.received}`);
    return failures;
  },

  async 'sim-code'(browser, url, server) {
    const failures = [];
    // This page learns its room server from config.json beside it, not from its address.
    const page = await openPage(browser, url, '--lang eng --seed 4');
    const { sim, code, match } = await joinDesktopFriend(page, server, 150);
    await mirrored(match, sim, failures, `private room ${code}`);
    return failures;
  },

  async pages(browser, url, server) {
    const failures = [];
    // Two browsers: two phones, each with its own storage.
    const other = await Browser.launch();
    try {
      const a = await openPage(browser, url, `--lang eng --seed 5 --server ws://127.0.0.1:${server.ws}`);
      const b = await openPage(other, url, `--lang eng --seed 6 --server ws://127.0.0.1:${server.ws}`);
      await tap(a, 'PlayBtn');
      await tap(b, 'PlayBtn');
      const joins = roomJoins(server);
      await tap(a, 'RandomBtn');
      await until('the first page in its room', 15, () => roomJoins(server) > joins);
      await tap(b, 'RandomBtn');
      const [ma, mb] = await Promise.all([playedMatch(a, 180), playedMatch(b, 180)]);
      console.log(`two pages: ${ma.role} ${ma.for}-${ma.against} ${ma.won ? 'won' : 'lost'}, ${mb.role} ${mb.for}-${mb.against} ${mb.won ? 'won' : 'lost'}`);
      if (ma.won === mb.won) failures.push(`both pages ${ma.won ? 'won' : 'lost'}`);
      if (ma.for !== mb.against || ma.against !== mb.for) failures.push(`points not mirrored: ${JSON.stringify(ma)} ${JSON.stringify(mb)}`);
      if (ma.role === mb.role) failures.push(`both pages are ${ma.role}`);
    } finally {
      await other.close();
    }
    return failures;
  },

  async cloud(browser, url, server, cloud) {
    const failures = [];
    // The service is another origin than the page's: every request crosses, and the leaderboard
    // opens at the service's own address.
    const page = await openPage(browser, url, `--lang eng --seed 7 --cloud ${cloud.url}`);
    const uid = () => page.eval("Module.ccall('swerve_cloud_uid', 'string', [], [])");
    // The page's requests, for a failure's message.
    await page.eval("window.swerveXhr=[]; const op=XMLHttpRequest.prototype.open; XMLHttpRequest.prototype.open=function(m,u){ const x=this; const rec={m,u,t:performance.now()|0}; window.swerveXhr.push(rec); x.addEventListener('loadend',()=>{rec.s=x.status; rec.d=(performance.now()|0)-rec.t;}); return op.apply(this, arguments); }");
    const opened = [];
    // A new tab shows first as about:blank, then with its address.
    browser.listeners.push((m) => {
      if ((m.method === 'Target.targetCreated' || m.method === 'Target.targetInfoChanged') && m.params.targetInfo.type === 'page') opened.push(m.params.targetInfo);
    });
    await browser.send('Target.setDiscoverTargets', { discover: true });
    // A browser opens a tab only within a few seconds of a tap; when the page is slow to get there
    // (a loaded machine), the tab is blocked, and the player taps again.
    const board = async (what, from) => {
      const shown = () => opened.slice(from).find((t) => t.url.startsWith(`${cloud.url}/leaderboards`));
      await tap(page, 'LeaderboardBtn');
      const tab = await until(what, 15, shown).catch(() => null);
      if (tab) return tab;
      console.log(`${what}: no tab within 15 s (a blocked pop-up); tapped again`);
      await tap(page, 'LeaderboardBtn');
      return until(what, 20, shown)
        .catch(async (e) => { throw new Error(`${e.message}; requests ${JSON.stringify(await page.eval('window.swerveXhr.slice(-30)'))} the page said:\n${page.console.join('\n')}`); });
    };
    const first = await board('the leaderboard in a new tab', 0);
    const signedIn = await until('the sign-in', 30, uid);
    // Back to the game, as a player would: the tab that opened in front of it goes.
    const backToGame = async (tab) => {
      await browser.send('Target.closeTarget', { targetId: tab.targetId });
      await page.send('Page.bringToFront');
      // Shown again before anything is tapped: a hidden page pauses its match.
      await page.waitFor("document.visibilityState === 'visible'", 10, 'the game in front again');
      await page.waitFrames(5, 20);
    };
    await backToGame(first);
    // A quick match against the computer, which the page never touches; its result is recorded.
    await tap(page, 'PlayBtn');
    await tap(page, 'QuickBtn');
    // A first match is on Easy: a racket left in the middle may win it as well as lose it.
    const played = async () => (await page.eval("Module.ccall('swerve_stored_int', 'number', ['string'], ['WinCnt'])")) +
      (await page.eval("Module.ccall('swerve_stored_int', 'number', ['string'], ['DefeatCnt'])"));
    await until('the end of the quick match', 150, async () => (await played()) >= 1)
      .catch(async (e) => {
        if (process.env.SWERVE_SHOTS) await page.screenshot(path.join(process.env.SWERVE_SHOTS, 'online-cloud-match.png'));
        throw new Error(`${e.message}; the match: ${JSON.stringify(await matchOf(page))}`);
      });
    await until('the lobby again', 60, async () => (await page.eval("Module.ccall('swerve_button_at', 'string', ['string'], ['LeaderboardBtn'])")) !== '');
    await page.waitFrames(30, 30);
    // The service's own table of records, read as its operator would.
    const record = () => spawnSync('python3', ['-c', 'import sqlite3,sys\nfor r in sqlite3.connect(sys.argv[1]).execute("select path, revision, body from records"): print(*r)',
      path.join(work, 'cloud.sqlite')], { encoding: 'utf8' }).stdout;
    const saved = await until('the match result in the cloud record', 30, () => {
      const line = record().split('\n').find((l) => l.startsWith(`users/${signedIn}/save `));
      const saveRecord = line && JSON.parse(line.slice(line.indexOf('{')));
      return saveRecord && saveRecord.winCnt + saveRecord.defeatCnt === 1 ? line : null;
    }).catch((e) => { failures.push(`${e.message}; the records:\n${record()}`); return null; });
    // The leaderboard again: the scores go first, the page shows the player.
    const before = opened.length;
    await tap(page, 'ResultOkBtn');
    // The start panel opens again after a match against the computer: it goes first.
    if (await page.eval("Module.ccall('swerve_button_at', 'string', ['string'], ['CancelBtn'])")) await tap(page, 'CancelBtn');
    const tab = await board('the leaderboard opened again', before);
    await backToGame(tab);
    const nick = await page.eval("Module.ccall('swerve_stored_string', 'string', ['string'], ['Nickname'])");
    const boardPage = await new Promise((resolve, reject) => {
      require('http').get(tab.url, (res) => { let body = ''; res.on('data', (c) => { body += c; }); res.on('end', () => resolve(body)); }).on('error', reject);
    });
    if (!boardPage.includes(nick)) failures.push(`the leaderboard page does not list ${nick}`);
    if (saved) console.log(`the cloud record: ${saved}; the leaderboard lists ${nick}`);
    // A reload: the same account, without a new sign-in.
    await until('the page\'s storage written', 10, () => page.eval('Module.swerveSaved()'));
    await page.reload();
    await page.waitFor('window.Module && Module.swerveFrames && Module.swerveFrames.length > 10', 90, 'the reloaded page');
    const again = await until('the account after the reload', 20, uid);
    if (again !== signedIn) failures.push(`after a reload the account is ${again}, not ${signedIn}`);
    if (failures.length) failures.push(`the page said:\n${page.console.join('\n')}`);
    return failures;
  },

  async flood(browser, url, server) {
    const failures = [];
    const junk = flood(server.ws);
    try {
      const page = await openPage(browser, url, `--lang eng --seed 8 --server ws://127.0.0.1:${server.ws}`);
      const { sim, match } = await joinDesktopFriend(page, server, 180);
      await mirrored(match, sim, failures, 'a match under the flood');
    } finally {
      await junk.stop();
    }
    const o = junk.outcome;
    for (const [kind, n] of Object.entries(o.kinds)) {
      console.log(`flood: ${kind}: ${n.closed} of ${n.tried} closed by the server`);
      if (n.tried === 0) failures.push(`flood: ${kind} was never tried`);
      if (n.closed < n.tried) failures.push(`flood: ${kind}: ${n.tried - n.closed} of ${n.tried} left open`);
    }
    console.log(`flood: ${o.refusedBeyondCap} of 48 connections from one address closed at once (the cap is 32)`);
    if (o.refusedBeyondCap < 16) failures.push(`flood: only ${o.refusedBeyondCap} of 48 connections from one address refused`);
    if (server.child.exitCode !== null) failures.push('the server stopped under the flood');
    return failures;
  },
};

async function main() {
  if (!CASES[which]) { console.error(`online_test: no case ${which} (${Object.keys(CASES).join(', ')})`); process.exit(2); }
  for (const f of [path.join(webDir, 'swerve.wasm'), path.join(nativeDir, 'swerve-server'), path.join(nativeDir, 'swerve-sim'),
    path.join(nativeDir, 'cloud', 'swerve-cloud')]) {
    if (!fs.existsSync(f)) { console.log(`online_test: ${f} is missing; skipped`); process.exit(77); }
  }
  const server = await roomServer();
  const siteOptions = [];
  if (which === 'sim-code') {
    fs.writeFileSync(path.join(work, 'config.json'), JSON.stringify({ server: `ws://127.0.0.1:${server.ws}` }));
    siteOptions.push('--config', path.join(work, 'config.json'));
  }
  const site = await startServer(webDir, { extra: siteOptions });
  const cloud = which === 'cloud' ? await cloudService(site.url.replace(/\/$/, '')) : null;
  const browser = await Browser.launch();
  let failures;
  const deadline = setTimeout(() => { console.error('online_test: out of time'); stopAll(); process.exit(1); }, 330 * 1000);
  try {
    failures = await CASES[which](browser, site.url, server, cloud);
  } catch (e) {
    failures = [e.stack || String(e)];
  } finally {
    clearTimeout(deadline);
    await browser.close();
    await site.stop();
    stopAll();
  }
  if (failures.length) {
    console.error(failures.join('\n'));
    for (const f of fs.readdirSync(work).filter((n) => n.endsWith('.err'))) {
      const text = fs.readFileSync(path.join(work, f), 'utf8').split('\n').slice(-15).join('\n');
      console.error(`== ${f}\n${text}`);
    }
    process.exit(1);
  }
  console.log(`online_test ${which}: passed`);
  process.exit(0);
}

main();
