// What the browser tests share: Debian's Chromium (headless, as root, with
// nothing of its own going out), the static server for the built folder, and
// the ways to read the game's screen and wait for it.
'use strict';
const { chromium } = require('playwright-core');
const { serve } = require('./serve');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const WAIT = 60000;  // generous: the machine may be busy

function launch(profile, options) {
  return chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, chromiumSandbox: false, args: FLAGS, ...options,
  });
}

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

// Types `text` once the game reads an answer: typed before, it would be dropped.
async function answer(page, text, timeout = WAIT) {
  const deadline = Date.now() + timeout;
  while (!(await page.evaluate(() => window.guluAnswering()))) {
    if (Date.now() > deadline) throw new Error(`no answer was asked for; the screen:\n${await screen(page)}`);
    await sleep(20);
  }
  await page.keyboard.type(text);
}

// From the agreement box to the main menu with `code`, at difficulty 1.
async function toMenu(page, code = 'aaafaaa') {
  await waitForText(page, '我已同意以上协议');
  await page.keyboard.press('Enter');
  await waitForText(page, '小贴士');
  await answer(page, code + '\n');
  await waitForText(page, '请输入您想要游玩的模式');
  await answer(page, '1\n');
  await waitForText(page, '第一章节');
}

// From a chapter's level list into level `n`, saying yes to playing out of order.
async function openLevel(page, n) {
  await answer(page, n + '\n');
  await waitForText(page, '是否继续闯关');
  await answer(page, '1\n');
}

module.exports = { CHROMIUM, FLAGS, WAIT, answer, launch, openLevel, serve, sleep, screen, toMenu, waitForText };
