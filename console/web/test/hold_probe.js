// Builds the browser hold probe (hold_probe.cpp) beside the game's build: the
// game's console layer, the page's backend and the track loop, linked as the
// game is, so the page can load it in place of the game.
// Returns the folder holding its gulu.js; an up-to-date build is kept.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '..', '..', '..');

// Newest change among the files the probe is built from.
function newestSource() {
  let newest = 0;
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const name = path.join(dir, entry.name);
      if (entry.isDirectory() && entry.name !== 'node_modules') walk(name);
      else if (/\.(cpp|h)$/.test(entry.name)) newest = Math.max(newest, fs.statSync(name).mtimeMs);
    }
  };
  walk(path.join(root, 'console'));
  walk(path.join(root, 'levels', 'common'));
  return newest;
}

function buildHoldProbe(outDir) {
  fs.mkdirSync(outDir, { recursive: true });
  const built = path.join(outDir, 'gulu.js');
  if (fs.existsSync(built) && fs.statSync(built).mtimeMs > newestSource()) return outDir;
  const sources = [
    ...fs.readdirSync(path.join(root, 'console')).filter((f) => f.endsWith('.cpp')).map((f) => path.join(root, 'console', f)),
    ...['console/web/web_backend.cpp', 'levels/common/track.cpp', 'console/web/test/hold_probe.cpp'].map((n) => path.join(root, n)),
  ];
  execFileSync('em++', ['-std=c++20', '-O2', '-I' + root, '-DGULU_GAME_DIR="."', ...sources, '-o', built,
    '-sASYNCIFY', '-sASYNCIFY_STACK_SIZE=65536', '-sMODULARIZE', '-sEXPORT_NAME=createGulu', '-sENVIRONMENT=web',
    '-sINVOKE_RUN=0', '-sALLOW_MEMORY_GROWTH', '-sSINGLE_FILE', '-sEXPORTED_FUNCTIONS=_main,_malloc,_free',
    '-sEXPORTED_RUNTIME_METHODS=callMain'], { stdio: 'inherit', env: { ...process.env, NODE_PATH: '/usr/share/nodejs' } });
  return outDir;
}

module.exports = { buildHoldProbe };

if (require.main === module) console.log(buildHoldProbe(path.resolve(process.argv[2] || 'build-web/hold-probe')));
