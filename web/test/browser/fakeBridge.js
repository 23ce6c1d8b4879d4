// A stand-in for the native side's bridge object, installed into the page before its scripts run
// (window.__JUCE__.backend). It records every event the page sends and answers the way the editor
// does: vm_hello with vm_supportSystem, vm_patch and vm_account; vm_get with vm_values. Requests
// that the native side answers later (patch list, save, read, delete) are only recorded: tests
// answer them with send(). Answers arrive asynchronously, as from the native message thread.
//
// Configuration: window.__fakeBridgeConfig (set before this script) may hold
//   patch: the document object sent in vm_patch, ids: its key -> id map, innerIds,
//   powerMode (default 1), standalone (false), hostPlaying (false), usageStats (true),
//   account (fields merged into vm_account: key, handle)
(() => {
  const config = window.__fakeBridgeConfig ?? {};
  const listeners = new Map();
  const sent = [];
  const later = (fn) => Promise.resolve().then(fn);

  function send(name, payload) {
    for (const handler of listeners.get(name) ?? []) handler(payload);
  }

  function patchPayload() {
    const patch = config.patch ?? { format: 'veskmurl.patch', version: 2, blocks: [] };
    let ids = config.ids;
    if (!ids) {
      ids = {};
      (patch.blocks ?? []).forEach((b, i) => { ids[b.id] = i + 1; });
    }
    return {
      patch: typeof patch === 'string' ? patch : JSON.stringify(patch),
      ids,
      innerIds: config.innerIds ?? {},
      standalone: config.standalone ?? false,
      powerMode: config.powerMode ?? 1,
      hostPlaying: config.hostPlaying ?? false,
    };
  }

  const answers = {
    vm_hello() {
      send('vm_supportSystem', { surface: 'plugin', os: 'Linux', host: 'Fake host', format: 'VST3', sampleRate: 48000, bufferSize: 512 });
      send('vm_patch', patchPayload());
      send('vm_account', { name: 'Fake device', browser: true, ...config.account });
    },
    vm_get(payload) {
      const values = {};
      for (const key of payload?.keys ?? []) if (key === 'usageStats') values.usageStats = config.usageStats ?? true;
      send('vm_values', values);
    },
  };

  window.__fakeBridge = {
    sent,
    send,
    names: () => sent.map((e) => e.name),
    of: (name) => sent.filter((e) => e.name === name).map((e) => e.payload),
    sendPatch: (overrides = {}) => {
      Object.assign(config, overrides);
      send('vm_patch', patchPayload());
    },
  };

  window.__JUCE__ = {
    backend: {
      emitEvent(name, payload) {
        sent.push({ name, payload: JSON.parse(JSON.stringify(payload ?? {})) });
        const answer = answers[name];
        if (answer) later(() => answer(payload));
      },
      addEventListener(name, handler) {
        if (!listeners.has(name)) listeners.set(name, []);
        listeners.get(name).push(handler);
        return [name, handler];
      },
      removeEventListener([name, handler]) {
        listeners.set(name, (listeners.get(name) ?? []).filter((h) => h !== handler));
      },
    },
  };
})();
