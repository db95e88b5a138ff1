// Put in front of gulu.js (--pre-js). Served over http(s) the game's .wasm is
// fetched and compiled as it streams in. A page opened from a folder
// (file://) may not fetch the file beside it, so there the same bytes come
// as a script, gulu.wasm.js, that assemble.js writes next to it.
if (typeof location !== 'undefined' && location.protocol === 'file:' && !Module['instantiateWasm']) {
  Module['instantiateWasm'] = function (imports, receive) {
    const script = document.createElement('script');
    script.src = 'gulu.wasm.js';
    script.onload = function () {
      const text = atob(window.guluWasmBase64);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      delete window.guluWasmBase64;
      WebAssembly.instantiate(bytes, imports).then(function (result) {
        receive(result.instance, result.module);
      }, function (e) {
        abort('the game did not load: ' + e);
      });
    };
    script.onerror = function () {
      abort('the game did not load: gulu.wasm.js is missing');
    };
    document.head.appendChild(script);
    return {};  // the exports come later, through receive()
  };
}
