#!/usr/bin/env node
// The page installs and plays with no network (Debian's Chromium, headless):
// Chromium finds it installable, nothing it asks for is missing, after the
// first visit it plays with the server gone, and a new build takes the old
// one's place in the cache.
// Usage: node offline.js DIST_DIR
'use strict';
const assert = require('assert');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { WAIT, launch, waitForText } = require('./driver');
const { serve } = require('./serve');

const dist = path.resolve(process.argv[2] || 'dist/web');

// Until the service worker has kept the files and controls the page.
const offlineReady = (page) => page.waitForFunction(() => navigator.serviceWorker.controller !== null,
  null, { timeout: WAIT, polling: 100 });

const cacheNames = (page) => page.evaluate(() => caches.keys());

async function main() {
  // A copy of the build: the test makes a "new build" of it later.
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'gulu-site-'));
  fs.cpSync(dist, site, { recursive: true });
  let server = await serve(site);
  const port = server.address().port;
  const origin = `http://127.0.0.1:${port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gulu-offline-'));
  const context = await launch(profile, { viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true });
  try {
    const page = context.pages()[0] || (await context.newPage());
    const errors = [];
    const failed = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    context.on('response', (r) => { if (r.status() >= 400) failed.push(`${r.status()} ${r.url()}`); });

    // The first visit: the game starts; the files are kept; nothing is missing.
    await page.goto(`${origin}/index.html`);
    await waitForText(page, '用户协议');
    await offlineReady(page);
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepStrictEqual(installabilityErrors, [], 'Chromium can install the page');
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepStrictEqual(manifest.errors, [], 'the manifest reads without errors');
    const icon = await page.evaluate(() => fetch(document.querySelector('link[rel=icon]').href).then((r) => r.status));
    assert.strictEqual(icon, 200, 'the favicon is there');
    console.log('installable; the files are kept for offline play');

    // No network at all: the page, its folder's own address and the official page still come.
    server.close();
    server.closeAllConnections();
    await context.setOffline(true);
    await page.reload();
    await waitForText(page, '用户协议');
    await page.goto(`${origin}/`);
    await waitForText(page, '用户协议');
    const official = await context.newPage();
    await official.goto(`${origin}/https.html`);
    assert.ok(await official.locator('a', { hasText: '在浏览器里玩' }).count() > 0, 'the official page came offline');
    await official.close();
    console.log('plays with no network');

    // A new build on the server: the page gets its files, and the old cache goes.
    const oldCaches = await cacheNames(page);
    assert.strictEqual(oldCaches.length, 1, `one cache: ${oldCaches}`);
    const worker = path.join(site, 'sw.js');
    const script = path.join(site, 'page.js');
    const oldHash = crypto.createHash('sha256').update(fs.readFileSync(script)).digest('hex');
    fs.appendFileSync(script, '\n/* a new build */\n');
    const newHash = crypto.createHash('sha256').update(fs.readFileSync(script)).digest('hex');
    fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(/^const VERSION = '(\w+)'/, "const VERSION = '$1new'")
      .replace(oldHash, newHash));
    server = await serve(site, { port });
    await context.setOffline(false);
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    for (const deadline = Date.now() + WAIT; ;) {
      const names = await cacheNames(page);
      if (names.length === 1 && names[0] !== oldCaches[0]) break;
      assert.ok(Date.now() < deadline, `the new build's cache never replaced the old one: ${names}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    await page.reload();
    await waitForText(page, '用户协议');
    const style = await page.evaluate(() => fetch('page.js').then((r) => r.text()));
    assert.ok(style.includes('a new build'), `the new build's files are served: ${style.slice(-80)} ${await cacheNames(page)}`);
    console.log('a new build replaces the kept files');

    assert.deepStrictEqual(errors, []);
    assert.deepStrictEqual(failed, []);
  } finally {
    await context.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(site, { recursive: true, force: true });
  }
}

main().then(() => console.log('offline test passed'), (e) => {
  console.error(e);
  process.exit(1);
});
