// Keeps the page's files so that a second visit starts without the network. The page is one
// version at a time: a new build changes VERSION (the build stamps it), and the old copy goes.
//
// The page registers this worker only once the game has drawn its first frame, when the browser's
// own cache holds every file it downloaded; the install's requests then ask the server whether
// those are current (they carry the ETag) and get bodiless answers, so a first visit downloads
// each file once.
const VERSION = 'swerve-dev';
const FILES = ['index.html', 'swerve.js', 'swerve.wasm', 'swerve.data', 'manifest.webmanifest',
               'icon-192.png', 'icon-512.png', 'icon-maskable-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(VERSION).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n !== VERSION).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The copy first (it is the same build), the network for anything else. The page's address,
// whatever its path and options, is index.html.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const url = new URL(event.request.url);
  if (url.origin !== self.location.origin) return;
  const asked = event.request.mode === 'navigate' ? 'index.html' : event.request;
  event.respondWith(caches.match(asked, { ignoreSearch: true, ignoreVary: true })
    .then((hit) => hit || fetch(event.request)));
});
