// A static file server for the page's tests, serving one folder as a real host
// would: the right types (the .wasm as application/wasm, which streaming
// compilation needs), gzip for text when the browser asks for it.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.txt': 'text/plain; charset=utf-8',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm', '.png': 'image/png', '.svg': 'image/svg+xml', '.ico': 'image/x-icon',
};
const COMPRESSED = new Set(['.html', '.js', '.css', '.txt', '.json', '.webmanifest', '.wasm', '.svg']);

// Resolves to the listening server on 127.0.0.1 (a free port unless given).
// Paths under a prefix of `overlays` come from that folder first.
function serve(dir, { port = 0, overlays = {} } = {}) {
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    let root = path.resolve(dir);
    for (const [prefix, other] of Object.entries(overlays)) {
      if (!name.startsWith(prefix + '/')) continue;
      name = name.slice(prefix.length + 1) || 'index.html';
      if (fs.existsSync(path.join(other, name))) root = path.resolve(other);
    }
    const file = path.join(root, name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    const ext = path.extname(file);
    const headers = { 'Content-Type': TYPES[ext] || 'application/octet-stream', 'Cache-Control': 'no-cache' };
    if (COMPRESSED.has(ext) && /\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
      headers['Content-Encoding'] = 'gzip';
      res.writeHead(200, headers);
      fs.createReadStream(file).pipe(zlib.createGzip({ level: 9 })).pipe(res);
      return;
    }
    res.writeHead(200, headers);
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

module.exports = { serve };
