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

function writeExports(ex, h, t) {
  let n = ex.vm_pack_particles(h);
  t.u32(n); t.bytes(f32(ex, ex.vm_particles(h), 3 * n));
  n = ex.vm_pack_connections(h);
  t.u32(n); t.bytes(u32(ex, ex.vm_pairs(h), 2 * n));
  n = ex.vm_pack_powered(h);
  t.u32(n); t.bytes(u32(ex, ex.vm_powered(h), n));
  n = ex.vm_pack_beams(h);
  t.u32(n); t.bytes(f32(ex, ex.vm_beams(h), 4 * n));
  n = ex.vm_pack_playheads(h);
  t.u32(n); t.bytes(f32(ex, ex.vm_playheads(h), 2 * n));
  n = ex.vm_pack_monitors(h);
  t.u32(n); t.bytes(f32(ex, ex.vm_monitors(h), 5 * n));
}

/// Plays `scenario`; returns { trace, writer } (writer.labelAt maps a byte offset to its section),
/// or only times the rendering when `timeOnly` is set ({ seconds }).
export function playInModule(scenario, { timeOnly = false } = {}) {
  const { exports: ex } = instantiate();
  const seed = BigInt(scenario.seed ?? 1);
  const h = ex.vm_create(scenario.sampleRate ?? 48000, Number(seed & 0xffffffffn), Number(seed >> 32n));
  if (h === 0) throw new Error('vm_create refused the scenario');
  const t = new TraceWriter();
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
  let next = 0;
  let seconds = 0;
  for (let position = 0, call = 0; position < scenario.frames; call += 1) {
    while (next < actions.length && actions[next].frame <= position) act(actions[next++]);
    const n = Math.min(scenario.calls[call % scenario.calls.length], scenario.frames - position);
    const started = timeOnly ? process.hrtime.bigint() : 0n;
    if (input) {
      ex.vm_fill_test_sine(h, position, n, rate, input.frequency, input.gain);
      ex.vm_process_input(h, n);
    } else {
      ex.vm_process(h, n);
    }
    if (timeOnly) {
      seconds += Number(process.hrtime.bigint() - started) * 1e-9;
      ex.vm_clear_events(h);
      position += n;
      continue;
    }
    t.mark(`call ${call} at frame ${position} (${n} frames)`);
    t.u32(n);
    if (input) t.bytes(f32(ex, ex.vm_input_left(h), n));
    t.bytes(f32(ex, ex.vm_left(h), n));
    t.bytes(f32(ex, ex.vm_right(h), n));
    t.mark(`events after call ${call}`);
    const count = ex.vm_event_count(h);
    t.u32(count);
    for (let i = 0; i < count; i += 1) for (let field = 0; field < 5; field += 1) t.f64(ex.vm_event_field(h, i, field));
    ex.vm_clear_events(h);
    t.mark(`exports after call ${call}`);
    writeExports(ex, h, t);
    position += n;
  }
  ex.vm_destroy(h);
  return timeOnly ? { seconds } : { trace: t.result(), writer: t };
}
