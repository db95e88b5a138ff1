#!/usr/bin/env node
// The page's own faults, each tried as a player meets it (Debian's Chromium,
// headless): a save upload takes only what the game's save writes; the phone
// keyboard leaves the window its size; a screen too small is told so; upright
// play uses the whole height; text in every pair of console colours can be
// read (but for a colour on itself); nothing moves once the page shows (no
// layout shift, on its side or upright); and a first visit fetches every file
// once (figures printed).
// Usage: node page_faults.js DIST_DIR
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');
const { CHROMIUM, FLAGS, WAIT, launch, sleep, waitForText } = require('./driver');
const { serve } = require('./serve');

const dist = path.resolve(process.argv[2] || 'dist/web');

const utf16 = (text, bigEndian) => {
  const le = Buffer.from('\ufeff' + text, 'utf16le');
  return bigEndian ? Buffer.from(le).swap16() : le;
};
// What a save upload takes: the file's bytes, and whether it is a save.
const UPLOADS = [
  ['x', 'x', false],
  ['zzzzzzz', 'zzzzzzz', false],
  ['ABCDEFG', 'ABCDEFG', false],
  ['1234567', '1234567', false],
  ['64 x a', 'a'.repeat(64), false],
  ['{"a":1}', '{"a":1}', false],
  ['two codes', 'bbafaaa\r\nbbafaaa', false],
  ['a code', 'lbatbba', true],
  ['a code with CRLF', 'lbatbba\r\n', true],
  ['UTF-8 with a BOM', '\ufeffbbafaaa\r\n', true],
  ['UTF-16 from Notepad', utf16('daatbaa\r\n'), true],
  ['UTF-16 big-endian', utf16('caafaab', true), true],
];

async function uploads(context, origin) {
  const page = await context.newPage();
  await page.goto(`${origin}/index.html`);
  await waitForText(page, '用户协议');
  await page.evaluate(() => window.localStorage.setItem('userdata.tmp', 'aaafaaa'));
  await page.reload();
  await waitForText(page, '用户协议');
  let stored = 'aaafaaa';
  for (const [name, content, isSave] of UPLOADS) {
    const buffer = Buffer.isBuffer(content) ? content : Buffer.from(content, 'utf8');
    await page.evaluate(() => document.querySelectorAll('.notice').forEach((n) => n.remove()));
    await page.setInputFiles('#load-file', { name: 'userdata.tmp', mimeType: 'application/octet-stream', buffer });
    await page.waitForSelector('.notice', { timeout: WAIT });
    const notice = await page.textContent('.notice');
    const code = await page.evaluate(() => window.localStorage.getItem('userdata.tmp'));
    if (isSave) {
      stored = Buffer.isBuffer(content) ? content.toString(content[0] === 0xFE ? 'latin1' : 'utf16le') : content;
      stored = stored.replace(/[^\x21-\x7e]/g, '');
      assert.match(notice, /已载入存档/, `${name}: ${notice}`);
    } else {
      assert.match(notice, /这不是咕噜闯关记的存档文件/, `${name}: ${notice}`);
    }
    assert.strictEqual(code, stored, `${name}: the stored code`);
    assert.strictEqual(await page.textContent('#save-code'), stored, `${name}: the code shown`);
  }
  console.log(`save uploads: ${UPLOADS.filter((u) => u[2]).length} saves taken, ` +
    `${UPLOADS.filter((u) => !u[2]).length} other files refused with the stored code kept`);
  await page.close();
}

async function phone(browser, width, height) {
  const context = await browser.newContext({ viewport: { width, height }, screen: { width, height },
    hasTouch: true, isMobile: true, deviceScaleFactor: 3 });
  return { context, page: await context.newPage() };
}

const rect = (page, selector) => page.evaluate((s) => document.querySelector(s).getBoundingClientRect().toJSON(), selector);

