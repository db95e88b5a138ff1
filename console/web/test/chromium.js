// Debian's Chromium for the page's tests: headless, as root, with nothing of
// its own going out; and a wait for the game's window to show a text.
'use strict';
const { chromium } = require('playwright-core');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const WAIT = 60000;  // generous: the machine may be busy

function launch(profile, options) {
  return chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, chromiumSandbox: false, args: FLAGS, ...options,
  });
}

const screen = (page) => page.evaluate(() => (window.guluScreen ? window.guluScreen() : ''));

async function waitForText(page, text, timeout = WAIT) {
  try {
    await page.waitForFunction((t) => window.guluScreen && window.guluScreen().includes(t), text,
      { timeout, polling: 50 });
  } catch (e) {
    throw new Error(`"${text}" never showed (${e.message}); the screen:\n${await screen(page)}`);
  }
}

module.exports = { CHROMIUM, FLAGS, WAIT, launch, screen, waitForText };
