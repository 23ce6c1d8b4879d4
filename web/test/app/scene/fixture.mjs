// A scene model with a recording sink and hand-driven timers.
import { SceneModel } from '../../../src/app/scene/model.js';

export function makeTimers() {
  let now = 0;
  let nextId = 1;
  const timers = new Map();
  const micro = [];
  return {
    setTimeout(fn, ms) { const id = nextId++; timers.set(id, { fn, at: now + ms }); return id; },
    clearTimeout(id) { timers.delete(id); },
    setInterval(fn, ms) { const id = nextId++; timers.set(id, { fn, at: now + ms, every: ms }); return id; },
    queueMicrotask(fn) { micro.push(fn); },
    performance: { now: () => now },
    flush() { while (micro.length) micro.shift()(); },
    advance(ms) {
      const end = now + ms;
      for (;;) {
        this.flush();
        const due = [...timers].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        const [id, t] = due;
        now = t.at;
        if (t.every) t.at += t.every;
        else timers.delete(id);
        t.fn();
      }
      now = end;
      this.flush();
    },
  };
}

export function makeScene(options = {}) {
  const timers = makeTimers();
  const sent = { scene: [], direct: [], events: [] };
  const sink = {
    scene: (c) => { if (c.length) sent.scene.push(...c); },
    direct: (c) => sent.direct.push(...c),
    emit: (name, payload) => sent.events.push({ name, payload }),
  };
  const scene = new SceneModel({ sink, timers, random: () => 0.5, ...options });
  return { scene, sent, timers, clear: () => { sent.scene = []; sent.direct = []; sent.events = []; } };
}