// The keyboard takes the lower part of the page (a browser that resizes the
// page for it): the window keeps its size, the field stays above the keyboard
// with the prompt line above it, and the pad's keys keep theirs.
async function keyboardShrink(browser, origin) {
  const { context, page } = await phone(browser, 844, 390);
  await page.goto(`${origin}/index.html`);
  await waitForText(page, '我已同意以上协议');
  await page.tap('#pad button[data-code="Enter"]');
  await waitForText(page, '小贴士');
  await page.waitForSelector('#answer', { state: 'visible' });
  const before = await rect(page, '#grid');
  const enterBefore = await rect(page, '#pad button[data-code="Enter"]');
  await page.setViewportSize({ width: 844, height: 180 });
  await sleep(300);
  const after = await rect(page, '#grid');
  const field = await rect(page, '#answer');
  const enter = await page.evaluate(() => {
    const b = document.querySelector('#pad button[data-code="Enter"]');
    return { ...b.getBoundingClientRect().toJSON(), overflows: b.scrollWidth > b.clientWidth || b.scrollHeight > b.clientHeight };
  });
  const promptBottom = await page.evaluate(() => {
    const rows = [...document.querySelectorAll('#grid .row')];
    const caret = document.getElementById('caret').getBoundingClientRect();
    return rows.find((row) => row.getBoundingClientRect().bottom >= caret.bottom - 0.5).getBoundingClientRect().bottom;
  });
  console.log(`phone keyboard 844x390 -> 844x180: window ${Math.round(before.width)}x${Math.round(before.height)} -> ` +
    `${Math.round(after.width)}x${Math.round(after.height)} px; field at ${Math.round(field.top)}-${Math.round(field.bottom)} px`);
  assert.ok(Math.abs(after.width - before.width) < 0.5 && Math.abs(after.height - before.height) < 0.5,
    `the window kept its size: ${JSON.stringify({ before, after })}`);
  assert.ok(field.bottom <= 180.5 && field.top >= 0, `the field is above the keyboard: ${JSON.stringify(field)}`);
  assert.ok(promptBottom <= field.top + 0.5, `the prompt line is above the field: ${promptBottom} ${JSON.stringify(field)}`);
  assert.ok(!enter.overflows && Math.abs(enter.height - enterBefore.height) < 0.5, `the pad's Enter kept its size: ${JSON.stringify(enter)}`);
  // The answer goes in; with the keyboard gone the layout is as before.
  await page.fill('#answer-field', 'aaafaaa');
  await page.press('#answer-field', 'Enter');
  await waitForText(page, '请输入您想要游玩的模式');
  await page.setViewportSize({ width: 844, height: 390 });
  await sleep(300);
  const back = await rect(page, '#grid');
  assert.ok(Math.abs(back.height - before.height) < 0.5, `the window is back to its size: ${JSON.stringify(back)}`);
  await context.close();
}

// Below 640x360 the player is told the smallest playable screen; at it, nothing.
async function smallScreens(browser, origin) {
  for (const [width, height, told] of [[568, 320, true], [320, 568, true], [640, 360, false], [844, 390, false]]) {
    const { context, page } = await phone(browser, width, height);
    await page.goto(`${origin}/index.html`);
    await waitForText(page, '用户协议');
    const notices = await page.evaluate(() => [...document.querySelectorAll('.notice')].map((n) => n.textContent));
    const word = notices.find((n) => n.includes('640x360'));
    if (told) {
      assert.ok(word && word.includes(`${Math.max(width, height)}x${Math.min(width, height)}`), `${width}x${height}: ${notices}`);
      if (width === 568) console.log(`a ${width}x${height} screen is told: ${word}`);
    } else {
      assert.ok(!word, `${width}x${height} is big enough: ${notices}`);
    }
    await context.close();
  }
}

// Upright after "play upright anyway": the key pad takes the height under the window.
async function uprightRoom(browser, origin) {
  const { context, page } = await phone(browser, 390, 844);
  await page.goto(`${origin}/index.html`);
  await waitForText(page, '用户协议');
  await page.tap('#turn-anyway');
  await page.waitForSelector('#turn', { state: 'hidden' });
  await sleep(200);
  const grid = await rect(page, '#grid');
  const pad = await page.evaluate(() => {
    const keys = [...document.querySelectorAll('#pad button')].map((b) => b.getBoundingClientRect());
    return { top: Math.min(...keys.map((k) => k.top)), bottom: Math.max(...keys.map((k) => k.bottom)),
      keyHeight: Math.min(...keys.map((k) => k.height)) };
  });
  const empty = pad.top - grid.bottom;
  console.log(`upright 390x844: window ${Math.round(grid.width)}x${Math.round(grid.height)} px, keys ` +
    `${Math.round(pad.top)}-${Math.round(pad.bottom)} px, ${Math.round(pad.keyHeight)} px tall; ${Math.round(empty)} px left empty between`);
  assert.ok(empty < 60, `${empty} px empty between the window and the pad`);
  assert.ok(pad.bottom <= 844.5, `the pad is on screen: ${JSON.stringify(pad)}`);
  await context.close();
}

