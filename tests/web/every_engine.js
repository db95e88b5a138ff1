#!/usr/bin/env node
// The page in each browser engine from Debian (Chromium, Firefox ESR,
// WebKitGTK): the first screen, a typed answer, a 300 ms key hold on the hold
// probe's 10 ms track, the same by touch where the engine can be driven so,
// and a reload with the server gone (the service worker). It reads the page
// only through its test hooks (guluScreen, guluAnswering), so it holds
// whatever draws the game. A small table per engine.
// Usage: node every_engine.js DIST_DIR PROBE_DIR [chromium|firefox|webkit ...]
'use strict';
const assert = require('assert');
const path = require('path');
const { WAIT, answer, screen, serve, waitForText } = require('./driver');
const { ENGINES } = require('./engines');

const [dist, probeDir] = process.argv.slice(2, 4).map((p) => path.resolve(p));
const chosen = process.argv.length > 4 ? process.argv.slice(4) : Object.keys(ENGINES);
const HOLD = 300;

// Polls fn(...args) in the page until it returns something truthy.
async function waitInPage(tab, what, fn, ...args) {
  const deadline = Date.now() + WAIT;
  for (;;) {
    const value = await tab.evaluate(fn, ...args);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what} never happened; the screen:\n${await screen(tab)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The probe's cell and frame number, and the page's clock when it showed them.
const probeOf = async (tab) => {
  const [text, at] = await tab.evaluate(() => [window.guluScreen(), performance.now()]);
  const m = /cell (\d+) frame (\d+) end/.exec(text);
  return m ? { cell: Number(m[1]), frame: Number(m[2]), at } : null;
};

// The page notes when it sees the hold start and end (key or touch events)
// and the probe's frame then, and, for a finger, which pointer events came.
function listen(tab, down, up) {
  return tab.evaluate((downType, upType) => {
    const seen = { pointers: [] };
    window.__hold = seen;
    const frame = () => Number((/frame (\d+) end/.exec(window.guluScreen()) || [0, NaN])[1]);
    addEventListener(downType, (e) => {
      seen.down = e.timeStamp;
      seen.downFrame = frame();
    }, { capture: true, once: true });
    addEventListener(upType, (e) => {
      seen.up = e.timeStamp;
      seen.upFrame = frame();
    }, { capture: true, once: true });
    addEventListener('pointerdown', (e) => { seen.pointers.push(e.pointerType); }, { capture: true, once: true });
  }, down, up);
}

// Holds (by key or finger) on the probe; how long the page saw it held and
// how far the player went; { missing } with the reason if the page never saw it.
async function probeHold(tab, hold, down, up) {
  await listen(tab, down, up);
  const before = await probeOf(tab);
  await hold();
  // A frame later the page has every event the hold made.
  let seen = await tab.evaluate(() => new Promise((resolve) => requestAnimationFrame(() =>
    requestAnimationFrame(() => resolve(window.__hold)))));
  if (seen.down === undefined) {
    const pointers = seen.pointers.length ? `${seen.pointers.join(', ')} pointer events` : 'no pointer events';
    return { missing: `the page got no ${down} (${pointers})` };
  }
  seen = await waitInPage(tab, `the ${up}`, () => window.__hold.up !== undefined && window.__hold);
  // Two frames after the release the player stands still.
  const released = await probeOf(tab);
  await waitInPage(tab, 'two frames after the release', (frame) => {
    const m = /frame (\d+) end/.exec(window.guluScreen());
    return m && Number(m[1]) >= frame + 2;
  }, released.frame);
  const after = await probeOf(tab);
  const held = Math.round(seen.up - seen.down);
  const cells = after.cell - before.cell;
  const framesHeld = seen.upFrame - seen.downFrame;
  // One cell for each frame that ran while the page had it down, however
  // slow the engine's frames are: none lost, none made up (a tap may count
  // up to 4, see browser.js; a frame either side for the screen's own lag).
  assert.ok(cells >= framesHeld - 2 && cells <= framesHeld + 4,
    `a ${HOLD} ms hold, ${held} ms and ${framesHeld} frames in the page, moved ${cells} cells`);
  const frameMs = (released.at - before.at) / (released.frame - before.frame);
  return { held, cells, framesHeld, frameMs };
}

const holdFigures = (r) => r.missing ? `not driven: ${r.missing}` : `held ${r.held} ms in the page -> ${r.cells} cells ` +
  `(${r.framesHeld} frames shown while held; frames of ${r.frameMs.toFixed(1)} ms, 10 asked)`;

// With the files kept by the service worker, the page reloads with no server.
// An engine that gives automation no service worker says why.
async function offlineReload(tab, server) {
  const registered = await tab.evaluate(() => ('serviceWorker' in navigator
    ? navigator.serviceWorker.register('sw.js').then(() => 'yes', (e) => String(e))
    : 'navigator.serviceWorker is missing'));
  if (registered !== 'yes') return `no service worker here: ${registered}`;
  await waitInPage(tab, 'the service worker taking the page', () => navigator.serviceWorker.controller !== null);
  server.close();
  server.closeAllConnections();
  await tab.reload();
  await waitForText(tab, '用户协议');
  return 'the page came back with no server';
}

const printTable = (rows) => console.log(rows.map(([k, v]) => `  ${k.padEnd(16)} ${v}`).join('\n'));

async function testEngine(name) {
  const start = Date.now();
  const server = await serve(dist, { overlays: { probe: probeDir } });
  const origin = `http://127.0.0.1:${server.address().port}`;
  const tab = await ENGINES[name]();
  const rows = [['engine', `${tab.name} (${tab.protocol})`], ['start', `${((Date.now() - start) / 1000).toFixed(1)} s`]];
  try {
    // The first screen, then a load code typed as an answer.
    const loading = Date.now();
    await tab.goto(`${origin}/index.html`);
    await waitForText(tab, '用户协议');
    rows.push(['first screen', `${Date.now() - loading} ms to the agreement`]);
    await waitForText(tab, '我已同意以上协议');
    await tab.keyboard.press('Enter');
    await waitForText(tab, '小贴士');
    await answer(tab, 'aaafaaa');
    await waitForText(tab, '\naaafaaa');
    await tab.keyboard.press('Enter');
    await waitForText(tab, '请输入您想要游玩的模式');
    rows.push(['typed answer', 'aaafaaa + Enter -> the difficulty question']);

    // The hold probe: keys, then the pad's D by touch.
    await tab.enableTouch();
    await tab.goto(`${origin}/probe/index.html`);
    await waitForText(tab, /cell 0 frame/);
    const key = await probeHold(tab, () => tab.hold('d', HOLD), 'keydown', 'keyup');
    assert.ok(!key.missing, key.missing);
    rows.push([`key D ${HOLD} ms`, holdFigures(key)]);
    const pad = await tab.evaluate(() => {
      const toggle = document.getElementById('pad-toggle');
      if (document.getElementById('pad').hidden && toggle) toggle.click();
      const box = document.querySelector('#pad button[data-code="KeyD"]').getBoundingClientRect();
      return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
    });
    // An engine whose driver makes no touch events says what came instead.
    const touch = await probeHold(tab, () => tab.touchHold(pad.x, pad.y, HOLD), 'touchstart', 'touchend');
    assert.ok(!touch.missing || !tab.touches, `${tab.name}: ${touch.missing}`);
    rows.push([`touch D ${HOLD} ms`, holdFigures(touch)]);

    await tab.goto(`${origin}/index.html`);
    await waitForText(tab, '用户协议');
    rows.push(['offline reload', await offlineReload(tab, server)]);
    const errors = tab.errors();
    assert.deepStrictEqual(errors || [], [], 'script errors');
    rows.push(['script errors', errors ? 'none' : 'not reported by this driver']);
    rows.push(['seconds', ((Date.now() - start) / 1000).toFixed(1)]);
    return rows;
  } catch (e) {
    printTable(rows);
    throw e;
  } finally {
    await tab.close();
    server.close();
  }
}

async function main() {
  for (const name of chosen) {
    assert.ok(ENGINES[name], `no engine ${name}; there are ${Object.keys(ENGINES)}`);
    printTable(await testEngine(name));
  }
}

main().then(() => console.log('every engine passed'), (e) => {
  console.error(e);
  process.exit(1);
});
