// The page around the game: the window's cells, the keyboard and the key pad,
// the typed answers, the message box's keys, the drawn pointer, the launches
// and the save; on a phone, the layout that fits it (set up by layout.js). The
// game calls into `page` (Module.page) from its backend; the page hands keys
// and typed text to the game through its exported functions.
(function () {
  'use strict';

  const { vkForCode } = window.GuluInput;
  const SAVE_NAME = 'userdata.tmp';
  const DESKTOP = { width: 1920, height: 1080 };  // the desktop the game thinks it has

  const $ = (id) => document.getElementById(id);
  const LAYOUT = window.GuluLayout;
  const { touch, columns, rows, rowElements, cell } = LAYOUT;

  // The console's colours by console colour number, for the page around the window.
  const COLOURS = ['#0c0c0c', '#0037da', '#13a10e', '#3a96dd', '#c50f1f', '#881798', '#c19c00', '#cccccc',
    '#767676', '#3b78ff', '#16c60c', '#61d6d6', '#e74856', '#b4009e', '#f9f1a5', '#f2f2f2'];

  const screenBox = $('screen');
  const grid = $('grid');
  const caretMark = $('caret');

  // ---- the window's cells ----
  let backdropColour = 0;  // the console colour behind the window (see backdrop)
  // Row y as the game's runs (attribute, wide, length): each wide character in
  // a box of exactly two cells, whatever width the font gives it; a colour
  // fills the whole height of its cells.
  function showRow(y, text, runs) {
    const parts = [];
    for (let i = 0, at = 0; i < runs.length; i += 3) {
      const attribute = runs[i];
      const piece = text.slice(at, at + runs[i + 2]);
      at += runs[i + 2];
      // The default colours are the grid's own, unless a backdrop colour is in force.
      const colour = attribute === 7 && backdropColour === 0 ? '' : 'f' + (attribute & 15) + ' b' + ((attribute >> 4) & 15);
      if (!runs[i + 1] && !colour) {
        parts.push(piece);
        continue;
      }
      const span = document.createElement('span');
      span.className = colour;
      if (runs[i + 1]) {
        for (const c of piece) {
          const box = document.createElement('span');
          box.className = 'w';
          box.textContent = c;
          span.append(box);
        }
      } else {
        span.textContent = piece;
      }
      parts.push(span);
    }
    rowElements[y].replaceChildren(...parts);
  }
  // What the game hands over is shown at the next frame, as a screen does: a
  // frame's rows go together, and a prompt shows once the game is waiting
  // for its answer.
  const pendingRows = new Map();
  let caretAt = { x: 0, y: 0, shown: false };
  let frameAsked = false;
  function showFrame() {
    frameAsked = false;
    for (const [y, [text, runs]] of pendingRows) showRow(y, text, runs);
    pendingRows.clear();
    caretMark.hidden = !caretAt.shown;
    caretMark.style.transform = 'translate(' + caretAt.x * cell.width + 'px,' + caretAt.y * cell.height + 'px)';
    $('typing').style.transform = caretMark.style.transform;
  }
  function askFrame() {
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(showFrame);
  }
  function drawRow(y, text, runs) {
    pendingRows.set(y, [text, runs.slice()]);
    askFrame();
  }
  function caret(x, y, shown) {
    caretAt = { x, y, shown };
    askFrame();
  }

  // The window's size on the page, in CSS pixels.
  const windowBox = () => grid.getBoundingClientRect();

  window.addEventListener('resize', () => {
    LAYOUT.layout();
    dockAnswer();
    smallScreen();
  });

  // Fullscreen, and the phone held on its side while it lasts, where the
  // browser allows either.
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
  // on a desktop from the typing area under the caret (which takes input
  // methods and pastes too), on a phone from the answer field.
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

  const typing = $('typing');
  let composing = false;
  function takeTyped() {
    const text = typing.value;
    typing.value = '';
    typed(text);
  }
  typing.addEventListener('compositionstart', () => { composing = true; });
  typing.addEventListener('compositionend', () => {
    composing = false;
    takeTyped();
  });
  typing.addEventListener('input', () => {
    if (!composing) takeTyped();
  });
  const TYPED_KEYS = { Enter: '\r', Backspace: '\x7f' };
  typing.addEventListener('keydown', (e) => {
    if (composing || e.isComposing || !TYPED_KEYS[e.key]) return;
    e.preventDefault();
    typed(TYPED_KEYS[e.key]);
  });
  // On a phone the typing area never takes the focus: it would open the
  // phone keyboard over the game. Typed answers have their own field there.
  const focusTyping = () => {
    if (!touch) typing.focus({ preventScroll: true });
  };
  focusTyping();
  screenBox.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    focusTyping();
  });

  const answer = $('answer');
  const field = $('answer-field');
  function openAnswer(number) {
    field.value = '';
    field.inputMode = number ? 'numeric' : 'text';
    if (frameAsked) showFrame();  // the prompt shows with its field
    answer.hidden = false;
    LAYOUT.keepHeight(true);
    field.focus();
    dockAnswer();
  }
  function closeAnswer() {
    if (answer.hidden) return;
    answer.hidden = true;
    field.blur();
    screenBox.style.transform = '';
    LAYOUT.keepHeight(false);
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
    const promptBottom = box.top + (caretAt.y + 1) * (box.height / rows);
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
      else focusTyping();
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

  // A notification in the page's corner; `link` (a page of this folder) makes
  // it open that page; one that `stays` goes only when clicked.
  function notify(caption, text, link, stays) {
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
    if (!stays) setTimeout(() => box.remove(), link ? 3 * NOTICE_MS : NOTICE_MS);
    return box;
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

  // Calls `use` with `text` in the game's memory (the game's own calls run at
  // once, even while the game waits).
  function withText(module, text, use) {
    const bytes = module.allocateUTF8(text);
    try {
      return use(bytes);
    } finally {
      module._free(bytes);
    }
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
    focusTyping();
  });
  $('load').addEventListener('click', () => $('load-file').click());
  // A save file as text: UTF-8 with or without its byte-order mark, or
  // UTF-16 as Notepad saves it; the line end an editor adds does not count.
  function saveFileText(bytes) {
    const b = new Uint8Array(bytes);
    const encoding = b[0] === 0xFF && b[1] === 0xFE ? 'utf-16le' : b[0] === 0xFE && b[1] === 0xFF ? 'utf-16be' : 'utf-8';
    return new TextDecoder(encoding).decode(b).trim();
  }
  $('load-file').addEventListener('change', (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (!file) return;
    const notSave = () => notify('读档', '这不是咕噜闯关记的存档文件');
    // A load code is a few characters; anything large is no save of ours.
    if (file.size > 4096) {
      notSave();
      return;
    }
    // Only what the game's own save writes: the game itself says so.
    Promise.all([file.arrayBuffer(), gameReady]).then(([bytes, module]) => {
      const code = saveFileText(bytes);
      if (!withText(module, code, (text) => module._gulu_is_saved_code(text))) {
        notSave();
        return;
      }
      save(SAVE_NAME, code);
      notify('读档', '已载入存档,读档码:' + code);
      focusTyping();
    });
  });
  showSave();

  // ---- the on-screen key pad ----
  // Shown by itself on a phone; the toggle shows or hides it anywhere.
  const pad = $('pad');
  function showPad(show) {
    pad.hidden = !show;
    $('pad-toggle').setAttribute('aria-pressed', String(show));
    if (touch) LAYOUT.layout();
  }
  $('pad-toggle').addEventListener('click', () => {
    showPad(pad.hidden);
    focusTyping();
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
    $('menu').addEventListener('click', () => $('bar').classList.add('open'));
    $('bar-close').addEventListener('click', () => $('bar').classList.remove('open'));
    $('corner-fullscreen').addEventListener('click', fullscreen);
    $('turn-fullscreen').addEventListener('click', fullscreen);
    $('turn-anyway').addEventListener('click', LAYOUT.playPortrait);
    LAYOUT.portrait.addEventListener('change', LAYOUT.layout);
    $('fullscreen').addEventListener('click', fullscreen);
  }
  showPad(touch);

  // ---- a screen too small ----
  // Below the smallest playable screen the player is told, in the words of the
  // game's own window-size notice; the game goes on at the small size.
  let smallNotice = null;
  function smallScreen() {
    if (smallNotice) smallNotice.remove();
    smallNotice = null;
    if (!game || !LAYOUT.tooSmall()) return;
    const now = Math.round(Math.max(window.innerWidth, window.innerHeight)) + 'x' +
      Math.round(Math.min(window.innerWidth, window.innerHeight));
    const needed = LAYOUT.SMALLEST.width + 'x' + LAYOUT.SMALLEST.height;
    const words = withText(game, now, (a) => withText(game, needed, (b) => game.UTF8ToString(game._gulu_window_notice(a, b))));
    smallNotice = notify('屏幕太小', words + '\n字会很小,也照样能玩。点这里关掉。', null, true);
  }

  // ---- the backdrop ----
  // The page behind the window in the colour of the window's blanks (a
  // console colour 0-15), so a flash of the window fills the whole screen;
  // black is the page's own look.
  function backdrop(colour) {
    backdropColour = colour;
    const css = colour === 0 ? '' : COLOURS[colour & 15];
    const around = [document.documentElement, document.body, screenBox, grid];
    for (const box of around) box.style.background = css;
  }

  // ---- the game ----
  const MESSAGE_BOX_KEYS = new Set(['Enter', 'NumpadEnter', 'Space', 'Escape']);
  const page = {
    columns: columns,
    rows: rows,
    drawRow: drawRow,
    caret: caret,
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
  window.guluScreen = () => rowElements.map((row) => row.textContent.trimEnd()).join('\n');

  $('again').addEventListener('click', () => window.location.reload());
  const gameReady = window.createGulu({ page: page });
  gameReady.then((module) => {
    game = module;
    smallScreen();
    module.callMain([]);
  });
})();