// Text in each console colour on each other one, as the window draws it, has a
// contrast of at least 4.5:1 (the lowest printed).
async function readableText(browser, origin) {
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html`);
  await waitForText(page, '用户协议');
  const pairs = await page.evaluate(() => {
    const luminance = (css) => css.match(/\d+/g).slice(0, 3).map((c) => {
      const v = c / 255;
      return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    }).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
    const row = document.createElement('div');
    row.className = 'row';
    document.getElementById('grid').append(row);
    const found = [];
    for (let f = 0; f < 16; ++f) {
      for (let b = 0; b < 16; ++b) {
        if (f === b) continue;
        const span = document.createElement('span');
        span.className = `f${f} b${b}`;
        span.textContent = '字';
        row.replaceChildren(span);
        const style = getComputedStyle(span);
        const [x, y] = [luminance(style.color), luminance(style.backgroundColor)];
        found.push({ f, b, contrast: (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05) });
      }
    }
    row.remove();
    return found;
  });
  const lowest = pairs.reduce((a, p) => (p.contrast < a.contrast ? p : a));
  console.log(`text in ${pairs.length} colour pairs: the lowest contrast ${lowest.contrast.toFixed(2)}:1 (f${lowest.f} on b${lowest.b})`);
  const faint = pairs.filter((p) => p.contrast < 4.5);
  assert.deepStrictEqual(faint, [], 'colour pairs too faint to read');
  await page.close();
}

// Layout shifts from the navigation until the game's first screen is up.
async function layoutShift(browser, origin, width, height) {
  const { context, page } = await phone(browser, width, height);
  await page.addInitScript(() => {
    window.__shift = 0;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (!e.hadRecentInput) window.__shift += e.value;
    }).observe({ type: 'layout-shift', buffered: true });
  });
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  await page.goto(`${origin}/index.html`);
  await waitForText(page, '用户协议');
  await sleep(500);
  const shift = await page.evaluate(() => window.__shift);
  await context.close();
  return shift;
}

// Every request of a first visit, by path, until the service worker keeps the files.
async function firstVisit(origin, server) {
  const counts = new Map();
  const count = (req) => {
    const name = new URL(req.url, origin).pathname;
    counts.set(name, (counts.get(name) || 0) + 1);
  };
  server.on('request', count);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gulu-first-visit-'));
  const context = await launch(profile, { viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true });
  try {
    const page = context.pages()[0] || (await context.newPage());
    await page.goto(`${origin}/index.html`);
    await waitForText(page, '用户协议');
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: WAIT, polling: 100 });
    await sleep(500);
  } finally {
    await context.close();
    server.off('request', count);
    fs.rmSync(profile, { recursive: true, force: true });
  }
  const total = [...counts.values()].reduce((a, b) => a + b, 0);
  // The browser asks for the tab's and the manifest's icons by itself, at a
  // time of its own: one such fetch may cross the service worker's (the
  // figure says so); every file the page asks for is fetched once.
  const browsersOwn = new Set(['/favicon.ico', '/apple-touch-icon.png', '/icon-192.png', '/icon-512.png']);
  const twice = [...counts].filter(([name, n]) => n > 1 && !browsersOwn.has(name));
  const iconsTwice = [...counts].filter(([name, n]) => n > 1 && browsersOwn.has(name)).map(([name]) => name);
  console.log(`first visit: ${total} requests for ${counts.size} files` +
    (iconsTwice.length ? ` (the browser's own icon fetch crossed the service worker's: ${iconsTwice.join(', ')})` : ''));
  assert.deepStrictEqual(twice, [], `fetched more than once on the first visit: ${JSON.stringify(twice)}`);
  const files = fs.readdirSync(dist).filter((f) => f !== 'gulu.wasm.js');
  assert.deepStrictEqual([...counts.keys()].map((p) => p.slice(1)).sort(), files.sort(), 'every file of the folder, once');
}

async function main() {
  const server = await serve(dist);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, chromiumSandbox: false, args: FLAGS });
  try {
    const desktop = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await uploads(desktop, origin);
    await desktop.close();
    await keyboardShrink(browser, origin);
    await smallScreens(browser, origin);
    await uprightRoom(browser, origin);
    await readableText(browser, origin);
    const shifts = [];
    for (const [width, height] of [[844, 390], [390, 844], [412, 823]]) {
      const shift = await layoutShift(browser, origin, width, height);
      shifts.push(`${width}x${height} ${shift.toFixed(3)}`);
      assert.strictEqual(shift, 0, `layout shift at ${width}x${height}`);
    }
    console.log(`layout shift while the page loads (CPU 4x slower): ${shifts.join(', ')}`);
    await firstVisit(origin, server);
  } finally {
    await browser.close();
    server.close();
  }
}

main().then(() => console.log('page faults test passed'), (e) => {
  console.error(e);
  process.exit(1);
});
