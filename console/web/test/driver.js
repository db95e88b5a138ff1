// What the browser tests share: the static server for the built folder and the
// ways to read the game's screen and wait for it.
'use strict';
const { serve } = require('./serve');

const WAIT = 60000;  // generous: the machine may be busy

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const screen = (page) => page.evaluate(() => window.guluScreen());

async function waitForText(page, text, timeout = WAIT) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const s = await screen(page);
    if (typeof text === 'string' ? s.includes(text) : text.test(s)) return s;
    if (Date.now() > deadline) throw new Error(`"${text}" never showed; the screen:\n${s}`);
    await sleep(50);
  }
}

module.exports = { WAIT, serve, sleep, screen, waitForText };
