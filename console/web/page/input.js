// The page's key names, free of the page itself so node can test them: which
// of the game's keys a KeyboardEvent.code is. What a key's press and release
// mean (the hold rule) and how typed answers are edited is the game's own.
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

  return { vkForCode };
});
