// The module side of the build-identity check: plays a compiled scenario into veskmurl.wasm through
// its C interface, as the page's engine host would, and writes the same trace as the native runner.
import { allocFloats, f32, instantiate, u32 } from './harness.mjs';

class TraceWriter {
  constructor() { this.chunks = []; this.length = 0; this.marks = []; }
  mark(label) { this.marks.push({ offset: this.length, label }); }
  bytes(view) {
    const copy = new Uint8Array(view.buffer, view.byteOffset, view.byteLength).slice();
    this.chunks.push(copy);
    this.length += copy.byteLength;
  }
  u32(v) { this.bytes(new Uint32Array([v])); }
  f64(v) { this.bytes(new Float64Array([v])); }
  result() { return Buffer.concat(this.chunks.map((c) => Buffer.from(c.buffer))); }
  /// The label of the trace section holding byte `offset`.
  labelAt(offset) {
    let label = 'start';
    for (const m of this.marks) if (m.offset <= offset) label = m.label;
    return label;
  }
}

/// What a run showed, for checking that a case exercises what it is meant to: the loudest output
/// sample, how often each event type was logged (by block), the most records of each export and
/// the blocks that showed a playhead.
class RunSummary {
  constructor() { this.peak = 0; this.events = new Map(); this.most = {}; this.playing = new Set(); }
  audio(left, right) {
    for (let i = 0; i < left.length; i += 1) this.peak = Math.max(this.peak, Math.abs(left[i]), Math.abs(right[i]));
  }
  event(type, block) {
    const key = `${type}:${block}`;
    this.events.set(key, (this.events.get(key) ?? 0) + 1);
  }
  /// How many events of `type` were logged, for any block or for `block` alone.
  count(type, block) {
    let n = 0;
    for (const [key, v] of this.events) {
      const [t, b] = key.split(':').map(Number);
      if (t === type && (block === undefined || b === block)) n += v;
    }
    return n;
  }
  exported(name, n) { this.most[name] = Math.max(this.most[name] ?? 0, n); }
}

function writeExports(ex, h, t, summary) {
  let n = ex.vm_pack_particles(h);
  summary.exported('particles', n);
  t.u32(n); t.bytes(f32(ex, ex.vm_particles(h), 3 * n));
  n = ex.vm_pack_connections(h);
  summary.exported('connections', n);
  t.u32(n); t.bytes(u32(ex, ex.vm_pairs(h), 2 * n));
  n = ex.vm_pack_powered(h);
  summary.exported('powered', n);
  t.u32(n); t.bytes(u32(ex, ex.vm_powered(h), n));
  n = ex.vm_pack_beams(h);
  summary.exported('beams', n);
  t.u32(n); t.bytes(f32(ex, ex.vm_beams(h), 4 * n));
  n = ex.vm_pack_playheads(h);
  summary.exported('playheads', n);
  const heads = f32(ex, ex.vm_playheads(h), 2 * n);
  for (let i = 0; i < n; i += 1) summary.playing.add(heads[2 * i]);
  t.u32(n); t.bytes(heads);
  n = ex.vm_pack_monitors(h);
  summary.exported('monitors', n);
  t.u32(n); t.bytes(f32(ex, ex.vm_monitors(h), 5 * n));
}

/// Plays `scenario`; returns { trace, writer, summary } (writer.labelAt maps a byte offset to its
/// section), or only times the rendering when `timeOnly` is set ({ seconds }: from the first call at
/// or after the scenario's `timedFrom` frame to the end, as one span).
export function playInModule(scenario, { timeOnly = false } = {}) {
  const { exports: ex } = instantiate();
  const seed = BigInt(scenario.seed ?? 1);
  const h = ex.vm_create(scenario.sampleRate ?? 48000, Number(seed & 0xffffffffn), Number(seed >> 32n));
  if (h === 0) throw new Error('vm_create refused the scenario');
  const t = new TraceWriter();
  const summary = new RunSummary();
  const samples = (scenario.samples ?? []).map((s) => ({ left: Float32Array.from(s.left), right: s.right ? Float32Array.from(s.right) : null }));
  const act = (a) => {
    const stage = a.stage ?? 0;
    if (a.op === 'push') {
      const c = a.c;
      const r = stage === 0 ? ex.vm_push(h, ...c) : ex.vm_push_stage(h, stage, ...c);
      if (!timeOnly) { t.mark(`push ${JSON.stringify(a)}`); t.u32(r); }
    } else if (a.op === 'attach') {
      const s = samples[a.sample];
      // The blocks stay allocated for the whole run, as the page keeps attached audio.
      const left = allocFloats(ex, s.left);
      const right = s.right ? allocFloats(ex, s.right) : 0;
      const r = stage === 0 ? ex.vm_attach_sample(h, a.id, left, right, s.left.length, a.rate ?? 0)
        : ex.vm_attach_sample_stage(h, stage, a.id, left, right, s.left.length, a.rate ?? 0);
      if (!timeOnly) { t.mark(`attach ${a.id}`); t.u32(r); }
    } else if (a.op === 'view') {
      ex.vm_view(h, stage);
    }
  };
  const actions = scenario.actions ?? [];
  const input = scenario.input && typeof scenario.input === 'object' ? scenario.input : null;
  const rate = scenario.sampleRate ?? 48000;
  const timedFrom = scenario.timedFrom ?? 0;
  let next = 0;
  let started = null;
  for (let position = 0, call = 0; position < scenario.frames; call += 1) {
    while (next < actions.length && actions[next].frame <= position) act(actions[next++]);
    const n = Math.min(scenario.calls[call % scenario.calls.length], scenario.frames - position);
    if (timeOnly && started === null && position >= timedFrom) started = process.hrtime.bigint();
    if (input) {
      ex.vm_fill_test_sine(h, position, n, rate, input.frequency, input.gain);
      ex.vm_process_input(h, n);
    } else {
      ex.vm_process(h, n);
    }
    if (timeOnly) {
      ex.vm_clear_events(h);
      position += n;
      continue;
    }
    t.mark(`call ${call} at frame ${position} (${n} frames)`);
    t.u32(n);
    if (input) t.bytes(f32(ex, ex.vm_input_left(h), n));
    const left = f32(ex, ex.vm_left(h), n);
    const right = f32(ex, ex.vm_right(h), n);
    summary.audio(left, right);
    t.bytes(left);
    t.bytes(right);
    t.mark(`events after call ${call}`);
    const count = ex.vm_event_count(h);
    t.u32(count);
    for (let i = 0; i < count; i += 1) {
      for (let field = 0; field < 5; field += 1) t.f64(ex.vm_event_field(h, i, field));
      summary.event(ex.vm_event_field(h, i, 2), ex.vm_event_field(h, i, 3));
    }
    ex.vm_clear_events(h);
    t.mark(`exports after call ${call}`);
    writeExports(ex, h, t, summary);
    position += n;
  }
  const seconds = started === null ? 0 : Number(process.hrtime.bigint() - started) * 1e-9;
  ex.vm_destroy(h);
  return timeOnly ? { seconds } : { trace: t.result(), writer: t, summary };
}
