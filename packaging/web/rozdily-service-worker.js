// Keeps one build of the page for offline play and quick visits: every file of the build, checked against the build's own list.
'use strict';

// Filled in by the page's build (make-page.py): the build's hash and each file's SHA-256, as
// subresource integrity.
const BUILD = '@BUILD@';
const FILES = @FILES@;
const PREFIX = 'rozdily-';
const CACHE = PREFIX + BUILD;

// A file as this build made it. The browser's HTTP cache usually has it from the page's own load
// (the worker is registered once the program runs), so a first visit downloads nothing twice; a
// copy of another build there fails its integrity and the file is asked for afresh. A file of
// another build on the server (the host's folder being replaced) fails the install, and the next
// visit tries again: the cache never holds a mix of two builds.
async function fetchOfBuild(name, integrity) {
  let response;
  try {
    response = await fetch(new Request(name, {cache: 'force-cache', integrity}));
  } catch (error) {
    response = await fetch(new Request(name, {cache: 'no-cache', integrity}));
  }
  if (!response.ok)
    throw new Error(name + ': HTTP ' + response.status);
  return response;
}

self.addEventListener('install', function (event) {
  event.waitUntil((async function () {
    try {
      const responses = await Promise.all(
        Object.entries(FILES).map(([name, integrity]) => fetchOfBuild(name, integrity)));
      const cache = await caches.open(CACHE);
      await Promise.all(Object.keys(FILES).map((name, index) => cache.put(name, responses[index])));
    } catch (error) {
      await caches.delete(CACHE);
      throw error;
    }
  })());
});

// The build before is dropped whole once this one has taken over.
self.addEventListener('activate', function (event) {
  event.waitUntil((async function () {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE)
        await caches.delete(name);
    }
  })());
});

// A page of the build before asks for this once its program runs and will ask for no more files:
// the next visit then gets this build whole.
self.addEventListener('message', function (event) {
  if (event.data === 'take-over')
    self.skipWaiting();
});

self.addEventListener('fetch', function (event) {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin)
    return;
  const scope = new URL(self.registration.scope);
  const name = request.mode === 'navigate' && url.pathname === scope.pathname ? 'index.html' : request;
  event.respondWith((async function () {
    const kept = await caches.match(name, {cacheName: CACHE, ignoreSearch: true});
    return kept || fetch(request);
  })());
});
