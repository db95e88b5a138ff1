// The page around the game: the terminal, the keyboard and the key pad, the
// typed answers, the message box's keys, the drawn pointer, the launches and
// the save; on a phone, the layout that fits it. The game calls into `page`
// (Module.page) from its backend; the page hands keys and typed text to the
// game through its exported functions.
(function () {
  'use strict';

  const { vkForCode } = window.GuluInput;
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

  // ---- the window's size ----
  // A phone (a finger is the main pointer) gets the smallest window the game
  // fits in, at the largest font its screen allows; elsewhere the console's
  // 120x30 where it fits, 80x25 on narrow screens.
  const touch = window.matchMedia('(pointer: coarse)').matches;
  const wide = window.innerWidth >= 720;
  const columns = touch ? 84 : wide ? 120 : 80;
  const rows = touch ? 24 : wide ? 30 : 25;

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
    fontSize: touch ? 10 : fontSizeFor(screenBox.clientWidth || window.innerWidth),
    cursorBlink: false, scrollback: 0, convertEol: false, allowProposedApi: false,
  });
  term.open(screenBox);
  // On a phone the terminal never takes the focus: its hidden text area would
  // open the phone keyboard over the game. Typed answers have their own field.
  const focusTerm = () => {
    if (!touch) term.focus();
  };
  focusTerm();
  screenBox.addEventListener('pointerdown', focusTerm);

  // ---- the phone layout ----
  const portrait = window.matchMedia('(orientation: portrait)');
  let playPortrait = false;

  // The window's size on the page, in CSS pixels.
  const windowBox = () => screenBox.querySelector('.xterm-screen').getBoundingClientRect();

  // The largest font at which the whole window fits the room it has.
  function fitFont() {
    const room = document.querySelector('main').getBoundingClientRect();
    let size = term.options.fontSize;
    for (let i = 0; i < 6; ++i) {
      const box = windowBox();
      const scale = Math.min(room.width / box.width, room.height / box.height);
      const next = Math.floor(size * scale * 4) / 4;
      if (next === size || next <= 0) break;
      size = next;
      term.options.fontSize = size;
    }
    while (size > 4) {
      const box = windowBox();
      if (box.width <= room.width + 0.5 && box.height <= room.height + 0.5) break;
      size -= 0.25;
      term.options.fontSize = size;
    }
  }

  function layout() {
    const lying = !portrait.matches;
    document.body.classList.toggle('landscape', lying);
    document.body.classList.toggle('portrait', !lying);
    $('turn').hidden = lying || playPortrait;
    // Key panels of 120 px (keys of a thumb's size) where the window still
    // gets cells 7 px wide; narrower on smaller screens, down to 104 px.
    const panel = Math.max(104, Math.min(120, (window.innerWidth - 84 * 7.1) / 2));
    document.body.style.setProperty('--panel', Math.round(panel) + 'px');
    fitFont();
    dockAnswer();
  }

  window.addEventListener('resize', () => {
    if (touch) {
      layout();
      return;
    }
    const size = fontSizeFor(screenBox.clientWidth || window.innerWidth);
    if (size !== term.options.fontSize) term.options.fontSize = size;
  });

  // Fullscreen, and the phone held on its side while it lasts, where the
  // browser allows either.
  const canFullscreen = !!document.documentElement.requestFullscreen;
  function fullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    document.documentElement.requestFullscreen({ navigationUI: 'hide' }).then(() => {
      if (screen.orientation && screen.orientation.lock) return screen.orientation.lock('landscape');
      return undefined;
    }).catch(() => {});
  }
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && screen.orientation && screen.orientation.unlock) {
      try {
        screen.orientation.unlock();
      } catch (e) {
        // nothing was locked
      }
    }
  });

  // ---- keys ----
  // Every press and release goes to the game's own key rule.
  let game = null;  // the running module
  let keyWaiters = [];  // called with the code of every fresh keydown

  function press(code, repeat) {
    const vk = vkForCode(code);
    if (vk !== null && game) game._gulu_key(vk, 1, repeat ? 1 : 0);
    if (repeat) return;
    const waiters = keyWaiters;
    keyWaiters = [];
    for (const w of waiters) if (!w(code)) keyWaiters.push(w);
  }
  function release(code) {
    const vk = vkForCode(code);
    if (vk !== null && game) game._gulu_key(vk, 0, 0);
  }
  function releaseAll() {
    if (game) game._gulu_release_keys();
  }
  const MODIFIERS = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight',
    'MetaLeft', 'MetaRight', 'CapsLock', 'NumLock']);

  // Auto-repeat: a key held across a focus change is held again.
  window.addEventListener('keydown', (e) => press(e.code, e.repeat), true);
  window.addEventListener('keyup', (e) => release(e.code), true);
  // Away from the page its keys' releases go elsewhere: whatever was held
  // counts as released, on leaving and again on coming back.
  window.addEventListener('blur', releaseAll);
  window.addEventListener('focus', releaseAll);
  document.addEventListener('visibilitychange', releaseAll);

  // A wait starts after the event that ended the previous one has been handled
  // everywhere, so one key press never answers two waits.
  const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

  function waitFor(accept) {
    return nextTurn().then(() => new Promise((resolve) => {
      keyWaiters.push((code) => {
        if (!accept(code)) return false;
        resolve();
        return true;
      });
    }));
  }

  // ---- typed answers ----
  // The game edits the line and echoes it; the page hands it what is typed:
  // into the terminal on a desktop, into the answer field on a phone.
  let lineDone = null;

  function typed(data) {
    if (!lineDone || !data) return;
    page.typedText = data;
    const done = game._gulu_type();
    page.typedText = '';
    if (!done) return;
    const resolve = lineDone;
    lineDone = null;
    closeAnswer();
    resolve();
  }
  term.onData(typed);

  const answer = $('answer');
  const field = $('answer-field');
  function openAnswer(number) {
    field.value = '';
    field.inputMode = number ? 'numeric' : 'text';
    answer.hidden = false;
    field.focus();
    // Docked once the terminal has drawn what came before the prompt.
    term.write('', dockAnswer);
  }
  function closeAnswer() {
    if (answer.hidden) return;
    answer.hidden = true;
    field.blur();
    screenBox.style.transform = '';
  }
  // The field sits at the bottom of what the phone keyboard leaves of the
  // screen; the window moves up just enough that the prompt line (the
  // cursor's row) stays in sight above the field.
  function dockAnswer() {
    if (answer.hidden) return;
    const view = window.visualViewport;
    const bottom = view ? view.offsetTop + view.height : window.innerHeight;
    const height = answer.getBoundingClientRect().height;
    screenBox.style.transform = '';
    const box = windowBox();
    // Right under the window where the screen has room for it there.
    const top = Math.max(0, Math.min(bottom, box.bottom + height) - height);
    answer.style.top = top + 'px';
    const promptBottom = box.top + (term.buffer.active.cursorY + 1) * (box.height / rows);
    const over = promptBottom - top;
    if (over > 0) screenBox.style.transform = 'translateY(' + (-Math.ceil(over)) + 'px)';
  }
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', dockAnswer);
    window.visualViewport.addEventListener('scroll', dockAnswer);
  }
  answer.addEventListener('submit', (e) => {
    e.preventDefault();
    typed(field.value.replace(/[\r\n]/g, ' ') + '\r');
  });

  function readLine(number) {
    return nextTurn().then(() => new Promise((resolve) => {
      lineDone = resolve;
      if (touch) openAnswer(number);
      else term.focus();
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
      if (tab) {
        tab.opener = null;
        // The new tab has the keyboard now: the releases of keys held here go there.
        releaseAll();
      } else {
        notify('咕噜闯关记官网', '浏览器拦截了新标签页,点这里打开官网', 'https.html');
      }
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
    focusTerm();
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
      focusTerm();
    });
  });
  showSave();

  // ---- the on-screen key pad ----
  // Shown by itself on a phone; the toggle shows or hides it anywhere.
  const pad = $('pad');
  function showPad(show) {
    pad.hidden = !show;
    $('pad-toggle').setAttribute('aria-pressed', String(show));
    if (touch) layout();
  }
  $('pad-toggle').addEventListener('click', () => {
    showPad(pad.hidden);
    focusTerm();
  });

  // While a typed answer is read, a pad key types its character: into the
  // answer field where there is one, else into the terminal. The minus key is
  // only for typing (-1 leaves a chapter's list; some numeric keyboards have
  // no minus sign).
  const PAD_TEXT = { Enter: '\r', Space: ' ', Backspace: '\x7f', Minus: '-' };
  function padText(code) {
    if (PAD_TEXT[code]) return PAD_TEXT[code];
    const m = /^(?:Key|Digit|Numpad)(.)$/.exec(code);
    return m ? m[1].toLowerCase() : '';
  }
  function padType(code) {
    if (!lineDone) return;
    if (answer.hidden) {
      typed(padText(code));
    } else if (code === 'Enter') {
      answer.requestSubmit();
    } else if (code === 'Backspace') {
      field.value = Array.from(field.value).slice(0, -1).join('');
    } else {
      field.value += padText(code);
    }
  }

  // A pad key is down while a finger or the mouse is on it: from landing to
  // lifting, several at once; a finger sliding off a key releases it, and one
  // sliding onto a key presses that. Touches are taken as touch events with
  // their default prevented: left to the browser, every touch first stalls
  // the page's timers (and so the game's frames) for about 100 ms while the
  // browser decides whether it is a scroll.
  const held = new Map();  // key button -> how many fingers or mice hold it
  function keyDown(button) {
    const n = held.get(button) || 0;
    held.set(button, n + 1);
    if (n > 0) return;
    button.classList.add('down');
    press(button.dataset.code, false);
    padType(button.dataset.code);
  }
  function keyUp(button) {
    const n = held.get(button) || 0;
    if (n === 0) return;
    if (n > 1) {
      held.set(button, n - 1);
      return;
    }
    held.delete(button);
    button.classList.remove('down');
    release(button.dataset.code);
  }
  const fingers = new Map();  // touch identifier -> the key under it
  function keyAt(x, y) {
    const hit = document.elementFromPoint(x, y);
    const button = hit && hit.closest('button[data-code]');
    return button && pad.contains(button) ? button : null;
  }
  function moveFinger(id, button) {
    const was = fingers.get(id) || null;
    if (was === button) return;
    if (button) fingers.set(id, button);
    else fingers.delete(id);
    if (was) keyUp(was);
    if (button) keyDown(button);
  }
  const onTouch = (lift) => (e) => {
    e.preventDefault();
    for (const t of e.changedTouches) moveFinger(t.identifier, lift ? null : keyAt(t.clientX, t.clientY));
  };
  pad.addEventListener('touchstart', onTouch(false), { passive: false });
  pad.addEventListener('touchmove', onTouch(false), { passive: false });
  pad.addEventListener('touchend', onTouch(true), { passive: false });
  pad.addEventListener('touchcancel', onTouch(true), { passive: false });

  for (const button of pad.querySelectorAll('button[data-code]')) {
    let mouseDown = false;
    const up = () => {
      if (!mouseDown) return;
      mouseDown = false;
      keyUp(button);
    };
    button.addEventListener('pointerdown', (e) => {
      if (e.pointerType === 'touch') return;
      e.preventDefault();
      button.setPointerCapture(e.pointerId);
      mouseDown = true;
      keyDown(button);
    });
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('lostpointercapture', up);
    button.addEventListener('contextmenu', (e) => e.preventDefault());
  }

  // ---- the phone's own controls ----
  if (touch) {
    document.body.classList.add('touch');
    // Touches on the window do nothing, and must not stall it either.
    screenBox.addEventListener('touchstart', (e) => e.preventDefault(), { passive: false });
    $('corner').hidden = false;
    $('fullscreen').hidden = !canFullscreen;
    $('corner-fullscreen').hidden = !canFullscreen;
    $('turn-fullscreen').hidden = !canFullscreen;
    $('bar-close').hidden = false;
    $('menu').addEventListener('click', () => $('bar').classList.add('open'));
    $('bar-close').addEventListener('click', () => $('bar').classList.remove('open'));
    $('corner-fullscreen').addEventListener('click', fullscreen);
    $('turn-fullscreen').addEventListener('click', fullscreen);
    $('turn-anyway').addEventListener('click', () => {
      playPortrait = true;
      layout();
    });
    portrait.addEventListener('change', layout);
    $('fullscreen').addEventListener('click', fullscreen);
  }
  showPad(touch);
  if (touch) layout();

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
    write: (bytes) => term.write(bytes),
    readLine: readLine,
    waitKey: () => waitFor((code) => !MODIFIERS.has(code)),
    waitClose: () => waitFor((code) => MESSAGE_BOX_KEYS.has(code)),
    pointer: pointer,
    launch: launch,
    save: save,
    typedText: '',  // what gulu_type takes
    backdrop: backdrop,
    ended: () => {
      closeAnswer();
      $('ended').hidden = false;
    },
  };
  // For the page's own tests: whether the game is reading an answer now (keys
  // typed before that are no answer), and what the terminal shows, row by row.
  window.guluAnswering = () => lineDone !== null;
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
  window.createGulu({ page: page }).then((module) => {
    game = module;
    module.callMain([]);
  });
})();
