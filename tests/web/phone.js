// The page on a phone, in Chromium's phone emulation (touch, device scale 3):
// on its side the whole game window is on screen, clear of the key panels, at
// each common size (figures printed); upright it asks to be turned; touches on
// the pad are exact key holds (figures printed, on the hold probe's long
// 10 ms track); level 5 played to the door by touch, the answers typed through
// the docked field.
'use strict';
const assert = require('assert');
const path = require('path');
const { chromium } = require('playwright-core');
const { sleep, screen, waitForText } = require('./driver');

const LANDSCAPE = [[844, 390], [915, 412], [740, 360], [667, 375], [640, 360]];
const key = (code) => `#pad button[data-code="${code}"]`;

async function phone(browser, width, height) {
  const context = await browser.newContext({ viewport: { width, height }, screen: { width, height },
    hasTouch: true, isMobile: true, deviceScaleFactor: 3 });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const fingers = new Fingers(page, await context.newCDPSession(page));
  return { context, page, fingers, errors };
}

// Touch points down on the screen, by finger number.
class Fingers {
  constructor(page, cdp) {
    this.page = page;
    this.cdp = cdp;
    this.points = new Map();
  }
  async send(type) {
    const touchPoints = [...this.points].map(([id, p]) => ({ x: p.x, y: p.y, id }));
    await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  }
  async at(selector) {
    const box = await this.page.locator(selector).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }
  async down(id, where) {
    this.points.set(id, typeof where === 'string' ? await this.at(where) : where);
    await this.send('touchStart');
  }
  async move(id, where) {
    this.points.set(id, typeof where === 'string' ? await this.at(where) : where);
    await this.send('touchMove');
  }
  // The other fingers stay: a move with the points left lifts this one.
  async up(id) {
    this.points.delete(id);
    await this.send(this.points.size > 0 ? 'touchMove' : 'touchEnd');
  }
  async tap(selector, ms = 40) {
    await this.down(0, selector);
    await sleep(ms);
    await this.up(0);
  }
}

// Where everything is: the game window's cells, the controls on screen, the pad's keys.
function layoutOf(page) {
  return page.evaluate(() => {
    const rect = (el) => el.getBoundingClientRect().toJSON();
    const shown = (el) => !el.hidden && getComputedStyle(el).display !== 'none' && el.getBoundingClientRect().width > 0;
    const controls = [...document.querySelectorAll('#pad .side, #corner, #answer, #bar, #turn')].filter(shown)
      .map((el) => ({ id: el.id, ...rect(el) }));
    const keys = [...document.querySelectorAll('#pad button')].filter(shown).map(rect);
    return {
      grid: rect(document.getElementById('grid')),
      rows: document.querySelectorAll('#grid .row').length,
      controls, width: window.innerWidth, height: window.innerHeight,
      scrollWidth: document.scrollingElement.scrollWidth, scrollHeight: document.scrollingElement.scrollHeight,
      keyWidth: Math.min(...keys.map((k) => k.width)), keyHeight: Math.min(...keys.map((k) => k.height)),
    };
  });
}

const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
  Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;

async function landscapeLayouts(browser, origin, shots) {
  for (const [width, height] of LANDSCAPE) {
    const { context, page, errors } = await phone(browser, width, height);
    await page.goto(`${origin}/index.html`);
    await waitForText(page, '用户协议');
    await sleep(300);
    const l = await layoutOf(page);
    const cell = l.grid.width / 84;
    console.log(`phone ${width}x${height}: window 84x24 at ${cell.toFixed(2)}x${(l.grid.height / 24).toFixed(2)} CSS px ` +
      `per cell, ${Math.round(l.grid.width)}x${Math.round(l.grid.height)} px; smallest key ` +
      `${Math.round(l.keyWidth)}x${Math.round(l.keyHeight)} px`);
    const where = `${width}x${height}: ${JSON.stringify(l)}`;
    assert.ok(l.grid.left >= 0 && l.grid.top >= 0 && l.grid.right <= width + 0.5 && l.grid.bottom <= height + 0.5,
      `the window is inside the viewport at ${where}`);
    assert.strictEqual(l.rows, 24, where);
    for (const c of l.controls) assert.ok(!overlap(l.grid, c), `#${c.id} covers the window at ${where}`);
    assert.ok(l.scrollWidth <= width && l.scrollHeight <= height, `the page scrolls at ${where}`);
    if (width === 844) assert.ok(cell >= 7, `cells are ${cell} px wide at ${where}`);
    assert.deepStrictEqual(errors, []);
    if (width === 844 || width === 667) await page.screenshot({ path: path.join(shots, `phone-${width}x${height}.png`) });
    await context.close();
  }
}

