// SPDX-License-Identifier: GPL-3.0-or-later
// The stand kept for use without a network. Each build of the site is one
// version: build-site.mjs writes below a hash of all the site's files and the
// list of them, so any change to any file changes this script, and the
// browser, which compares the script byte for byte on every visit, installs
// the new version in the background.
//
// Strategy: every file is answered from the current version's cache first,
// then from the network (stale-while-revalidate at the level of the whole
// site). A visit never waits for the network once the site is kept, and all
// its files come from one build. The new version, once installed, takes over
// at once and drops the old cache, so the next visit (a reload too) shows it.
// A page that was already open keeps what it loaded; it fetches nothing
// later but the other language's picture and, on a screen of high density,
// the pictures painted at twice the resolution. Those are not in FILES (the
// first visit stays small, and most screens never ask for them): each is
// kept the first time it is fetched, so it is there offline once seen.
'use strict';

const VERSION = 'unbuilt';
const FILES = ['./', 'index.html', 'kvarnel.css', 'kvarnel-page.js', 'kvarnel-worker.js', 'kvarnel-model.js', 'kvarnel-model.wasm', 'facts.json'];
const CACHE = 'kvarnel-' + VERSION;

self.addEventListener('install', (event) => {
    event.waitUntil(
        (async () => {
            const cache = await caches.open(CACHE);
            // Revalidated, so that the HTTP cache never puts an older file
            // into this version; an unchanged file costs a 304.
            await cache.addAll(FILES.map((file) => new Request(file, {cache: 'no-cache'})));
            await self.skipWaiting();
        })()
    );
});

self.addEventListener('activate', (event) => {
    event.waitUntil(
        (async () => {
            const names = await caches.keys();
            await Promise.all(names.filter((name) => name.startsWith('kvarnel-') && name !== CACHE).map((name) => caches.delete(name)));
            await self.clients.claim();
        })()
    );
});

self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET') return;
    const url = new URL(request.url);
    if (url.origin !== self.location.origin) return;
    event.respondWith(answer(request, url));
});

async function answer(request, url) {
    const cache = await caches.open(CACHE);
    // The page is the page whatever its query (?lab).
    const kept = await cache.match(request, {ignoreSearch: request.mode === 'navigate'});
    if (kept) return kept;
    try {
        const response = await fetch(request);
        // Whatever else the site serves (kvarnel.html, once asked for) is
        // kept for the next time without a network.
        if (response.ok && response.type === 'basic' && !url.pathname.endsWith('/sw.js')) cache.put(request, response.clone());
        return response;
    } catch (offline) {
        if (request.mode === 'navigate') {
            const page = await cache.match('index.html');
            if (page) return page;
        }
        throw offline;
    }
}
