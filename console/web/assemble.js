#!/usr/bin/env node
// Puts the browser build together in one folder that any static file server
// (or the folder opened directly) can serve: the page (its style sheet and
// its layout script inline, so the first paint waits for nothing else), the
// compiled game and the official page with its link here; the manifest, the
// icons and the service worker that install the page and keep it for play
// with no network.
// Usage: node assemble.js BUILD_DIR OUT_DIR
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { readableColourRules } = require('./readable_colours');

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

// index.html with its style sheet (and the rules that keep faint colours
// readable) and layout script inline.
function indexPage() {
  const read = (name) => fs.readFileSync(path.join(here, 'page', name), 'utf8');
  const inline = (html, tag, element, text) => {
    if (!html.includes(tag)) throw new Error(`page/index.html: no ${tag}`);
    return html.replace(tag, () => `<${element}>\n${text}</${element}>`);
  };
  const css = read('style.css');
  let html = read('index.html');
  html = inline(html, '<link rel="stylesheet" href="style.css">', 'style', css + readableColourRules(css));
  html = inline(html, '<script src="layout.js"></script>', 'script', read('layout.js'));
  return html;
}

const files = [
  [path.join(here, 'page', 'page.js'), 'page.js'],
  [path.join(here, 'page', 'input.js'), 'input.js'],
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

// The service worker with the files it keeps, each with its SHA-256, and
// their hash in front.
function serviceWorker(kept) {
  const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
  const files = Object.fromEntries(kept.map((name) => [name, sha256(fs.readFileSync(path.join(outDir, name)))]));
  const version = sha256(JSON.stringify(files)).slice(0, 16);
  const worker = fs.readFileSync(path.join(here, 'service_worker.js'), 'utf8');
  return `const VERSION = '${version}';\nconst FILES = ${JSON.stringify(files, null, 1)};\n${worker}`;
}

fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
for (const [from, to] of files) fs.copyFileSync(from, path.join(outDir, to));
fs.writeFileSync(path.join(outDir, 'https.html'), officialPage());
fs.writeFileSync(path.join(outDir, 'index.html'), indexPage());
const kept = fs.readdirSync(outDir).sort();
fs.writeFileSync(path.join(outDir, 'gulu.wasm.js'), folderWasm());
fs.writeFileSync(path.join(outDir, 'sw.js'), serviceWorker(kept));
console.log(`${outDir}: ${fs.readdirSync(outDir).length} files`);
