// Keeps the page's files so the game plays with no network after the first
// visit. assemble.js puts VERSION (a hash of the files) and FILES in front of
// this; a new build is a new cache, and the old one goes.
'use strict';
const SCOPE = self.registration.scope;
const CACHE = 'gulu ' + SCOPE + ' ' + VERSION;

self.addEventListener('install', (event) => {
  // Straight from the server, never from the browser's HTTP cache: the files
  // of one build belong together.
  const requests = FILES.map((file) => new Request(new URL(file, SCOPE), { cache: 'reload' }));
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  const old = (name) => name.startsWith('gulu ' + SCOPE + ' ') && name !== CACHE;
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter(old).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(SCOPE)) return;
  // The folder's own address shows its index.html.
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  const key = url.href === SCOPE ? new URL('index.html', SCOPE).href : url.href;
  event.respondWith(caches.match(key, { cacheName: CACHE }).then((kept) => kept || fetch(request)));
});
