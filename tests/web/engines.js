// The three browser engines from Debian, each driven the way it can be as
// root with no terminal, behind one small tab interface: goto, reload,
// evaluate (a function in the page), keyboard.type and .press, hold (a key),
// touchHold, touches (whether its touch actions make touch events), errors
// (the page's script errors, where the driver reports them), close.
// evaluate and keyboard are named as the drivers' page objects have them, so
// driver.js's waits work on any tab.
// Chromium speaks CDP and Firefox ESR WebDriver BiDi (both through
// puppeteer-core); WebKitGTK only classic WebDriver (WebKitWebDriver, which
// needs an X display: a private Xvfb).
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { CHROMIUM, FLAGS } = require('./driver');
const webdriver = require('./webdriver');

const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';
const WEBKIT_DRIVER = process.env.WEBKIT_DRIVER || 'WebKitWebDriver';
const VIEWPORT = { width: 1280, height: 800 };
// Starting a browser waits for it to say it is ready; on a loaded machine
// Firefox takes a minute, twice puppeteer's own limit.
const LAUNCH_WAIT = 180000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The drivers' page objects, as the tests use them.
function puppeteerTab(browser, page, name, protocol) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  return {
    name, protocol, touches: true,
    errors: () => errors,
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    keyboard: { type: (text) => page.keyboard.type(text), press: (key) => page.keyboard.press(key) },
    close: () => browser.close(),
  };
}

async function chromium() {
  const browser = await puppeteer.launch({ browser: 'chrome', executablePath: CHROMIUM, headless: true,
    args: FLAGS, defaultViewport: VIEWPORT, timeout: LAUNCH_WAIT });
  const page = (await browser.pages())[0] || (await browser.newPage());
  return {
    ...puppeteerTab(browser, page, `Chromium ${(await browser.version()).replace(/^\D+/, '')}`, 'CDP'),
    async hold(key, ms) {
      await page.keyboard.down(key);
      await sleep(ms);
      await page.keyboard.up(key);
    },
    // Chromium sends touch events only to a page told it has a touch screen.
    enableTouch: () => page.setViewport({ ...VIEWPORT, hasTouch: true }),
    async touchHold(x, y, ms) {
      await page.touchscreen.touchStart(x, y);
      await sleep(ms);
      await page.touchscreen.touchEnd();
    },
  };
}

async function firefox() {
  // Touch events on, as on a phone (off on a desktop with no touch screen).
  const browser = await puppeteer.launch({ browser: 'firefox', executablePath: FIREFOX, headless: true,
    defaultViewport: VIEWPORT, extraPrefsFirefox: { 'dom.w3c_touch_events.enabled': 1 }, timeout: LAUNCH_WAIT });
  const page = (await browser.pages())[0] || (await browser.newPage());
  // Holds are one action chain each, timed by Firefox: key down and up as
  // separate commands would each wait for a round trip, which on a busy
  // machine adds hundreds of ms. (The frame's BiDi context: puppeteer-core as
  // pinned; its own touchscreen calls fail in Firefox.)
  const context = page.mainFrame().browsingContext;
  return {
    ...puppeteerTab(browser, page, `Firefox ESR ${(await browser.version()).replace(/^\D+/, '')}`, 'WebDriver BiDi'),
    hold: (key, ms) => context.performActions([webdriver.keyHold(key, ms)]),
    enableTouch: async () => {},
    touchHold: (x, y, ms) => context.performActions([webdriver.touchHold(x, y, ms)]),
  };
}

// Resolves once the child prints its display number on fd 3.
function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let log = '';
  xvfb.stderr.on('data', (d) => { log += d; });
  return new Promise((resolve, reject) => {
    xvfb.stdio[3].once('data', (d) => resolve({ process: xvfb, display: ':' + String(d).trim() }));
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${log}`)));
  });
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Until the driver answers /status as ready (or ends, which is an error).
async function driverReady(url, driver, log) {
  for (;;) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended (${driver.exitCode}): ${log()}`);
    try {
      const status = await webdriver.request('GET', `${url}/status`);
      if (status.ready) return;
    } catch (e) {
      if (e.cause === undefined || e.cause.code !== 'ECONNREFUSED') throw e;
    }
    await sleep(50);
  }
}

async function webkit() {
  const xvfb = await startXvfb();
  const port = await freePort();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'gulu-webkit-'));
  // A fresh home: nothing kept from another run (the service worker's files
  // above all). In a container bubblewrap may be unable to make the browser's
  // sandbox; the only page it opens is the test's own.
  const env = { ...process.env, DISPLAY: xvfb.display, HOME: home, XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_DATA_HOME: path.join(home, 'data'), WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1' };
  const driver = spawn(WEBKIT_DRIVER, [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  driver.stderr.on('data', (d) => { log += d; });
  const stop = () => {
    driver.kill();
    xvfb.process.kill();
    fs.rmSync(home, { recursive: true, force: true });
  };
  try {
    const url = `http://127.0.0.1:${port}`;
    await driverReady(url, driver, () => log);
    const session = await webdriver.Session.start(url, { alwaysMatch: { browserName: 'MiniBrowser' } });
    await session.setWindowSize(VIEWPORT.width, VIEWPORT.height);
    return {
      // Its touch actions come to the page as mouse events: no touch events.
      // Classic WebDriver hands over no script errors.
      name: `WebKitGTK ${session.capabilities.browserVersion}`, protocol: 'WebDriver', touches: false,
      errors: () => null,
      goto: (u) => session.goto(u),
      reload: () => session.reload(),
      evaluate: (fn, ...args) => session.evaluate(fn, ...args),
      keyboard: { type: (text) => session.type(text), press: (key) => session.press(key) },
      hold: (key, ms) => session.hold(key, ms),
      enableTouch: async () => {},
      touchHold: (x, y, ms) => session.touchHold(x, y, ms),
      async close() {
        await session.close().catch(() => {});
        stop();
      },
    };
  } catch (e) {
    stop();
    throw e;
  }
}

const ENGINES = { chromium, firefox, webkit };

module.exports = { ENGINES, VIEWPORT };
