// The page's input logic: key state from keydown/keyup, and line editing.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { vkForCode, KeyState, LineEditor, columnsOf } = require('../page/input.js');

test('physical keys map to the virtual-key codes the game polls', () => {
  const cases = [
    ['KeyA', 65], ['KeyD', 68], ['KeyZ', 90], ['Digit0', 48], ['Digit9', 57],
    ['Numpad1', 97], ['Numpad5', 101], ['Enter', 13], ['NumpadEnter', 13], ['Space', 32], ['Escape', 27],
    ['F5', null], ['IntlRo', null], ['', null], ['Keya', null], ['toString', null],
  ];
  for (const [code, vk] of cases) assert.strictEqual(vkForCode(code), vk, code);
});

// Each case: events [time, 'press'|'release'|'frame'|'busy'|'blur'|'drop', vk?] and
// polls [time, vk, expected] interleaved in time order.
const D = 68;
const A = 65;
const keyCases = [
  {
    name: 'held from keydown to keyup',
    steps: [[0, 'press', D], [5, 'poll', D, true], [10, 'frame'], [40, 'poll', D, true], [50, 'release', D],
      [60, 'frame'], [60, 'poll', D, false]],
  },
  {
    name: 'a tap between two polls is seen by the next poll, once',
    steps: [[0, 'poll', D, false], [1, 'frame'], [3, 'press', D], [8, 'release', D], [10, 'poll', D, true],
      [11, 'frame'], [20, 'poll', D, false]],
  },
  {
    name: 'two polls in one frame agree',
    steps: [[0, 'press', D], [1, 'release', D], [5, 'poll', D, true], [6, 'poll', D, true], [7, 'frame'],
      [8, 'poll', D, false]],
  },
  {
    name: 'a tap struck during a long pause is not held when polling resumes',
    steps: [[0, 'frame'], [100, 'press', D], [150, 'release', D], [2000, 'frame'], [2000, 'poll', D, false]],
  },
  {
    name: 'a key still down after a long pause is held',
    steps: [[0, 'frame'], [100, 'press', D], [2000, 'frame'], [2000, 'poll', D, true]],
  },
  {
    name: 'auto-repeat keydowns change nothing',
    steps: [[0, 'press', D], [1, 'poll', D, true], [2, 'frame'], [500, 'press', D], [530, 'press', D],
      [540, 'release', D], [550, 'frame'], [550, 'poll', D, false]],
  },
  {
    name: 'losing the page releases every key',
    steps: [[0, 'press', D], [0, 'press', A], [5, 'blur'], [10, 'frame'], [10, 'poll', D, false],
      [10, 'poll', A, false]],
  },
  {
    name: 'presses before a wait are no answer after it',
    steps: [[0, 'press', D], [1, 'release', D], [2, 'drop'], [3, 'frame'], [3, 'poll', D, false]],
  },
  {
    name: 'a busy wait starts a new frame only after 20 ms',
    steps: [[0, 'frame'], [0, 'poll', D, false], [5, 'press', D], [6, 'busy'], [6, 'poll', D, false],
      [19, 'busy'], [19, 'poll', D, false], [20, 'busy'], [20, 'poll', D, true]],
  },
  {
    name: 'keys are independent',
    steps: [[0, 'press', A], [1, 'poll', D, false], [1, 'poll', A, true]],
  },
];

for (const c of keyCases) {
  test(`key state: ${c.name}`, () => {
    const keys = new KeyState();
    for (const [at, what, vk, expected] of c.steps) {
      if (what === 'press') keys.press(vk, at);
      else if (what === 'release') keys.release(vk);
      else if (what === 'frame') keys.newFrame(at);
      else if (what === 'busy') keys.busyPoll(at);
      else if (what === 'blur') keys.releaseAll();
      else if (what === 'drop') keys.dropUnseen();
      else assert.strictEqual(keys.held(vk, at), expected, `poll of ${vk} at ${at} ms`);
    }
  });
}

const lineCases = [
  { name: 'typed text echoes and Enter ends it', input: ['aaa', 'faaa', '\r'], line: 'aaafaaa', echo: 'aaafaaa\r\n' },
  { name: 'backspace takes back an ASCII character', input: ['35', '\x7f', '\r'], line: '3', echo: '35\b \b\r\n' },
  { name: 'backspace takes back a whole Chinese character, two columns', input: ['咕噜', '\x7f', '\r'], line: '咕',
    echo: '咕噜\b\b  \b\b\r\n' },
  { name: 'backspace takes back a character outside the BMP whole', input: ['a\u{20000}', '\b', '\r'], line: 'a',
    echo: 'a\u{20000}\b\b  \b\b\r\n' },
  { name: 'backspace on an empty line does nothing', input: ['\x7f', '\x7f', '1', '\r'], line: '1', echo: '1\r\n' },
  { name: 'composed IME text arrives whole', input: ['你好', '世界', '\r'], line: '你好世界', echo: '你好世界\r\n' },
  { name: 'arrow and function keys type nothing', input: ['1', '\x1b[D', '\x1b[1;5C', '\x1bOP', '2', '\r'], line: '12',
    echo: '12\r\n' },
  { name: 'control characters type nothing', input: ['\x03a\x01\t\x1b', '\r'], line: 'a', echo: 'a\r\n' },
  { name: 'pasted text ends at its first line end', input: ['12\r34\r'], line: '12', echo: '12\r\n' },
  { name: 'a line feed also ends it', input: ['x\n'], line: 'x', echo: 'x\r\n' },
  { name: 'input after the end is ignored', input: ['1\r', '2'], line: '1', echo: '1\r\n' },
];

for (const c of lineCases) {
  test(`line editing: ${c.name}`, () => {
    const editor = new LineEditor();
    let echo = '';
    for (const part of c.input) echo += editor.feed(part);
    assert.ok(editor.done);
    assert.strictEqual(editor.line, c.line);
    assert.strictEqual(echo, c.echo);
  });
}

test('line editing: an over-long line is cut, not grown without end', () => {
  const editor = new LineEditor();
  editor.feed('x'.repeat(LineEditor.MAX_LINE + 50));
  assert.strictEqual(editor.line.length, LineEditor.MAX_LINE);
  assert.strictEqual(editor.feed('\x7f'), '\b \b');
  editor.feed('\r');
  assert.strictEqual(editor.line.length, LineEditor.MAX_LINE - 1);
});

test('terminal columns of characters', () => {
  const cases = [['a', 1], ['咕', 2], ['，', 2], ['한', 2], ['\u0301', 0], ['é', 1], ['\u{20000}', 2]];
  for (const [c, w] of cases) assert.strictEqual(columnsOf(c.codePointAt(0)), w, c);
});