async function portrait(browser, origin, shots) {
  const { context, page } = await phone(browser, 390, 844);
  await page.goto(`${origin}/index.html`);
  await waitForText(page, '用户协议');
  await page.waitForSelector('#turn', { state: 'visible' });
  assert.match(await page.textContent('#turn'), /请把手机横过来玩/);
  await page.screenshot({ path: path.join(shots, 'phone-390x844-turn.png') });
  await page.tap('#turn-anyway');
  await page.waitForSelector('#turn', { state: 'hidden' });
  await sleep(300);
  const l = await layoutOf(page);
  assert.ok(l.grid.left >= 0 && l.grid.right <= 390.5, `upright, the window fits the width: ${JSON.stringify(l.grid)}`);
  await page.screenshot({ path: path.join(shots, 'phone-390x844.png') });
  await context.close();
}

const probeOf = async (page) => {
  const m = /cell (\d+) frame (\d+) end/.exec(await screen(page));
  return m ? { cell: Number(m[1]), frame: Number(m[2]) } : null;
};
const cellOf = async (page) => (await probeOf(page)).cell;

// How long the page saw the first touch on the pad held, in ms, and the
// probe's frame when it went down and up.
function timeTouches(page) {
  return page.evaluate(() => {
    window.__touch = {};
    const pad = document.getElementById('pad');
    const frame = () => Number((/frame (\d+) end/.exec(window.guluScreen()) || [0, NaN])[1]);
    pad.addEventListener('touchstart', (e) => {
      window.__touch.down = e.timeStamp;
      window.__touch.downFrame = frame();
    }, { once: true });
    pad.addEventListener('touchend', (e) => {
      window.__touch.up = e.timeStamp;
      window.__touch.upFrame = frame();
    }, { once: true });
  });
}
const touchTime = (page) => page.evaluate(() => Math.round(window.__touch.up - window.__touch.down));
const touchFrames = (page) => page.evaluate(() => window.__touch.upFrame - window.__touch.downFrame);

// How late the page's timers (the game's frames) fired, worst, in ms, since the last call.
const lateness = (page) => page.evaluate(() => {
  const worst = Math.round(Math.max(0, ...window.__late));
  window.__late = [];
  return worst;
});

