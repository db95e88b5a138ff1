#!/usr/bin/env node
// The web build played in a real browser (Debian's Chromium, headless, driven
// by playwright-core): the agreement box, a load code, the difficulty, the
// menu, level 5 with real key holds, the exit entry and the saved code; two
// screenshots; and no request may leave the page's own origin. Then level 15's
// slow polls with quick taps, and the page on a phone (phone.js).
// Usage: node browser.js DIST_DIR [SCREENSHOT_DIR]
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');
const { WAIT, answer, openLevel, serve, sleep, screen, toMenu, waitForText } = require('./driver');
const { phoneTests } = require('./phone');
const { level15Taps } = require('./level15');

const dist = path.resolve(process.argv[2] || 'dist/web');
const shots = path.resolve(process.argv[3] || path.join(dist, '..', 'web-screenshots'));
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const probeDir = path.resolve(process.argv[4] || path.join(shots, '..', 'hold-probe'));  // built by web.cmake

async function hold(page, key, ms) {
  await page.keyboard.down(key);
  await sleep(ms);
  await page.keyboard.up(key);
}

// Holds a key; returns how long the page saw it down, in ms.
async function timedHold(page, key, ms) {
  await page.evaluate(() => {
    window.__hold = {};
    window.addEventListener('keydown', (e) => { window.__hold.down = e.timeStamp; }, { capture: true, once: true });
    window.addEventListener('keyup', (e) => { window.__hold.up = e.timeStamp; }, { capture: true, once: true });
  });
  await hold(page, key, ms);
  await page.waitForFunction(() => window.__hold.up !== undefined);
  return Math.round(await page.evaluate(() => window.__hold.up - window.__hold.down));
}

// Taps D until the menu shows the entry.
async function menuTo(page, entry) {
  for (let i = 0; i < 30; ++i) {
    if ((await screen(page)).includes(entry)) return;
    await hold(page, 'd', 40);
    await sleep(200);
  }
  throw new Error(`the menu never reached ${entry}; the screen:\n${await screen(page)}`);
}

// The player's cell on the track: "我" in the row above the ground row.
async function playerCell(page) {
  const rows = (await screen(page)).split('\n');
  const ground = rows.findIndex((r) => r.includes('地'));
  if (ground < 1) return null;
  const row = Array.from(rows[ground - 1]);
  const at = row.indexOf('我');
  return at < 0 ? null : at;
}

