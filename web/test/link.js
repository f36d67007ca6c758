// A shaped link on loopback for the page's figures: a TCP relay in front of the page's server
// that holds every byte for half the round trip each way and lets the server's bytes through at a
// set rate, shared by all connections as one phone's link is (the page's downloads and the
// service worker's alike). It counts the bytes that went each way, headers included.
'use strict';
const net = require('net');

class ShapedLink {
  // target: the server's port; bitsPerSecond: the downward rate; roundTripMs: added per round trip.
  constructor(target, { bitsPerSecond, roundTripMs }) {
    this.target = target;
    this.bytesPerMs = bitsPerSecond / 8 / 1000;
    this.halfTrip = roundTripMs / 2;
    this.down = 0;
    this.up = 0;
    this.queue = [];  // { socket, chunk, at } in arrival order
    this.sockets = new Set();
    this.budget = 0;
    this.last = Date.now();
    this.timer = setInterval(() => this.pump(), 2);
  }

  start() {
    this.server = net.createServer((client) => {
      const upstream = net.connect(this.target, '127.0.0.1');
      this.sockets.add(client).add(upstream);
      client.on('data', (chunk) => {
        this.up += chunk.length;
        setTimeout(() => { if (!upstream.destroyed) upstream.write(chunk); }, this.halfTrip);
      });
      upstream.on('data', (chunk) => this.queue.push({ socket: client, chunk, at: Date.now() + this.halfTrip }));
      const close = () => { client.destroy(); upstream.destroy(); };
      client.on('close', () => setTimeout(close, this.halfTrip));
      upstream.on('close', () => this.queue.push({ socket: client, chunk: null, at: Date.now() + this.halfTrip }));
      client.on('error', close);
      upstream.on('error', close);
    });
    return new Promise((resolve) => this.server.listen(0, '127.0.0.1', () => resolve(this.server.address().port)));
  }

  pump() {
    const now = Date.now();
    // At most one round trip's worth of unused rate is kept, as a link's queue would drain.
    this.budget = Math.min(this.budget + (now - this.last) * this.bytesPerMs, this.bytesPerMs * 20);
    this.last = now;
    while (this.queue.length && this.queue[0].at <= now) {
      const item = this.queue[0];
      if (item.chunk === null) { this.queue.shift(); item.socket.end(); continue; }
      if (this.budget <= 0) break;
      const n = Math.min(item.chunk.length, Math.ceil(this.budget));
      const part = item.chunk.subarray(0, n);
      if (!item.socket.destroyed) item.socket.write(part);
      this.down += n;
      this.budget -= n;
      if (n === item.chunk.length) this.queue.shift(); else item.chunk = item.chunk.subarray(n);
    }
  }

  stop() {
    clearInterval(this.timer);
    for (const s of this.sockets) s.destroy();
    return new Promise((resolve) => (this.server ? this.server.close(() => resolve()) : resolve()));
  }
}

module.exports = { ShapedLink };
