#pragma once
// The script injected at document start into the top frame: the page's bridge object
// window.__JUCE__.backend. Page-to-native events go through the "juce" script message handler as
// JSON text of [name, payload]; the component delivers native-to-page events by calling
// emitByBackend(name, payload) with the payload as a JavaScript literal.

namespace veskmurl::browser::helper
{
inline constexpr const char* kBridgeScript = R"js((() => {
  if (window.__JUCE__) return;
  const handler = window.webkit.messageHandlers.juce;
  const listeners = new Map();
  let nextToken = 1;
  const backend = {
    emitEvent(name, payload) {
      handler.postMessage(JSON.stringify([String(name), payload === undefined ? null : payload]));
    },
    addEventListener(name, fn) {
      if (typeof fn !== 'function') throw new TypeError('addEventListener needs a function');
      let forName = listeners.get(name);
      if (!forName) listeners.set(name, forName = new Map());
      const token = nextToken++;
      forName.set(token, fn);
      return [name, token];
    },
    removeEventListener(registration) {
      if (!Array.isArray(registration)) return;
      const forName = listeners.get(registration[0]);
      if (forName) forName.delete(registration[1]);
    },
    emitByBackend(name, payload) {
      const forName = listeners.get(name);
      if (!forName) return;
      for (const fn of [...forName.values()]) {
        try { fn(payload); } catch (err) { console.error('listener of', name, 'threw', err); }
      }
    },
  };
  Object.defineProperty(window, '__JUCE__', {
    value: Object.freeze({ backend: Object.freeze(backend), initialisationData: Object.freeze({}) }),
    writable: false, configurable: false, enumerable: false,
  });
})();)js";
} // namespace veskmurl::browser::helper