// Touches on D on the hold probe's 10 ms track: how far each one moves the player.
async function touchHolds(browser, origin) {
  const { context, page, fingers } = await phone(browser, 844, 390);
  await page.addInitScript(() => {
    window.__late = [];
    const setTimer = window.setTimeout;
    window.setTimeout = (f, ms, ...args) => {
      const due = performance.now() + (ms || 0);
      return setTimer(() => {
        window.__late.push(performance.now() - due);
        if (typeof f === 'function') f(...args);
      }, ms);
    };
  });
  await page.goto(`${origin}/probe/index.html`);
  await waitForText(page, /cell 0 frame/);
  const D = key('KeyD');
  const cases = [['a 30 ms tap', 30, '2-4'], ['a 300 ms touch', 300, '>= 26'], ['a 1 s touch', 1000, '>= 85']];
  for (const [name, ms, goal] of cases) {
    const moved = [];
    for (let i = 0; i < 3; ++i) {
      await sleep(150);
      const before = await probeOf(page);
      await timeTouches(page);
      await lateness(page);
      const start = Date.now();
      await fingers.tap(D, ms);
      const late = await lateness(page);
      await sleep(200);
      const after = await probeOf(page);
      const frameMs = (Date.now() - start) / (after.frame - before.frame);
      const held = await touchTime(page);
      const frames = await touchFrames(page);
      const cells = after.cell - before.cell;
      moved.push(`${cells} (held ${held} ms, ${frames} frames, frames of ${frameMs.toFixed(1)} ms, ` +
        `a frame ${late} ms late at worst)`);
      // Never lost; never more than the frames that ran while the page saw it
      // held (a tap may count up to 4, see browser.js). Counted in frames, not
      // milliseconds: a late frame makes up its steps.
      assert.ok(cells >= 1 && cells <= frames + 4, `${name} held ${held} ms (${frames} frames) moved ${cells} cells`);
    }
    console.log(`touch on D, 10 ms track, ${name}: ${moved.join(', ')} cells (goal ${goal})`);
  }
  // The same holds from the keyboard, on the same machine at the same time.
  for (const [name, ms] of cases) {
    const moved = [];
    for (let i = 0; i < 3; ++i) {
      await sleep(150);
      const before = await cellOf(page);
      await lateness(page);
      await page.keyboard.down('d');
      await sleep(ms);
      await page.keyboard.up('d');
      const late = await lateness(page);
      await sleep(200);
      moved.push(`${(await cellOf(page)) - before} (a frame ${late} ms late at worst)`);
    }
    console.log(`keyboard D, 10 ms track, ${name.replace('touch', 'hold')}: ${moved.join(', ')} cells`);
  }

  // D held while another finger taps 9: D stays held.
  await fingers.down(0, D);
  await sleep(100);
  await fingers.down(1, key('Digit9'));
  await sleep(50);
  await fingers.up(1);
  await sleep(50);
  let from = await cellOf(page);
  await sleep(300);
  let cells = (await cellOf(page)) - from;
  await fingers.up(0);
  console.log(`touch: D held while tapping 9, then 300 ms more: ${cells} cells`);
  assert.ok(cells >= 10, `D held by one finger moved ${cells} cells after another finger's tap`);

  // A finger sliding off D releases it; sliding onto D from S presses it.
  await sleep(150);
  await fingers.down(0, D);
  await sleep(200);
  await fingers.move(0, '#screen');
  await sleep(50);
  from = await cellOf(page);
  await sleep(300);
  cells = (await cellOf(page)) - from;
  await fingers.up(0);
  assert.ok(cells <= 1, `a finger slid off D, yet the player moved ${cells} cells`);
  await fingers.down(0, key('KeyS'));
  await sleep(100);
  await fingers.move(0, D);
  await sleep(50);
  from = await cellOf(page);
  await sleep(300);
  cells = (await cellOf(page)) - from;
  await fingers.up(0);
  console.log(`touch: a finger slid onto D from S, 300 ms: ${cells} cells`);
  assert.ok(cells >= 10, `a finger slid onto D moved the player ${cells} cells`);
  await context.close();
}

// The answer field: shown, focused, with the right keyboard, below the prompt line.
async function answerField(page, numeric) {
  await page.waitForSelector('#answer', { state: 'visible' });
  const f = await page.evaluate(() => {
    const field = document.getElementById('answer-field');
    const rows = [...document.querySelectorAll('#grid .row')];
    const caret = document.getElementById('caret').getBoundingClientRect();
    const cursorRow = rows.findIndex((row) => row.getBoundingClientRect().bottom >= caret.bottom - 0.5);
    // The prompt is the last row with text at or above the cursor.
    let prompt = cursorRow >= 0 ? cursorRow : rows.length - 1;
    while (prompt > 0 && !rows[prompt].textContent.trim()) --prompt;
    return { focused: document.activeElement === field, mode: field.inputMode,
      fieldTop: document.getElementById('answer').getBoundingClientRect().top,
      promptBottom: rows[prompt].getBoundingClientRect().bottom, prompt: rows[prompt].textContent.trim() };
  });
  assert.ok(f.focused, 'the answer field has the focus');
  assert.strictEqual(f.mode, numeric ? 'numeric' : 'text');
  assert.ok(f.promptBottom <= f.fieldTop + 0.5, `the prompt line "${f.prompt}" is above the field: ${JSON.stringify(f)}`);
}

