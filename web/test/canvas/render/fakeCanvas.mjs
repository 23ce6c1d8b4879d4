// A 2-D canvas stand-in for node tests: records every drawing call by name.
export function fakeCanvas(width = 300, height = 150) {
  const calls = [];
  const context = new Proxy({ canvas: null, calls }, {
    get(target, name) {
      if (name in target) return target[name];
      if (name === 'measureText') return (text) => ({ width: String(text).length * 10 });
      return (...args) => calls.push([name, ...args]);
    },
    set(target, name, value) {
      target[name] = value;
      calls.push([`=${String(name)}`, value]);
      return true;
    },
  });
  const canvas = { width, height, getContext: () => context };
  context.canvas = canvas;
  return canvas;
}
