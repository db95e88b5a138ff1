// The page's input logic, free of the page itself so node can test it:
// key state from keydown/keyup, and line editing for typed answers.
(function (root, factory) {
  if (typeof module === 'object' && module.exports) module.exports = factory();
  else root.GuluInput = factory();
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  // Virtual-key codes by KeyboardEvent.code: the physical key, whatever the
  // layout or the input method makes of it.
  function vkForCode(code) {
    let m = /^Key([A-Z])$/.exec(code);
    if (m) return m[1].charCodeAt(0);
    m = /^Digit([0-9])$/.exec(code);
    if (m) return 48 + Number(m[1]);
    m = /^Numpad([0-9])$/.exec(code);
    if (m) return 96 + Number(m[1]);
    const named = {
      Backspace: 8, Tab: 9, Enter: 13, NumpadEnter: 13, ShiftLeft: 16, ShiftRight: 16,
      ControlLeft: 17, ControlRight: 17, AltLeft: 18, AltRight: 18, Escape: 27, Space: 32,
      ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40,
    };
    return Object.prototype.hasOwnProperty.call(named, code) ? named[code] : null;
  }

  // "Is this key held now?" The page sees every press and release, so a key is
  // held from its keydown to its keyup. A press that no poll has seen yet is
  // seen by the next poll even if the key is already up again (a quick tap is
  // never lost), unless that poll comes more than UNSEEN_PRESS_LIFE ms later
  // (a key struck during a long pause is not held when the pause ends). An
  // answer stands for the frame: until the next Sleep, or BUSY_FRAME ms of
  // polling without one, so two polls of one key in one frame agree.
  const UNSEEN_PRESS_LIFE = 300;
  const BUSY_FRAME = 20;

  class KeyState {
    constructor() {
      this.keys = new Map();
      this.answers = new Map();
      this.frameStart = -Infinity;
    }
    key(vk) {
      let k = this.keys.get(vk);
      if (!k) {
        k = { down: false, unseen: false, pressedAt: -Infinity };
        this.keys.set(vk, k);
      }
      return k;
    }
    press(vk, now) {
      const k = this.key(vk);
      if (k.down) return;  // auto-repeat
      k.down = true;
      k.unseen = true;
      k.pressedAt = now;
    }
    release(vk) {
      this.key(vk).down = false;
    }
    // The page lost the keyboard: whatever is held now counts as released.
    releaseAll() {
      for (const k of this.keys.values()) {
        k.down = false;
        k.unseen = false;
      }
    }
    // Presses made before a wait began are no answer to it.
    dropUnseen() {
      for (const k of this.keys.values()) k.unseen = false;
    }
    held(vk, now) {
      if (this.answers.has(vk)) return this.answers.get(vk);
      const k = this.keys.get(vk);
      const answer = !!k && (k.down || (k.unseen && now - k.pressedAt <= UNSEEN_PRESS_LIFE));
      if (k) k.unseen = false;
      this.answers.set(vk, answer);
      return answer;
    }
    newFrame(now) {
      this.answers.clear();
      this.frameStart = now;
    }
    busyPoll(now) {
      if (now - this.frameStart >= BUSY_FRAME) this.newFrame(now);
    }
  }
  KeyState.UNSEEN_PRESS_LIFE = UNSEEN_PRESS_LIFE;
  KeyState.BUSY_FRAME = BUSY_FRAME;

  // Columns a character takes in the terminal: two for East Asian wide and
  // full-width characters, none for combining marks, one otherwise.
  function columnsOf(cp) {
    if ((cp >= 0x300 && cp <= 0x36f) || (cp >= 0x200b && cp <= 0x200f) || cp === 0xfeff) return 0;
    if ((cp >= 0x1100 && cp <= 0x115f) || (cp >= 0x2e80 && cp <= 0x303e) || (cp >= 0x3041 && cp <= 0x33ff) ||
        (cp >= 0x3400 && cp <= 0x4dbf) || (cp >= 0x4e00 && cp <= 0x9fff) || (cp >= 0xa000 && cp <= 0xa4cf) ||
        (cp >= 0xac00 && cp <= 0xd7a3) || (cp >= 0xf900 && cp <= 0xfaff) || (cp >= 0xfe30 && cp <= 0xfe4f) ||
        (cp >= 0xff00 && cp <= 0xff60) || (cp >= 0xffe0 && cp <= 0xffe6) || (cp >= 0x1f300 && cp <= 0x1f64f) ||
        (cp >= 0x1f900 && cp <= 0x1f9ff) || (cp >= 0x20000 && cp <= 0x3fffd))
      return 2;
    return 1;
  }

  // One typed answer being edited in the terminal. feed() takes what the
  // terminal reports as typed (keys, pasted text, composed IME text) and
  // returns the bytes to echo; `done` is set by Enter, and what came after it
  // is not part of this line.
  const MAX_LINE = 1000;  // code points

  class LineEditor {
    constructor() {
      this.chars = [];
      this.done = false;
    }
    get line() {
      return this.chars.join('');
    }
    feed(data) {
      let echo = '';
      const cps = Array.from(data);
      for (let i = 0; i < cps.length && !this.done; ++i) {
        const c = cps[i];
        const cp = c.codePointAt(0);
        if (c === '\r' || c === '\n') {
          this.done = true;
          echo += '\r\n';
        } else if (c === '\x7f' || c === '\b') {
          const last = this.chars.pop();
          if (last !== undefined) {
            const w = columnsOf(last.codePointAt(0));
            echo += '\b'.repeat(w) + ' '.repeat(w) + '\b'.repeat(w);
          }
        } else if (c === '\x1b') {
          // A key's escape sequence (arrows, function keys): no text.
          if (cps[i + 1] === '[' || cps[i + 1] === 'O') {
            i += 2;
            while (i < cps.length && !/[@-~]/.test(cps[i])) ++i;
          }
        } else if (cp < 0x20 || (cp >= 0x80 && cp < 0xa0)) {
          // other control characters are no text either
        } else if (this.chars.length < MAX_LINE) {
          this.chars.push(c);
          echo += c;
        }
      }
      return echo;
    }
  }
  LineEditor.MAX_LINE = MAX_LINE;

  return { vkForCode, KeyState, LineEditor, columnsOf };
});
