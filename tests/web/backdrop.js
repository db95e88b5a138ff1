#!/usr/bin/env node
// Level 10's flash fills the whole page, not only the game's window: the page
// behind the window takes the window's colours while it flashes. (Debian's
// Chromium, headless.)
// Usage: node backdrop.js DIST_DIR [SCREENSHOT_DIR]
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { WAIT, launch, openLevel, screen, sleep, toMenu, waitForText } = require('./driver');
const { serve } = require('./serve');

const dist = path.resolve(process.argv[2] || 'dist/web');
const shots = path.resolve(process.argv[3] || path.join(dist, '..', 'web-screenshots'));
const backdrop = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);

async function main() {
  fs.mkdirSync(shots, { recursive: true });
  const server = await serve(dist);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gulu-backdrop-'));
  const context = await launch(profile, { viewport: { width: 1280, height: 800 } });
  try {
    const page = context.pages()[0] || (await context.newPage());
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    const own = await backdrop(page);
    await toMenu(page, 'aaafaba');  // chapter 2's key bought
    // A tap is one box, but on a loaded machine the page may see it held
    // across two of the menu's steps: turn until the box shows, whatever a
    // tap moves.
    for (const deadline = Date.now() + WAIT; !(await screen(page)).includes('第二章节');) {
      const before = await screen(page);
      await page.keyboard.press('d');
      while ((await screen(page)) === before) {
        assert.ok(Date.now() < deadline, `the menu never showed 第二章节:\n${before}`);
        await sleep(20);
      }
    }
    await page.keyboard.press('a');
    await waitForText(page, '第十关:我是奶龙');
    await openLevel(page, 10);
    await waitForText(page, '规则1:不要向右走!');
    assert.strictEqual(await backdrop(page), own, 'the page keeps its look before the flash');

    // Walking right starts the flash: red and blue, the window's and the page's.
    await page.keyboard.down('d');
    const seen = new Set();
    for (const deadline = Date.now() + WAIT; seen.size < 2;) {
      const colour = await backdrop(page);
      if (colour !== own && !seen.has(colour)) {
        seen.add(colour);
        await page.screenshot({ path: path.join(shots, `web-flash-${seen.size}.png`) });
      }
      assert.ok(Date.now() < deadline, `the page never flashed: ${[...seen]}`);
    }
    await page.keyboard.up('d');
    assert.deepStrictEqual([...seen].sort(), ['rgb(0, 55, 218)', 'rgb(197, 15, 31)']);
    console.log(`the page flashed with the window: ${[...seen].join(', ')}`);
  } finally {
    await context.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().then(() => console.log('backdrop test passed'), (e) => {
  console.error(e);
  process.exit(1);
});
