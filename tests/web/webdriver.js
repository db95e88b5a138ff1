// A small W3C WebDriver client over HTTP, as much of it as the engine tests
// use: a session, navigation, scripts, key and touch actions. WebKitGTK is
// driven only this way (its WebKitWebDriver), so no package is needed for it.
'use strict';

const KEYS = { Enter: '\uE007', Backspace: '\uE003', Escape: '\uE00C' };
const keyValue = (key) => KEYS[key] || key;

// Action sources, the same in classic WebDriver and BiDi: a key held for ms,
// a finger on (x, y) for ms.
const keyHold = (value, ms) => ({ type: 'key', id: 'keyboard', actions: [
  { type: 'keyDown', value }, { type: 'pause', duration: ms }, { type: 'keyUp', value }] });
const touchHold = (x, y, ms) => ({ type: 'pointer', id: 'finger', parameters: { pointerType: 'touch' }, actions: [
  { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0 },
  { type: 'pointerDown', button: 0 }, { type: 'pause', duration: ms }, { type: 'pointerUp', button: 0 }] });

class WebDriverError extends Error {
  constructor(body) {
    super(`${body.error}: ${body.message}`);
    this.code = body.error;
  }
}

async function request(method, url, body) {
  const response = await fetch(url, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (reply.value && reply.value.error) throw new WebDriverError(reply.value);
  return reply.value;
}

class Session {
  constructor(server, id, capabilities) {
    this.base = `${server}/session/${id}`;
    this.capabilities = capabilities;
  }

  static async start(server, capabilities) {
    const { sessionId, capabilities: granted } = await request('POST', `${server}/session`, { capabilities });
    return new Session(server, sessionId, granted);
  }

  command(method, path, body) {
    return request(method, this.base + path, body);
  }

  goto(url) { return this.command('POST', '/url', { url }); }
  reload() { return this.command('POST', '/refresh', {}); }
  setWindowSize(width, height) { return this.command('POST', '/window/rect', { width, height }); }
  close() { return this.command('DELETE', ''); }

  // Runs fn(...args) in the page and resolves to its (awaited) result.
  async evaluate(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({ value: value === undefined ? null : value }), (e) => done({ error: String(e) }));`;
    const result = await this.command('POST', '/execute/async', { script, args });
    if (result.error) throw new Error(`in the page: ${result.error}`);
    return result.value;
  }

  async actions(sources) {
    await this.command('POST', '/actions', { actions: sources });
    await this.command('DELETE', '/actions');
  }

  keys(steps) { return this.actions([{ type: 'key', id: 'keyboard', actions: steps }]); }
  type(text) {
    return this.keys(Array.from(text).flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }]));
  }
  press(key) { return this.keys([{ type: 'keyDown', value: keyValue(key) }, { type: 'keyUp', value: keyValue(key) }]); }
  // The engine times the hold itself: one action chain, its pause between.
  hold(key, ms) { return this.actions([keyHold(keyValue(key), ms)]); }
  touchHold(x, y, ms) { return this.actions([touchHold(x, y, ms)]); }
}

module.exports = { Session, WebDriverError, keyHold, request, touchHold };
