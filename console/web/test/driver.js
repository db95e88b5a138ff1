// What the browser tests share: a static server for the built folder and the
// ways to read the game's screen and wait for it.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const WAIT = 60000;  // generous: the machine may be busy

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.txt': 'text/plain; charset=utf-8' };

// Serves `dir`; paths under a prefix of `overlays` come from its folder first.
function serve(dir, overlays = {}) {
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    let base = dir;
    for (const [prefix, other] of Object.entries(overlays)) {
      if (!name.startsWith(prefix + '/')) continue;
      name = name.slice(prefix.length + 1) || 'index.html';
      if (fs.existsSync(path.join(other, name))) base = other;
    }
    const file = path.join(base, name);
    if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const screen = (page) => page.evaluate(() => window.guluScreen());

async function waitForText(page, text, timeout = WAIT) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const s = await screen(page);
    if (typeof text === 'string' ? s.includes(text) : text.test(s)) return s;
    if (Date.now() > deadline) throw new Error(`"${text}" never showed; the screen:\n${s}`);
    await sleep(50);
  }
}

module.exports = { WAIT, serve, sleep, screen, waitForText };
