#!/usr/bin/env node
// What drawing the game costs the page's main thread, printed (never judged:
// the figures depend on the machine's load): from the navigation to the
// game's first screen, and per frame of the hold probe's 10 ms track with D
// held for two seconds. Chromium's own counters (CDP Performance metrics),
// CPU 4x slower as Lighthouse plays a phone. Run it on two builds to compare
// them in the same conditions.
// Usage: node frame_cost.js DIST_DIR PROBE_DIR
'use strict';
const path = require('path');
const { chromium } = require('playwright-core');
const { CHROMIUM, FLAGS, serve, sleep, waitForText } = require('./driver');

const [dist, probe] = process.argv.slice(2).map((p) => path.resolve(p));
const COUNTERS = ['TaskDuration', 'ScriptDuration', 'LayoutDuration', 'RecalcStyleDuration'];

async function counters(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return Object.fromEntries(metrics.filter((m) => COUNTERS.includes(m.name)).map((m) => [m.name, m.value * 1000]));
}
const ms = (c) => COUNTERS.map((n) => `${n.replace('Duration', '').replace('RecalcStyle', 'style')} ${c[n].toFixed(1)}`).join(', ');

async function measure(browser, url, run) {
  const context = await browser.newContext({ viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  try {
    return await run(page, cdp, url);
  } finally {
    await context.close();
  }
}

async function main() {
  const server = await serve(dist, { overlays: { probe } });
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, chromiumSandbox: false, args: FLAGS });
  try {
    for (let i = 0; i < 3; ++i) {
      const start = await measure(browser, `${origin}/index.html`, async (page, cdp, url) => {
        await page.goto(url);
        await waitForText(page, '用户协议');
        return counters(cdp);
      });
      console.log(`to the first screen, main thread ms: ${ms(start)}`);
    }
    for (let i = 0; i < 3; ++i) {
      const frame = await measure(browser, `${origin}/probe/index.html`, async (page, cdp, url) => {
        await page.goto(url);
        await waitForText(page, /cell 0 frame/);
        await sleep(500);
        const frameOf = async () => Number(/frame (\d+)/.exec(await page.evaluate(() => window.guluScreen()))[1]);
        const before = await counters(cdp);
        const from = await frameOf();
        await page.keyboard.down('d');
        await sleep(2000);
        await page.keyboard.up('d');
        const after = await counters(cdp);
        const frames = (await frameOf()) - from;
        return { frames, per: Object.fromEntries(COUNTERS.map((n) => [n, (after[n] - before[n]) / frames])) };
      });
      console.log(`per frame of the 10 ms track (${frame.frames} frames in 2 s), main thread ms: ${ms(frame.per)}`);
    }
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
