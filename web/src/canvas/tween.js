// The tween engine behind every animation of the canvas layer. A tween moves numeric fields of an
// object from their values when it starts to target values over a duration, after a delay. The
// engine has no clock of its own: `update(now)` is called by MainScene on every animation frame,
// so tests drive time by hand.

export const Easing = Object.freeze({
  Linear: Object.freeze({ None: (k) => k }),
  Quadratic: Object.freeze({ InOut: (k) => ((k *= 2) < 1 ? 0.5 * k * k : -0.5 * (--k * (k - 2) - 1)) }),
  Cubic: Object.freeze({ InOut: (k) => ((k *= 2) < 1 ? 0.5 * k * k * k : 0.5 * ((k -= 2) * k * k + 2)) }),
  Quintic: Object.freeze({ InOut: (k) => ((k *= 2) < 1 ? 0.5 * k ** 5 : 0.5 * ((k -= 2) * k ** 4 + 2)) }),
  Exponential: Object.freeze({
    InOut(k) {
      if (k === 0 || k === 1) return k;
      return (k *= 2) < 1 ? 0.5 * 1024 ** (k - 1) : 0.5 * (-(2 ** (-10 * (k - 1))) + 2);
    },
  }),
});

export class Tween {
  constructor(target, engine) {
    this.target = target;
    this.engine = engine;
    this.targets = {};
    this.starts = {};
    this.duration = 1000;
    this.delayTime = 0;
    this.easingFunction = Easing.Linear.None;
    this.onUpdateCallback = null;
    this.onCompleteCallback = null;
    this.startTime = null;
    this.running = false;
  }

  to(values, duration = 1000) {
    this.targets = { ...values };
    this.duration = duration;
    return this;
  }

  delay(ms) { this.delayTime = ms; return this; }
  easing(fn) { this.easingFunction = fn; return this; }
  onUpdate(fn) { this.onUpdateCallback = fn; return this; }
  onComplete(fn) { this.onCompleteCallback = fn; return this; }

  // Starts at `now` (the engine's last clock when omitted); the start values are read when the
  // delay has passed, so chained tweens begin where the previous one ended.
  start(now = this.engine.now) {
    this.startTime = now + this.delayTime;
    this.starts = null;
    this.running = true;
    this.engine.add(this);
    return this;
  }

  stop() {
    this.running = false;
    this.engine.remove(this);
    return this;
  }

  // Advances to `now`; false once the tween has finished.
  step(now) {
    if (!this.running) return false;
    if (now < this.startTime) return true;
    if (this.starts === null) {
      this.starts = {};
      for (const key of Object.keys(this.targets)) this.starts[key] = Number(this.target[key]) || 0;
    }
    const elapsed = this.duration > 0 ? Math.min(1, (now - this.startTime) / this.duration) : 1;
    const k = this.easingFunction(elapsed);
    for (const [key, end] of Object.entries(this.targets)) {
      this.target[key] = this.starts[key] + (end - this.starts[key]) * k;
    }
    this.onUpdateCallback?.(this.target, elapsed);
    if (elapsed < 1) return true;
    this.running = false;
    this.onCompleteCallback?.(this.target);
    return false;
  }
}

export class TweenEngine {
  constructor() {
    this.tweens = new Set();
    this.now = 0;
  }

  tween(target) { return new Tween(target, this); }
  add(tween) { this.tweens.add(tween); }
  remove(tween) { this.tweens.delete(tween); }
  removeAll() { this.tweens.clear(); }

  // Advances every tween to `now`; reports whether any tween is still running afterwards.
  update(now) {
    this.now = now;
    for (const tween of [...this.tweens]) {
      if (!tween.step(now)) this.tweens.delete(tween);
    }
    return this.tweens.size > 0;
  }
}

// The one engine of the page.
export const tweens = new TweenEngine();
