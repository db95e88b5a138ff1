// The page around the game: the terminal, the keyboard and the key pad, the
// typed answers, the message box's keys, the drawn pointer, the launches and
// the save. The game calls into `page` (Module.page) from its backend.
(function () {
  'use strict';

  const { vkForCode, KeyState, LineEditor } = window.GuluInput;
  const SAVE_NAME = 'userdata.tmp';
  const DESKTOP = { width: 1920, height: 1080 };  // the desktop the game thinks it has

  // The console's colours (console order mapped to ANSI order).
  const theme = {
    background: '#0c0c0c', foreground: '#cccccc', cursor: '#cccccc', cursorAccent: '#0c0c0c',
    black: '#0c0c0c', red: '#c50f1f', green: '#13a10e', yellow: '#c19c00',
    blue: '#0037da', magenta: '#881798', cyan: '#3a96dd', white: '#cccccc',
    brightBlack: '#767676', brightRed: '#e74856', brightGreen: '#16c60c', brightYellow: '#f9f1a5',
    brightBlue: '#3b78ff', brightMagenta: '#b4009e', brightCyan: '#61d6d6', brightWhite: '#f2f2f2',
  };
  const FONT = '"DejaVu Sans Mono", "Noto Sans Mono CJK SC", "WenQuanYi Zen Hei Mono", ' +
    '"WenQuanYi Micro Hei Mono", "Sarasa Mono SC", Consolas, "Microsoft YaHei", "PingFang SC", ' +
    '"Noto Sans CJK SC", monospace';

  const $ = (id) => document.getElementById(id);

  // ---- the window's size: the console's 120x30 where it fits, 80x25 on narrow screens ----
  const wide = window.innerWidth >= 720;
  const columns = wide ? 120 : 80;
  const rows = wide ? 30 : 25;

  function cellRatio() {
    const probe = document.createElement('span');
    probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;font-size:100px;font-family:' + FONT;
    probe.textContent = 'M'.repeat(20);
    document.body.appendChild(probe);
    const ratio = probe.getBoundingClientRect().width / 20 / 100;
    probe.remove();
    return ratio || 0.6;
  }

  function fontSizeFor(width) {
    const size = Math.floor(width / (columns * cellRatio()));
    return Math.max(9, Math.min(size, 20));
  }

  const screenBox = $('screen');
  const term = new window.Terminal({
    cols: columns, rows: rows, theme: theme, fontFamily: FONT,
    fontSize: fontSizeFor(screenBox.clientWidth || window.innerWidth),
    cursorBlink: false, scrollback: 0, convertEol: false, allowProposedApi: false,
  });
  term.open(screenBox);
  term.focus();
  screenBox.addEventListener('pointerdown', () => term.focus());
  window.addEventListener('resize', () => {
    const size = fontSizeFor(screenBox.clientWidth || window.innerWidth);
    if (size !== term.options.fontSize) term.options.fontSize = size;
  });

  // ---- keys ----
  const keys = new KeyState();
  let keyWaiters = [];  // called with the code of every fresh keydown

  function press(code) {
    const vk = vkForCode(code);
    if (vk !== null) keys.press(vk, performance.now());
    const waiters = keyWaiters;
    keyWaiters = [];
    for (const w of waiters) if (!w(code)) keyWaiters.push(w);
  }
  function release(code) {
    const vk = vkForCode(code);
    if (vk !== null) keys.release(vk);
  }
  const MODIFIERS = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight',
    'MetaLeft', 'MetaRight', 'CapsLock', 'NumLock']);

  window.addEventListener('keydown', (e) => {
    if (!e.repeat) {
      press(e.code);
      return;
    }
    // Auto-repeat: a key held across a focus change is held again.
    const vk = vkForCode(e.code);
    if (vk !== null) keys.press(vk, performance.now());
  }, true);
  window.addEventListener('keyup', (e) => release(e.code), true);
  // Away from the page its keys' releases go elsewhere: whatever was held
  // counts as released, on leaving and again on coming back.
  window.addEventListener('blur', () => keys.releaseAll());
  window.addEventListener('focus', () => keys.releaseAll());
  document.addEventListener('visibilitychange', () => keys.releaseAll());

  // A wait starts after the event that ended the previous one has been handled
  // everywhere, so one key press never answers two waits.
  const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

  function waitFor(accept) {
    return nextTurn().then(() => new Promise((resolve) => {
      keys.dropUnseen();
      keyWaiters.push((code) => {
        if (!accept(code)) return false;
        resolve();
        return true;
      });
    }));
  }

  // ---- typed answers ----
  let editor = null;
  let lineDone = null;

  function typed(data) {
    if (!editor) return;
    const echo = editor.feed(data);
    if (echo) term.write(echo);
    if (editor.done) {
      const line = editor.line;
      editor = null;
      keys.dropUnseen();
      lineDone(line);
    }
  }
  term.onData(typed);

  function readLine() {
    return nextTurn().then(() => new Promise((resolve) => {
      editor = new LineEditor();
      lineDone = resolve;
      term.focus();
    }));
  }

  // ---- the pointer, launches, notifications ----
  const pointerMark = $('pointer');
  function pointer(x, y) {
    const px = Math.max(0, Math.min(x, DESKTOP.width - 1)) / DESKTOP.width * window.innerWidth;
    const py = Math.max(0, Math.min(y, DESKTOP.height - 1)) / DESKTOP.height * window.innerHeight;
    pointerMark.style.transform = 'translate(' + px + 'px,' + py + 'px)';
    pointerMark.hidden = false;
    clearTimeout(pointer.timer);
    pointer.timer = setTimeout(() => { pointerMark.hidden = true; }, 3000);
  }

  // What each of the game's desktop pranks shows here, in place of running it.
  const PRANKS = {
    'remain.vbs': [
      ['电脑煞手', '检测到病毒:咕噜.exe 正在修复您的电脑……'],
      ['电脑煞手', '修复失败!病毒已感染 37% 的表情包'],
      ['电脑煞手', '警告:病毒正在学习你的按键习惯,千万别关闭窗口!'],
      ['电脑煞手', '病毒正在给作者点赞……点赞成功 ×3'],
      ['电脑煞手', '病毒已清除。其实根本没有病毒,这是咕噜闯关记的恶作剧~'],
    ],
    'boss1.bat': [
      ['咕噜修复程序', '系统出现严重错误!\n按下数字1即可修复成功!\n快按呀,我保证这次不坑你~(真的)'],
      ['咕噜修复程序', '按没按1,你自己心里清楚~'],
    ],
    'boss2.bat': [
      ['终极PK战', '⚠ BOSS 来袭 ⚠\n怪兽已进入竞技场!  怪兽血量:10\nA:向左  D:向右  W:发射  S:别按,有坑\n祝你好运,勇士!'],
    ],
  };
  const NOTICE_MS = 4000;

  // A notification in the page's corner; `link` (a page of this folder) makes it open that page.
  function notify(caption, text, link) {
    const box = document.createElement(link ? 'a' : 'div');
    box.className = 'notice';
    if (link) {
      box.href = link;
      box.target = '_blank';
      box.rel = 'noopener';
    }
    const title = document.createElement('strong');
    title.textContent = caption;
    const body = document.createElement('div');
    body.textContent = text;
    box.append(title, body);
    box.addEventListener('click', () => setTimeout(() => box.remove(), 0));
    $('notices').append(box);
    setTimeout(() => box.remove(), link ? 3 * NOTICE_MS : NOTICE_MS);
  }

  function launch(path) {
    const name = path.slice(path.lastIndexOf('/') + 1);
    if (name === 'https.html') {
      // The page shipped beside this one; nothing else is ever opened. A
      // browser that blocks the new tab gets a link to click instead.
      const tab = window.open('https.html', '_blank');
      if (tab) tab.opener = null;
      else notify('咕噜闯关记官网', '浏览器拦截了新标签页,点这里打开官网', 'https.html');
      return;
    }
    const steps = PRANKS[name];
    if (!steps) return;
    steps.forEach(([caption, text], i) => setTimeout(() => notify(caption, text), i * NOTICE_MS));
  }

  // ---- the save ----
  function storage() {
    try {
      return window.localStorage;
    } catch (e) {
      return null;
    }
  }
  function savedCode() {
    const s = storage();
    return s ? s.getItem(SAVE_NAME) : null;
  }
  function showSave() {
    const code = savedCode();
    $('save-code').textContent = code === null ? '(还没有存档)' : code;
    $('download').disabled = code === null;
  }
  function save(name, text) {
    const s = storage();
    if (!s) return false;
    try {
      s.setItem(name, text);
    } catch (e) {
      return false;
    }
    showSave();
    return true;
  }

  $('download').addEventListener('click', () => {
    const code = savedCode();
    if (code === null) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([code], { type: 'application/octet-stream' }));
    link.download = SAVE_NAME;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
    term.focus();
  });
  $('load').addEventListener('click', () => $('load-file').click());
  $('load-file').addEventListener('change', (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (!file) return;
    // A load code is a few characters; anything large is no save of ours.
    if (file.size > 4096) {
      notify('读档', '这不是咕噜闯关记的存档文件');
      return;
    }
    file.text().then((text) => {
      const code = text.trim();
      if (!/^[\x21-\x7e]{1,64}$/.test(code)) {
        notify('读档', '这不是咕噜闯关记的存档文件');
        return;
      }
      save(SAVE_NAME, code);
      notify('读档', '已载入存档,读档码:' + code);
      term.focus();
    });
  });
  showSave();

  // ---- the on-screen key pad ----
  // Shown by itself where the main pointer is a finger (no physical keyboard
  // is likely); the toggle shows or hides it anywhere.
  const pad = $('pad');
  function showPad(show) {
    pad.hidden = !show;
    $('pad-toggle').setAttribute('aria-pressed', String(show));
  }
  showPad(window.matchMedia('(pointer: coarse)').matches);
  $('pad-toggle').addEventListener('click', () => {
    showPad(pad.hidden);
    term.focus();
  });

  // While a typed answer is read, a pad key types its character.
  const PAD_TEXT = { Enter: '\r', Space: ' ', Backspace: '\x7f' };
  function padText(code) {
    if (PAD_TEXT[code]) return PAD_TEXT[code];
    const m = /^(?:Key|Digit|Numpad)(.)$/.exec(code);
    return m ? m[1].toLowerCase() : '';
  }
  for (const button of pad.querySelectorAll('button[data-code]')) {
    const code = button.dataset.code;
    let down = false;
    const up = () => {
      if (!down) return;
      down = false;
      button.classList.remove('down');
      release(code);
    };
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      button.setPointerCapture(e.pointerId);
      down = true;
      button.classList.add('down');
      press(code);
      if (editor) typed(padText(code));
    });
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('lostpointercapture', up);
    button.addEventListener('contextmenu', (e) => e.preventDefault());
  }

  // ---- the backdrop ----
  // The page behind the window in the colour of the window's blanks (a
  // console colour 0-15), so a flash of the window fills the whole screen;
  // black is the page's own look.
  const CONSOLE_COLOURS = ['black', 'blue', 'green', 'cyan', 'red', 'magenta', 'yellow', 'white'];
  function backdrop(colour) {
    const name = CONSOLE_COLOURS[colour & 7];
    const css = colour === 0 ? '' : theme[colour & 8 ? 'bright' + name[0].toUpperCase() + name.slice(1) : name];
    const around = [document.documentElement, document.body, term.element, term.element.querySelector('.xterm-viewport')];
    for (const box of around) box.style.background = css;
  }

  // ---- the game ----
  const MESSAGE_BOX_KEYS = new Set(['Enter', 'NumpadEnter', 'Space', 'Escape']);
  const page = {
    columns: columns,
    rows: rows,
    keys: keys,
    write: (bytes) => term.write(bytes),
    readLine: readLine,
    waitKey: () => waitFor((code) => !MODIFIERS.has(code)),
    waitClose: () => waitFor((code) => MESSAGE_BOX_KEYS.has(code)),
    pointer: pointer,
    launch: launch,
    save: save,
    backdrop: backdrop,
    ended: () => {
      $('ended').hidden = false;
    },
  };
  // For the page's own test: what the terminal shows, row by row.
  window.guluScreen = () => {
    const buffer = term.buffer.active;
    const lines = [];
    for (let y = 0; y < term.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      lines.push(line ? line.translateToString(true).trimEnd() : '');
    }
    return lines.join('\n');
  };

  $('again').addEventListener('click', () => window.location.reload());
  window.createGulu({ page: page }).then((module) => module.callMain([]));
})();