async function playByTouch(browser, origin, shots) {
  const { context, page, fingers, errors } = await phone(browser, 844, 390);
  await page.goto(`${origin}/index.html`);
  await waitForText(page, '我已同意以上协议');
  await fingers.tap(key('Enter'));
  await waitForText(page, '小贴士');
  // The load code: input-method text arrives composed; then the code, Enter.
  await answerField(page, false);
  const ime = await context.newCDPSession(page);
  await ime.send('Input.imeSetComposition', { text: 'gulu', selectionStart: 4, selectionEnd: 4 });
  await ime.send('Input.imeSetComposition', { text: '咕噜', selectionStart: 2, selectionEnd: 2 });
  await ime.send('Input.insertText', { text: '咕噜' });
  assert.strictEqual(await page.inputValue('#answer-field'), '咕噜');
  await page.screenshot({ path: path.join(shots, 'phone-844x390-answer.png') });
  await page.fill('#answer-field', 'aaafaaa');
  await page.press('#answer-field', 'Enter');
  await waitForText(page, '请输入您想要游玩的模式');
  // A number: the numeric keyboard; typed into the field.
  await answerField(page, true);
  await page.keyboard.type('3');
  await page.keyboard.press('Enter');
  await waitForText(page, '第一章节');
  assert.ok(await page.isHidden('#answer'), 'the field goes once the answer is read');

  // From here on, touches only: the pad's digits and Enter answer too.
  await fingers.tap(key('KeyA'));
  await waitForText(page, '请选择关卡进行游玩');
  await answerField(page, true);
  await fingers.tap(key('Digit5'));
  assert.strictEqual(await page.inputValue('#answer-field'), '5');
  await fingers.tap(key('Enter'));
  await waitForText(page, '是否继续闯关');
  await fingers.tap(key('Digit1'));
  await fingers.tap(key('Enter'));
  await waitForText(page, '作者:算了');
  await waitForText(page, '地');
  // 1 and 9 together clear both traps; D then walks to the door.
  await fingers.down(0, key('Digit1'));
  await fingers.down(1, key('Digit9'));
  await sleep(100);
  await fingers.up(1);
  await fingers.up(0);
  await sleep(200);
  await page.screenshot({ path: path.join(shots, 'phone-844x390-track.png') });
  await fingers.tap(key('KeyD'), 1500);
  await waitForText(page, '恭喜获得成就', 10000);
  // -1 from the pad leaves the chapter's list for the menu.
  await waitForText(page, '第一章节');
  await fingers.tap(key('KeyA'));
  await waitForText(page, '请选择关卡进行游玩');
  await fingers.tap(key('Minus'));
  await fingers.tap(key('Digit1'));
  assert.strictEqual(await page.inputValue('#answer-field'), '-1');
  await fingers.tap(key('Enter'));
  await waitForText(page, '第一章节');
  assert.deepStrictEqual(errors, []);
  await context.close();
}

async function phoneTests(executablePath, origin, shots) {
  const browser = await chromium.launch({ executablePath, headless: true, chromiumSandbox: false,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'] });
  try {
    await landscapeLayouts(browser, origin, shots);
    await portrait(browser, origin, shots);
    await touchHolds(browser, origin);
    await playByTouch(browser, origin, shots);
  } finally {
    await browser.close();
  }
}

module.exports = { phoneTests };

// Alone: node phone.js DIST_DIR PROBE_DIR [SCREENSHOT_DIR]
if (require.main === module) {
  const { serve } = require('./driver');
  const fs = require('fs');
  const [dist, probe, shots = '/tmp/phone-shots'] = process.argv.slice(2).map((p) => path.resolve(p));
  fs.mkdirSync(shots, { recursive: true });
  serve(dist, { overlays: { probe } }).then(async (server) => {
    try {
      await phoneTests(process.env.CHROMIUM || '/usr/bin/chromium', `http://127.0.0.1:${server.address().port}`, shots);
      console.log('phone test passed');
    } catch (e) {
      console.error(e);
      process.exitCode = 1;
    } finally {
      server.close();
    }
  });
}
