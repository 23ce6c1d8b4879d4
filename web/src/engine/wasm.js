// The page's copy of the sound engine (veskmurl.wasm): loading it once, instances for pictures and
// checks, and WasmEngine, one engine inside one instance. Inside the deliverables the native side
// plays the sound; the page uses this engine only for pictures and the render fingerprint.
import { commandFields } from './commands.js';

let modulePromise = null;

// The compiled module, fetched once per page; a failed attempt stays failed.
export function loadEngineModule(url = new URL('veskmurl.wasm', globalThis.document?.baseURI ?? globalThis.location?.href).href) {
  modulePromise ??= (async () => {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`fetch ${url}: ${response.status}`);
    return WebAssembly.compile(await response.arrayBuffer());
  })();
  return modulePromise;
}

export function instantiateEngine(module) {
  const instance = new WebAssembly.Instance(module, { env: { emscripten_notify_memory_growth: () => {} } });
  instance.exports._initialize();
  return instance.exports;
}

const floats = (ex, address, count) => new Float32Array(ex.memory.buffer, address, count);

// (table, position) -> `points` values of one period of a wavetable, from one shared instance.
export function tablePictureFunction(module, points = 200) {
  const ex = instantiateEngine(module);
  const buffer = ex.vm_alloc(points);
  if (buffer === 0) throw new Error('VeskMurl: no memory for the table picture');
  return (table, position) => {
    const period = ex.vm_table_period(table);
    const scale = period > 1 ? Math.min(1, 2 / period) : 1;
    ex.vm_table_picture(buffer, table, position, points, scale);
    return floats(ex, buffer, points).slice();
  };
}

// The synthetic impulse response the convolution block uses until it has a sample.
export function defaultImpulse(module, sampleRate, seconds = 2.5) {
  const ex = instantiateEngine(module);
  const frames = Math.round(seconds * sampleRate);
  const left = ex.vm_alloc(frames);
  const right = ex.vm_alloc(frames);
  if (left === 0 || right === 0) throw new Error('VeskMurl: no memory for the default impulse');
  ex.vm_default_impulse(left, right, frames, sampleRate);
  return { left: floats(ex, left, frames).slice(), right: floats(ex, right, frames).slice() };
}

function seedWords(seed) {
  const s = BigInt.asUintN(64, BigInt(seed));
  return [Number(s & 0xffffffffn), Number(s >> 32n)];
}

export class WasmEngine {
  static async create(module, sampleRate, seed = 1) {
    return WasmEngine.fromModule(module instanceof WebAssembly.Module ? module : await module, sampleRate, seed);
  }

  static fromModule(module, sampleRate, seed = 1) {
    return new WasmEngine(instantiateEngine(module), sampleRate, seed);
  }

  constructor(exports, sampleRate, seed) {
    this.ex = exports;
    this.handle = exports.vm_create(sampleRate, ...seedWords(seed));
    if (this.handle === 0) throw new Error('VeskMurl: the engine could not be created');
    this.maxFrames = exports.vm_max_frames();
    this.samples = new Map();
  }

  push(command) {
    const fields = commandFields(command);
    const r = command.stage ? this.ex.vm_push_stage(this.handle, command.stage, ...fields) : this.ex.vm_push(this.handle, ...fields);
    return r === 1;
  }

  process(frames, input) {
    const ex = this.ex;
    if (input) {
      floats(ex, ex.vm_input_left(this.handle), frames).set(input.left.subarray(0, frames));
      floats(ex, ex.vm_input_right(this.handle), frames).set((input.right ?? input.left).subarray(0, frames));
      ex.vm_process_input(this.handle, frames);
    } else {
      ex.vm_process(this.handle, frames);
    }
    return { left: floats(ex, ex.vm_left(this.handle), frames), right: floats(ex, ex.vm_right(this.handle), frames) };
  }

  processTestSine(frames, startFrame, sampleRate, frequency, gain) {
    this.ex.vm_fill_test_sine(this.handle, startFrame, frames, sampleRate, frequency, gain);
    this.ex.vm_process_input(this.handle, frames);
    return { left: floats(this.ex, this.ex.vm_left(this.handle), frames), right: floats(this.ex, this.ex.vm_right(this.handle), frames) };
  }

  // Keeps the new blocks when attached and only then frees those of the block's earlier sample:
  // after a refusal the engine still plays the earlier one.
  attachSample(id, left, right, sampleRate, stage = 0) {
    const ex = this.ex;
    const frames = left.length;
    const l = ex.vm_alloc(frames);
    if (l === 0) return false;
    const r = right ? ex.vm_alloc(frames) : 0;
    if (right && r === 0) {
      ex.vm_free(l);
      return false;
    }
    floats(ex, l, frames).set(left);
    if (right) {
      // A shorter right channel ends in silence rather than in whatever the heap held.
      const channel = floats(ex, r, frames);
      channel.fill(0);
      channel.set(right.subarray(0, frames));
    }
    const result = stage ? ex.vm_attach_sample_stage(this.handle, stage, id, l, r, frames, sampleRate)
      : ex.vm_attach_sample(this.handle, id, l, r, frames, sampleRate);
    const slot = `${stage}:${id}`;
    if (result !== 1) {
      ex.vm_free(l);
      if (r) ex.vm_free(r);
      return false;
    }
    for (const old of this.samples.get(slot) ?? []) ex.vm_free(old);
    this.samples.set(slot, r ? [l, r] : [l]);
    return true;
  }

  records(pack, buffer, width, Type = Float32Array) {
    const n = this.ex[pack](this.handle);
    return new Type(this.ex.memory.buffer, this.ex[buffer](this.handle), n * width).slice();
  }

  particles() { return this.records('vm_pack_particles', 'vm_particles', 3); }
  connections() { return this.records('vm_pack_connections', 'vm_pairs', 2, Uint32Array); }
  powered() { return this.records('vm_pack_powered', 'vm_powered', 1, Uint32Array); }
  beams() { return this.records('vm_pack_beams', 'vm_beams', 4); }
  playheads() { return this.records('vm_pack_playheads', 'vm_playheads', 2); }
  monitors() { return this.records('vm_pack_monitors', 'vm_monitors', 5); }

  drainEvents() {
    const n = this.ex.vm_event_count(this.handle);
    const events = [];
    for (let i = 0; i < n; i += 1) {
      const f = (k) => this.ex.vm_event_field(this.handle, i, k);
      events.push({ sample: f(0), tick: f(1), type: f(2), block: f(3), other: f(4) });
    }
    this.ex.vm_clear_events(this.handle);
    return events;
  }

  clearEvents() { this.ex.vm_clear_events(this.handle); }
  gate(id) { return this.ex.vm_block_gate(this.handle, id) === 1; }
  param(id, index) { return this.ex.vm_block_param(this.handle, id, index); }
  setView(stage) { this.ex.vm_view(this.handle, stage); }
  dispose() { this.ex.vm_destroy(this.handle); }
}
