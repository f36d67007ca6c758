// Headless Chromium driven over the DevTools protocol on a pipe (no port is opened), and the
// page's server on loopback. Used by the page's tests and by the figures.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

// Starts web/serve.js (or another server script taking the same arguments) on a free loopback
// port; resolves to { url, stop, requests }, `requests` filling with what the server answered
// when `logRequests` (a server that does not log leaves it empty).
// `extra`: more of the server's options.
function startServer(dir, { script = path.join(__dirname, '..', 'serve.js'), logRequests = false, extra = [] } = {}) {
  return new Promise((resolve, reject) => {
    const server = spawn(process.execPath, [script, dir, '0', '--until-stdin-ends', ...(logRequests ? ['--log-requests'] : []), ...extra],
                         { stdio: ['pipe', 'pipe', 'inherit'] });
    let text = '';
    const requests = [];
    let resolved = false;
    server.stdout.on('data', (chunk) => {
      text += chunk;
      if (resolved) {
        const lines = text.split('\n');
        text = lines.pop();
        for (const l of lines) { try { requests.push(JSON.parse(l)); } catch (e) { /* not a request line */ } }
        return;
      }
      const line = text.split('\n')[0];
      // stop() resolves once the server is gone.
      const stop = () => new Promise((done) => {
        if (server.exitCode !== null || server.signalCode !== null) { done(); return; }
        server.once('exit', done);
        server.kill();
      });
      if (text.includes('\n')) {
        resolved = true;
        text = text.slice(text.indexOf('\n') + 1);
        resolve({ url: line.trim(), stop, requests });
      }
    });
    server.on('exit', (code) => reject(new Error(`the server stopped (exit ${code})`)));
  });
}

class Browser {
  // A fresh profile each time, removed on close. Chromium's own autoplay policy holds: sound
  // starts only after a gesture, as on a phone.
  static async launch(extraArgs = []) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'swerve-chromium-'));
    const args = [
      '--headless', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-default-apps', '--mute-audio',
      `--user-data-dir=${profile}`, '--remote-debugging-pipe', ...extraArgs, 'about:blank',
    ];
    // Chromium's sandbox refuses to run as root.
    if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
    // Its own process group, so that closing ends its helper processes too.
    const child = spawn(process.env.CHROMIUM || 'chromium', args,
                        { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true });
    const browser = new Browser(child, profile);
    child.stderr.on('data', (d) => { browser.log += d; });
    await browser.send('Target.getTargets');
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.log = '';
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffer = '';
    child.stdio[4].on('data', (chunk) => {
      buffer += chunk.toString('utf8');
      let end;
      while ((end = buffer.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        if (message.id && this.pending.has(message.id)) {
          const { resolve, reject, method } = this.pending.get(message.id);
          this.pending.delete(message.id);
          if (message.error) reject(new Error(`${method}: ${message.error.message}`));
          else resolve(message.result);
        } else if (message.method) {
          for (const listener of this.listeners) listener(message);
        }
      }
    });
    child.on('exit', () => {
      for (const { reject, method } of this.pending.values()) reject(new Error(`${method}: Chromium stopped\n${this.log}`));
      this.pending.clear();
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  // A new tab at a phone's size with touch input, or without it (a desktop browser's window
  // with a mouse); `android` also gives it an Android phone's user agent, `acceptLanguage` the
  // languages the browser asks for (navigator.languages).
  // Resolves to a Page.
  async newPage(width, height, scale, { touch = true, android = false, acceptLanguage = null } = {}) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: scale, mobile: touch });
    if (touch) await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    if (android || acceptLanguage) {
      const { userAgent } = await this.send('Browser.getVersion');
      await page.send('Emulation.setUserAgentOverride', android ? {
        userAgent: 'Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36',
        platform: 'Linux armv8l', ...(acceptLanguage ? { acceptLanguage } : {}),
        userAgentMetadata: { platform: 'Android', platformVersion: '13', architecture: 'arm', model: 'Pixel 7', mobile: true,
          brands: [{ brand: 'Chromium', version: '120' }] },
      } : { userAgent, acceptLanguage });
    }
    return page;
  }

  async close() {
    try { await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]); } catch (e) { /* gone */ }
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const gone = new Promise((r) => this.child.once('exit', r));
      this.child.kill('SIGKILL');
      await gone;
    }
    try { process.kill(-this.child.pid, 'SIGKILL'); } catch (e) { /* the group is gone already */ }
    try {
      fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (e) {
      console.warn(`the browser profile ${this.profile} could not be removed: ${e.message}`);
    }
  }
}

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.listeners = [];
    this.console = [];
    browser.listeners.push((m) => {
      if (m.sessionId !== sessionId) return;
      for (const listener of this.listeners) listener(m);
      if (m.method === 'Runtime.consoleAPICalled') {
        this.console.push(m.params.args.map((a) => (a.value !== undefined ? a.value : a.description)).join(' '));
      } else if (m.method === 'Runtime.exceptionThrown') {
        this.console.push('exception: ' + JSON.stringify(m.params.exceptionDetails.exception || m.params.exceptionDetails.text));
      }
    });
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }
  // `listener(message)` hears every event of this tab (Network.*, once enabled).
  on(listener) { this.listeners.push(listener); }
  close() { return this.browser.send('Target.closeTarget', { targetId: this.targetId }); }

  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(r.exceptionDetails)}`);
    return r.result.value;
  }

  async navigate(url) { await this.send('Page.navigate', { url }); }
  // Resolves once the new document is there: the old one answers until then.
  async reload() {
    await this.eval('window.swerveBeforeReload = true');
    await this.send('Page.reload', { ignoreCache: false });
    await this.waitFor('!window.swerveBeforeReload', 30, 'the reloaded document');
  }

  // Polls `expression` until it is truthy; throws with the page's console after `seconds`.
  async waitFor(expression, seconds, what) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      let value;
      try { value = await this.eval(expression); } catch (e) { value = undefined; }
      if (value) return value;
      if (Date.now() > end) throw new Error(`${what || expression}: not within ${seconds} s; the page said:\n${this.console.join('\n')}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  // Frames the game has drawn since it started.
  frames() { return this.eval('(window.Module && Module.swerveFrames) ? Module.swerveFrames.length : 0'); }

  async waitFrames(count, seconds) {
    const start = await this.frames();
    await this.waitFor(`Module.swerveFrames.length >= ${start + count}`, seconds, `${count} more frames`);
  }

  async screenshot(file) {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }

  async touch(type, x, y) {
    await this.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }] });
  }
}

module.exports = { Browser, startServer };
