// The served page's service worker, so that the page, once opened, opens
// again offline and can be installed. Every request of the page's own goes
// to the server first, as without it, and its answer is kept; only where the
// server cannot be reached is the kept answer given. The one-file
// cecalc.html, opened from disk, has no service worker and needs none.
"use strict";

const CACHE = "cecalc-page";
// The files of the served page, kept as soon as the worker is installed.
const FILES = ["./", "index.html", "cecalc.css", "texts.js", "form1_layout.js", "cecalc_core.js",
               "cecalc_core.wasm", "core_bridge.js", "api.js", "curves.js", "page.js", "batch_worker.js",
               "cecalc.svg", "cecalc.webmanifest"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(request, response.clone());
      return response;
    } catch (error) {
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      throw error;
    }
  })());
});
