#!/usr/bin/env node
// Puts the browser build together in one folder that any static file server
// (or the folder opened directly) can serve: the page, the terminal from
// node_modules, the compiled game and the official page with its link here;
// the manifest, the icons and the service worker that install the page and
// keep it for play with no network.
// Usage: node assemble.js BUILD_DIR OUT_DIR
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const [buildDir, outDir] = process.argv.slice(2);
if (!buildDir || !outDir) {
  console.error('usage: node assemble.js BUILD_DIR OUT_DIR');
  process.exit(2);
}
const here = __dirname;

// The official page shipped beside the game gets a link to play it here.
const PLAY_LINK = '<p class="play-here" style="margin-top:0.8rem"><a href="index.html" ' +
  'style="display:inline-block;padding:0.4rem 1rem;border-radius:6px;background:#b3261e;color:#fff;' +
  'text-decoration:none;font-weight:bold">在浏览器里玩</a></p>\n';

function officialPage() {
  const page = fs.readFileSync(path.join(buildDir, 'https.html'), 'utf8');
  const hero = page.indexOf('<header class="hero"');
  const end = hero < 0 ? -1 : page.indexOf('</header>', hero);
  if (end < 0) throw new Error('https.html: no hero header to put the link in');
  return page.slice(0, end) + PLAY_LINK + page.slice(end);
}

const files = [
  [path.join(here, 'page', 'index.html'), 'index.html'],
  [path.join(here, 'page', 'style.css'), 'style.css'],
  [path.join(here, 'page', 'page.js'), 'page.js'],
  [path.join(here, 'page', 'input.js'), 'input.js'],
  [path.join(here, 'node_modules', '@xterm', 'xterm', 'lib', 'xterm.js'), 'xterm.js'],
  [path.join(here, 'node_modules', '@xterm', 'xterm', 'css', 'xterm.css'), 'xterm.css'],
  [path.join(here, 'node_modules', '@xterm', 'xterm', 'LICENSE'), 'xterm-LICENSE.txt'],
  [path.join(here, '..', '..', 'LICENSE'), 'LICENSE.txt'],
  [path.join(here, '..', '..', 'dist', 'third-party', 'browser.txt'), 'THIRD-PARTY.txt'],
  [path.join(buildDir, 'gulu.js'), 'gulu.js'],
  [path.join(buildDir, 'gulu.wasm'), 'gulu.wasm'],
  [path.join(here, 'manifest.webmanifest'), 'manifest.webmanifest'],
  [path.join(here, 'icons', 'favicon.ico'), 'favicon.ico'],
  [path.join(here, 'icons', 'apple-touch-icon.png'), 'apple-touch-icon.png'],
  [path.join(here, 'icons', 'icon-192.png'), 'icon-192.png'],
  [path.join(here, 'icons', 'icon-512.png'), 'icon-512.png'],
];

// Opened from a folder the page cannot fetch gulu.wasm; it loads this script
// instead (see folder_wasm.js). Served over http(s) nothing asks for it.
function folderWasm() {
  const base64 = fs.readFileSync(path.join(outDir, 'gulu.wasm')).toString('base64');
  return `window.guluWasmBase64 = '${base64}';\n`;
}

// The service worker with the files it keeps and their hash in front.
function serviceWorker(kept) {
  const hash = crypto.createHash('sha256');
  for (const name of kept) hash.update(name).update('\0').update(fs.readFileSync(path.join(outDir, name)));
  const version = hash.digest('hex').slice(0, 16);
  const worker = fs.readFileSync(path.join(here, 'service_worker.js'), 'utf8');
  return `const VERSION = '${version}';\nconst FILES = ${JSON.stringify(kept)};\n${worker}`;
}

fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
for (const [from, to] of files) fs.copyFileSync(from, path.join(outDir, to));
fs.writeFileSync(path.join(outDir, 'https.html'), officialPage());
const kept = fs.readdirSync(outDir).sort();
fs.writeFileSync(path.join(outDir, 'gulu.wasm.js'), folderWasm());
fs.writeFileSync(path.join(outDir, 'sw.js'), serviceWorker(kept));
console.log(`${outDir}: ${fs.readdirSync(outDir).length} files`);
