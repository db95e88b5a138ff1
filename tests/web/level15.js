// Level 15 polls its confirm key only every 400 ms: a quick tap at any moment
// between two polls must still count. Plays the level's five splices four
// times, each confirm key tapped for 30-80 ms at a random time after the poll
// the blinking cable end shows; prints the figures; no tap may be lost.
'use strict';
const assert = require('assert');
const { WAIT, openLevel, sleep, screen, toMenu, waitForText } = require('./driver');

const POLL = 400;
// The level's pairs: the top-row digit that picks the A end, the letter of the
// B end that confirms it, the A end's row on the table (its blink) and the B end's.
const PAIRS = [['1', 'b', 2, 3], ['2', 'd', 3, 5], ['3', 'c', 4, 4], ['4', 'e', 5, 6], ['5', 'a', 6, 2]];
const RUNS = 4;

const rowsOf = async (page) => (await screen(page)).split('\n');

async function tap(page, key, ms) {
  await page.keyboard.down(key);
  await sleep(ms);
  await page.keyboard.up(key);
}

async function toLevel15(page) {
  await waitForText(page, '第一章节');
  await page.keyboard.press('a');
  await waitForText(page, '请选择关卡进行游玩');
  await openLevel(page, 15);
  await waitForText(page, '三长一短选最短');
  await page.keyboard.press('Enter');  // the pause
  await waitForText(page, '判断对错');
  await tap(page, '1', 60);
  await waitForText(page, '开始接线吧!');
}

// Waits for the blink at the start of `row` to change: a poll just happened.
async function nextPoll(page, row) {
  const first = (await rowsOf(page))[row][0];
  const deadline = Date.now() + 3 * POLL + WAIT / 10;
  for (;;) {
    const mark = (await rowsOf(page))[row][0];
    if (mark !== first) return Date.now();
    if (Date.now() > deadline) throw new Error(`the cable end on row ${row} stopped blinking`);
    await sleep(5);
  }
}

async function level15Taps(context, origin) {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${origin}/index.html`);
  await toMenu(page);
  const figures = [];
  let lost = 0;
  for (let run = 0; run < RUNS; ++run) {
    await toLevel15(page);
    for (const [digit, letter, row, bRow] of PAIRS) {
      await tap(page, digit, 60);
      let joined = false;
      while (!joined) {
        const polled = await nextPoll(page, row);
        const phase = Math.floor(Math.random() * (POLL - 80));
        const length = 30 + Math.floor(Math.random() * 51);
        await sleep(Math.max(0, polled + phase - Date.now()));
        const at = Date.now() - polled;
        await tap(page, letter, length);
        // Seen at the next poll at the latest: after the join's message
        // (1.2 s) the B end shows its "o".
        const deadline = Date.now() + 2 * POLL + 1200 + 1000;
        while (Date.now() < deadline && !joined) {
          joined = (await rowsOf(page))[bRow].includes('|o');
          if (!joined) await sleep(20);
        }
        figures.push(`${at}+${length}${joined ? '' : ' LOST'}`);
        if (!joined) ++lost;
      }
    }
    await waitForText(page, '你成功接好了电缆!');
  }
  console.log(`level 15: ${figures.length} taps of 30-80 ms, each at ms after a poll + its length: ${figures.join(', ')}`);
  console.log(`level 15: ${lost} of ${figures.length} taps lost`);
  assert.strictEqual(lost, 0, 'a quick tap between level 15\'s polls was lost');
  await page.close();
}

module.exports = { level15Taps };
