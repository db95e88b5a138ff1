// The game's window on the page and the layout around it, set before the
// first paint (assemble.js puts this script inline in index.html): the grid's
// rows, its cell size, and on a phone the key panels, so nothing moves once
// the page shows. The grid is laid out once at its own font size and scaled
// to the room it has; page.js draws into its rows and asks for the layout
// again when the room changes.
(function () {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const body = document.body;
  const screenBox = $('screen');
  const grid = $('grid');

  // A phone (a finger is the main pointer) gets the smallest window the game
  // fits in; elsewhere the console's 120x30 where it fits, 80x25 on narrow screens.
  const touch = window.matchMedia('(pointer: coarse)').matches;
  const wide = !touch && window.innerWidth >= 720;
  const columns = touch ? 84 : wide ? 120 : 80;
  const rows = touch ? 24 : wide ? 30 : 25;
  // The smallest screen on which the cells stay readable (a phone on its side).
  const SMALLEST = { width: 640, height: 360 };
  const FONT_PX = 16;  // the grid's own font size; what the player sees is scaled
  const LINE_PX = 19;

  const portrait = window.matchMedia('(orientation: portrait)');
  const state = { playPortrait: false, keepHeight: null, scale: 1 };

  // Which way up the phone is, from a media query (which lays nothing out).
  function orient() {
    const lying = !portrait.matches;
    body.classList.toggle('landscape', lying);
    body.classList.toggle('portrait', !lying);
    $('turn').hidden = lying || state.playPortrait;
  }

  // A phone's controls are set before anything is measured: the page is laid
  // out (and its fonts looked up) once, as it shows, not once more before.
  if (touch) {
    body.classList.add('touch');
    document.documentElement.classList.add('touch');
    $('pad').hidden = false;
    $('pad-toggle').setAttribute('aria-pressed', 'true');
    $('corner').hidden = false;
    $('bar-close').hidden = false;
    // Fullscreen (and the phone held on its side while it lasts) where the browser allows it.
    for (const id of ['fullscreen', 'corner-fullscreen', 'turn-fullscreen'])
      $(id).hidden = !document.documentElement.requestFullscreen;
    orient();
  }

  const rowElements = [];
  for (let y = 0; y < rows; ++y) {
    const row = document.createElement('div');
    row.className = 'row';
    grid.append(row);
    rowElements.push(row);
  }
  // The font's own advance is one cell.
  const probe = document.createElement('span');
  probe.textContent = 'M'.repeat(20);
  rowElements[0].append(probe);
  const cell = { width: probe.getBoundingClientRect().width / 20 || FONT_PX * 0.6, height: LINE_PX };
  probe.remove();
  grid.style.setProperty('--cell', cell.width + 'px');
  grid.style.width = columns * cell.width + 'px';
  grid.style.height = rows * cell.height + 'px';

  function scaleTo(scale) {
    state.scale = scale;
    grid.style.transform = 'scale(' + scale + ')';
    screenBox.style.width = columns * cell.width * scale + 'px';
    screenBox.style.height = rows * cell.height * scale + 'px';
  }

  function layoutDesktop() {
    // As large as the page's width allows, from 9 to 20 px.
    const room = document.documentElement.clientWidth - 20;
    const size = Math.max(9, Math.min(Math.floor(room / (columns * cell.width / FONT_PX)), 20));
    scaleTo(size / FONT_PX);
  }

  function layoutPhone() {
    orient();
    const lying = !portrait.matches;
    // While an answer is typed the phone keyboard may take the lower part of
    // the page: everything keeps the size it had, and the field docks above
    // the keyboard (page.js).
    const height = state.keepHeight !== null && state.keepHeight.width === window.innerWidth
      ? Math.max(state.keepHeight.height, window.innerHeight) : window.innerHeight;
    body.style.setProperty('--room-height', height + 'px');
    if (lying) {
      // Key panels of 120 px (keys of a thumb's size) where the window still
      // gets cells 7 px wide; narrower on smaller screens, down to 104 px.
      const panel = Math.round(Math.max(104, Math.min(120, (window.innerWidth - columns * 7.1) / 2)));
      body.style.setProperty('--panel', panel + 'px');
      scaleTo(Math.min((window.innerWidth - 2 * panel) / (columns * cell.width), height / (rows * cell.height)));
    } else {
      // Upright the width decides; the key pad takes the rest of the height.
      scaleTo(window.innerWidth / (columns * cell.width));
    }
  }

  function layout() {
    if (touch) layoutPhone();
    else layoutDesktop();
  }

  // Whether the screen is smaller than the smallest playable one, on its side.
  function tooSmall() {
    const long = Math.max(window.innerWidth, window.innerHeight);
    const short = Math.min(window.innerWidth, window.innerHeight);
    return touch && (long < SMALLEST.width || short < SMALLEST.height);
  }

  layout();
  body.classList.add('laid-out');

  window.GuluLayout = {
    touch, columns, rows, rowElements, cell, SMALLEST, layout, tooSmall, portrait,
    scale: () => state.scale,
    playPortrait: () => {
      state.playPortrait = true;
      layout();
    },
    // From an answer's start to its end: the room stays as tall as it is now.
    keepHeight: (keep) => {
      state.keepHeight = keep ? { width: window.innerWidth, height: window.innerHeight } : null;
      layout();
    },
  };
})();