async function main() {
  fs.mkdirSync(shots, { recursive: true });
  const server = await serve(dist, { overlays: { probe: probeDir } });
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gulu-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    chromiumSandbox: false,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1280, height: 800 },
  });
  const foreign = [];
  context.on('request', (r) => {
    const url = r.url();
    if (!url.startsWith(origin + '/') && !url.startsWith('file://' + dist + '/') && !url.startsWith('data:') && !url.startsWith('blob:' + origin)) foreign.push(url);
  });
  try {
    const page = context.pages()[0] || (await context.newPage());
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(`${origin}/index.html`);

    // The agreement counts down, then its confirmation box; Enter closes it.
    await waitForText(page, '我已同意以上协议');
    await page.screenshot({ path: path.join(shots, 'web-1280-box.png') });
    await page.keyboard.press('Enter');
    await waitForText(page, '小贴士');
    await page.screenshot({ path: path.join(shots, 'web-1280.png') });
    // Text from an input method arrives composed; backspace takes back whole characters.
    const ime = await context.newCDPSession(page);
    await ime.send('Input.imeSetComposition', { text: 'gulu', selectionStart: 4, selectionEnd: 4 });
    await ime.send('Input.imeSetComposition', { text: '咕噜', selectionStart: 2, selectionEnd: 2 });
    await ime.send('Input.insertText', { text: '咕噜' });
    await waitForText(page, '咕噜\n');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await answer(page, 'aaafaaa');
    await waitForText(page, '\naaafaaa\n');
    await page.keyboard.press('Enter');
    await waitForText(page, '请输入您想要游玩的模式');
    await answer(page, '3');
    await page.keyboard.press('Enter');

    // The menu: D moves it on; round the carousel back to chapter 1.
    await waitForText(page, '第一章节');
    await hold(page, 'd', 40);
    await sleep(200);
    assert.ok(!(await screen(page)).includes('第一章节'), 'D moved the menu on');
    await menuTo(page, '第一章节');
    await hold(page, 'a', 40);
    await waitForText(page, '请选择关卡进行游玩');
    await answer(page, '5');
    await page.keyboard.press('Enter');
    await waitForText(page, '是否继续闯关');
    await answer(page, '1');
    await page.keyboard.press('Enter');

    // Level 5: keys 1 and 9 clear the traps; a 30 ms tap moves 0 to 4 cells;
    // a 1 s hold of D reaches the door.
    await waitForText(page, '作者:算了');
    await waitForText(page, '地');
    await hold(page, '1', 100);
    await hold(page, '9', 100);
    await sleep(200);
    await page.screenshot({ path: path.join(shots, 'web-1280-track.png') });
    const before = await playerCell(page);
    const tapped = await timedHold(page, 'd', 30);
    await sleep(300);
    const after = await playerCell(page);
    assert.ok(before !== null && after !== null, 'the player is on the track');
    const moved = after - before;  // one character per cell
    // A frame is 10 ms and the press counts from the frame that sees it; a
    // busy machine may deliver the release late, which the page measures.
    const most = 4 + Math.ceil(Math.max(0, tapped - 30) / 10);
    console.log(`a 30 ms tap of D (held ${tapped} ms in the page) moved the player ${moved} cells`);
    assert.ok(moved >= 0 && moved <= most, `a tap held ${tapped} ms moved ${moved} cells`);
    await hold(page, 'd', 1000);
    await waitForText(page, '恭喜获得成就', 10000);

    // Back at the menu: D to the exit entry, A to leave; the code is saved.
    // The official page's entry opens the page shipped beside the game in a new tab.
    await waitForText(page, '第一章节');
    await menuTo(page, '进入官网');
    // A quick tap: the next frame sees it. (Headless Chromium delivers no key
    // release to the game's page while a tab it opened is open.)
    const opened = context.waitForEvent('page', { timeout: WAIT });
    await page.keyboard.press('a');
    const official = await opened;
    await official.waitForLoadState();
    assert.strictEqual(official.url(), `${origin}/https.html`);
    const play = official.locator('a', { hasText: '在浏览器里玩' });
    assert.strictEqual(await play.getAttribute('href'), 'index.html');
    for (const other of context.pages()) if (other !== page) await other.close();
    await page.keyboard.up('a');
    await menuTo(page, '退出游戏');
    await hold(page, 'a', 40);
    await waitForText(page, '这就是游戏的全部了');
    // The credits come first, then the save, then the game ends.
    await page.waitForSelector('#ended', { state: 'visible', timeout: WAIT });
    const code = await page.evaluate(() => window.localStorage.getItem('userdata.tmp'));
    console.log(`saved code: ${code}`);
    assert.strictEqual(code, 'bbafaaa');
    assert.strictEqual(await page.textContent('#save-code'), 'bbafaaa');
    assert.deepStrictEqual(errors, []);

    // A phone: the key pad shows, and the window is readable.
    const phone = await context.newPage();
    await phone.setViewportSize({ width: 390, height: 844 });
    await phone.goto(`${origin}/index.html`);
    await phone.click('#pad-toggle');
    await waitForText(phone, '游戏将在');
    await sleep(300);
    await phone.screenshot({ path: path.join(shots, 'web-390.png') });
    const padWidth = await phone.evaluate(() => document.getElementById('pad').scrollWidth);
    assert.ok(padWidth <= 390, `the key pad is ${padWidth} px wide`);
    // The pad's keys press and release: its Enter closes the box; while an
    // answer is typed its keys type too.
    await waitForText(phone, '我已同意以上协议');
    await phone.click('#pad button[data-code="Enter"]');
    await waitForText(phone, '小贴士');
    await answer(phone, 'bbafaaa');
    await phone.keyboard.press('Enter');
    await waitForText(phone, '请输入您想要游玩的模式');
    await phone.click('#pad button[data-code="Digit3"]');
    await waitForText(phone, '\n3\n');
    await phone.click('#pad button[data-code="Enter"]');
    await waitForText(phone, '第一章节');

    // Level 2's desktop prank shows as a notification in the page, and the
    // pointer the game throws about is drawn where it puts it.
    const prank = await context.newPage();
    await prank.setViewportSize({ width: 1280, height: 800 });
    await prank.goto(`${origin}/index.html`);
    await toMenu(prank);
    await prank.keyboard.press('a');
    await waitForText(prank, '请选择关卡进行游玩');
    await openLevel(prank, 2);
    await waitForText(prank, '检测到您的电脑中了病毒');
    await prank.keyboard.press('Enter');
    await prank.waitForSelector('.notice', { timeout: WAIT });
    assert.match(await prank.textContent('.notice'), /电脑煞手/);
    await answer(prank, '1\n');
    await waitForText(prank, '是     是     是');
    await prank.waitForSelector('#pointer', { state: 'visible', timeout: WAIT });
    await prank.screenshot({ path: path.join(shots, 'web-1280-pointer.png') });
    const where = await prank.evaluate(() => document.getElementById('pointer').getBoundingClientRect().toJSON());
    assert.ok(where.width > 0 && where.left >= 0 && where.left < 1280 && where.top >= 0 && where.top < 800,
      `the pointer is drawn in the page: ${JSON.stringify(where)}`);

    assert.deepStrictEqual(foreign, [], 'requests left the page\'s origin');

    // The folder works opened directly, with no server.
    const local = await context.newPage();
    await local.goto('file://' + path.join(dist, 'index.html'));
    await waitForText(local, '用户协议');
    await local.close();

    await level15Taps(context, origin);
    await phoneTests(CHROMIUM, origin, shots);
    console.log(`screenshots in ${shots}`);
  } finally {
    await context.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().then(() => console.log('browser test passed'), (e) => {
  console.error(e);
  process.exit(1);
});
