#!/usr/bin/env node
// Puts the browser build together in one folder that any static file server
// (or the folder opened directly) can serve: the page, the terminal from
// node_modules, the compiled game and the official page with its link here.
// Usage: node assemble.js BUILD_DIR OUT_DIR
'use strict';
const fs = require('fs');
const path = require('path');

const [buildDir, outDir] = process.argv.slice(2);
if (!buildDir || !outDir) {
  console.error('usage: node assemble.js BUILD_DIR OUT_DIR');
  process.exit(2);
}
const here = __dirname;
const root = path.resolve(here, '..', '..');

// The official page shipped beside the game gets a link to play it here.
const PLAY_LINK = '<p class="play-here" style="margin-top:0.8rem"><a href="index.html" ' +
  'style="display:inline-block;padding:0.4rem 1rem;border-radius:6px;background:#b3261e;color:#fff;' +
  'text-decoration:none;font-weight:bold">在浏览器里玩</a></p>\n';

function officialPage() {
  const page = fs.readFileSync(path.join(root, 'game', 'https.html'), 'utf8');
  const hero = page.indexOf('<header class="hero"');
  const end = hero < 0 ? -1 : page.indexOf('</header>', hero);
  if (end < 0) throw new Error('game/https.html: no hero header to put the link in');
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
];

fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
for (const [from, to] of files) fs.copyFileSync(from, path.join(outDir, to));
fs.writeFileSync(path.join(outDir, 'https.html'), officialPage());
console.log(`${outDir}: ${fs.readdirSync(outDir).length} files`);
