// The style rules that keep the window's text readable: text in a console
// colour too faint on its background (dark red or blue on black) is drawn
// just lighter or darker, to a contrast of 4.5:1; text in its own background
// colour stays hidden. Made from the colours in the page's style sheet when
// the page is put together, so the page computes nothing for them.
'use strict';

const READABLE = 4.5;

const luminance = (rgb) => rgb.map((c) => {
  const v = c / 255;
  return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
}).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
const contrast = (x, y) => (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
const channels = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

// The 16 console colours of the rules `.fN { color: #rrggbb; }` (text) and
// `.bN { background: #rrggbb; }` (background) in `css`.
function palette(css, prefix, property) {
  const colours = [];
  const rule = new RegExp(`\\.${prefix}(\\d+) \\{ ${property}: (#[0-9a-f]{6}); \\}`, 'g');
  for (const [, n, hex] of css.matchAll(rule)) colours[Number(n)] = hex;
  if (colours.length !== 16 || colours.includes(undefined)) throw new Error(`style.css: not 16 .${prefix}N colours`);
  return colours;
}

function readableColourRules(css) {
  const texts = palette(css, 'f', 'color').map(channels);
  const grounds = palette(css, 'b', 'background').map((hex) => luminance(channels(hex)));
  const rules = [];
  texts.forEach((text, f) => grounds.forEach((ground, b) => {
    if (f === b || contrast(luminance(text), ground) >= READABLE) return;
    // Towards white or black, whichever stands out more on this background,
    // by the least share (in 64ths) that reads.
    const end = contrast(1, ground) > contrast(0, ground) ? 255 : 0;
    const mix = (share) => text.map((c) => Math.round(c + (end - c) * share / 64));
    let [low, high] = [0, 64];
    while (high - low > 1) {
      const mid = (low + high) >> 1;
      if (contrast(luminance(mix(mid)), ground) >= READABLE) high = mid;
      else low = mid;
    }
    const hex = '#' + mix(high).map((c) => c.toString(16).padStart(2, '0')).join('');
    rules.push(`#grid .f${f}.b${b}{color:${hex}}`);
  }));
  return rules.join('\n') + '\n';
}

module.exports = { readableColourRules };
