// The page's key names: KeyboardEvent.code to the game's virtual-key codes.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { vkForCode } = require('../../console/web/page/input.js');

test('physical keys map to the virtual-key codes the game polls', () => {
  const cases = [
    ['KeyA', 65], ['KeyD', 68], ['KeyZ', 90], ['Digit0', 48], ['Digit9', 57],
    ['Numpad1', 97], ['Numpad5', 101], ['Enter', 13], ['NumpadEnter', 13], ['Space', 32], ['Escape', 27],
    ['F5', null], ['IntlRo', null], ['', null], ['Keya', null], ['toString', null],
  ];
  for (const [code, vk] of cases) assert.strictEqual(vkForCode(code), vk, code);
});
