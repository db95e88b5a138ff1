// Keeps the page's files so the game plays with no network after the first
// visit. assemble.js puts VERSION (a hash of the files) and FILES (each file's
// SHA-256) in front of this; a new build is a new cache, and the old one goes.
'use strict';
const SCOPE = self.registration.scope;
const CACHE = 'gulu ' + SCOPE + ' ' + VERSION;

const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

// A file of this build: what the page has just loaded comes from the
// browser's HTTP cache, not the network again; a copy of another build (the
// server has changed since) is asked for afresh, as the files of one build
// belong together.
async function keep(cache, name) {
  const url = new URL(name, SCOPE);
  for (const mode of ['force-cache', 'reload']) {
    const response = await fetch(new Request(url, { cache: mode }));
    if (!response.ok) throw new Error(name + ': ' + response.status);
    const body = await response.clone().arrayBuffer();
    if (hex(await crypto.subtle.digest('SHA-256', body)) === FILES[name]) return cache.put(url, response);
  }
  throw new Error(name + ' is not of this build');
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => Promise.all(Object.keys(FILES).map((name) => keep(cache, name))))
    .then(() => self.skipWaiting()));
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
