#!/usr/bin/env node
// How fast the built page is on a phone, measured and printed (never judged
// here: the figures depend on the machine's load). Three Lighthouse runs with
// its default mobile preset on Debian's Chromium, and their median, then the
// time until the game's first text, on the same throttled phone (slow 4G, CPU
// 4x slower).
// Usage: node lighthouse.js DIST_DIR [REPORT.json]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { CHROMIUM, FLAGS, launch } = require('./driver');
const { serve } = require('./serve');

const dist = path.resolve(process.argv[2] || 'dist/web');
const reportFile = process.argv[3];
const WAIT = 120000;  // generous: the machine may be busy

const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KB`;
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;

// What the first visit downloads, gzipped, as the server sends it.
function firstVisitBytes(urls, origin) {
  let total = 0;
  for (const url of urls) {
    if (!url.startsWith(origin + '/')) continue;
    const file = path.join(dist, new URL(url).pathname);
    if (fs.existsSync(file) && fs.statSync(file).isFile()) total += zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
  }
  return total;
}

async function runLighthouse(url, profile) {
  const { default: lighthouse } = await import('lighthouse');
  const chromeLauncher = await import('chrome-launcher');
  const chrome = await chromeLauncher.launch({ chromePath: CHROMIUM, chromeFlags: ['--headless=new', ...FLAGS], userDataDir: profile });
  try {
    const result = await lighthouse(url, { port: chrome.port, output: 'json', logLevel: 'error' });
    return result.lhr;
  } finally {
    await chrome.kill();
  }
}

// The first animation frame in which the game's window holds text, in ms from
// the navigation's start, with the phone's network and CPU.
async function firstGameText(url, profile) {
  const { throttling } = await import('lighthouse/core/config/constants.js');
  const phone = throttling.mobileSlow4G;
  const context = await launch(profile, {
    viewport: { width: 412, height: 823 }, isMobile: true, hasTouch: true, deviceScaleFactor: 1.75,
  });
  try {
    const page = context.pages()[0] || (await context.newPage());
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: phone.requestLatencyMs,
      downloadThroughput: phone.downloadThroughputKbps * 1024 / 8,
      uploadThroughput: phone.uploadThroughputKbps * 1024 / 8,
    });
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: phone.cpuSlowdownMultiplier });
    await page.addInitScript(() => {
      const look = () => {
        const text = window.guluScreen ? window.guluScreen().trim() : '';
        if (text) window.__firstText = performance.now();
        else requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    await page.goto(url);
    await page.waitForFunction(() => window.__firstText !== undefined, null, { timeout: WAIT, polling: 100 });
    return await page.evaluate(() => window.__firstText);
  } finally {
    await context.close();
  }
}

const RUNS = 3;

// One run's scores and times, on one line each.
function report(lhr, name) {
  const scores = Object.values(lhr.categories).map((c) => `${c.title} ${Math.round(c.score * 100)}`);
  // Lighthouse slows this machine's CPU down 4 times to play a phone: on a
  // busy machine (a low benchmark index) the figures come out worse.
  console.log(`Lighthouse ${lhr.lighthouseVersion} ${name}, mobile preset, ${lhr.environment.hostUserAgent.match(/Chrome\/\S+/)}, ` +
    `this machine's benchmark index ${lhr.environment.benchmarkIndex}:`);
  console.log(`  ${scores.join(', ')}`);
  const a = lhr.audits;
  console.log(`  first contentful paint ${seconds(a['first-contentful-paint'].numericValue)}, ` +
    `largest contentful paint ${seconds(a['largest-contentful-paint'].numericValue)}, ` +
    `total blocking time ${seconds(a['total-blocking-time'].numericValue)}, ` +
    `speed index ${seconds(a['speed-index'].numericValue)}, ` +
    `layout shift ${a['cumulative-layout-shift'].numericValue.toFixed(3)}, ` +
    `main-thread work ${seconds(a['mainthread-work-breakdown'].numericValue)}`);
}

async function main() {
  const server = await serve(dist);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const url = `${origin}/index.html`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gulu-lighthouse-'));
  try {
    const runs = [];
    for (let i = 0; i < RUNS; ++i) {
      const dir = path.join(profile, `lighthouse-${i}`);
      fs.mkdirSync(dir);
      const lhr = await runLighthouse(url, dir);
      if (lhr.runtimeError) throw new Error(`Lighthouse: ${lhr.runtimeError.message}`);
      runs.push(lhr);
      report(lhr, `run ${i + 1}`);
    }
    // The run with the median performance score stands for all three.
    const median = [...runs].sort((a, b) => a.categories.performance.score - b.categories.performance.score)[1];
    if (reportFile) fs.writeFileSync(reportFile, JSON.stringify(median, null, 1));
    report(median, 'median');
    const a = median.audits;
    const requests = a['network-requests'].details.items.map((r) => r.url);
    console.log(`  transferred ${kb(a['total-byte-weight'].numericValue)} ` +
      `(the first visit's files gzipped: ${kb(firstVisitBytes(requests, origin))}), ${requests.length} requests`);
    const failed = Object.values(a).filter((x) => x.score !== null && x.score < 1 &&
      ['best-practices', 'accessibility', 'seo'].some((c) => median.categories[c].auditRefs.some((r) => r.id === x.id && r.weight > 0)));
    for (const x of failed) console.log(`  not passed: ${x.id}: ${x.title}`);

    const first = await firstGameText(url, path.join(profile, 'phone'));
    console.log(`the game's first text after ${seconds(first)} (slow 4G, CPU 4x slower)`);
  } finally {
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
