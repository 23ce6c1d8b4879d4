// The module's surface and the edge cases of its C interface.
import assert from 'node:assert/strict';
import test from 'node:test';

import { allocFloats, compileModule, f32, instantiate, u32 } from './harness.mjs';
import { Cmd, paramOf, typeOf } from './corpus.mjs';

const vmFunctions = ['vm_create', 'vm_destroy', 'vm_push', 'vm_push_stage', 'vm_view', 'vm_process',
  'vm_process_input', 'vm_input_left', 'vm_input_right', 'vm_left', 'vm_right', 'vm_fill_test_sine',
  'vm_max_frames', 'vm_event_count', 'vm_event_field', 'vm_clear_events', 'vm_pack_particles', 'vm_particles',
  'vm_pack_connections', 'vm_pairs', 'vm_pack_powered', 'vm_powered', 'vm_pack_beams', 'vm_beams',
  'vm_pack_playheads', 'vm_playheads', 'vm_pack_monitors', 'vm_monitors', 'vm_block_gate', 'vm_block_param',
  'vm_default_impulse', 'vm_table_picture', 'vm_table_period', 'vm_alloc', 'vm_free', 'vm_attach_sample',
  'vm_attach_sample_stage'];

const add = (ex, h, id, type, x = 0, y = 0) => ex.vm_push(h, Cmd.AddBlock, id, type, x, y, 0, 0, -1);
const set = (ex, h, id, param, value) => ex.vm_push(h, Cmd.SetParam, id, 0, 0, 0, param, value, -1);

function host(rate = 48000) {
  const { exports: ex, growth } = instantiate();
  const h = ex.vm_create(rate, 1, 0);
  assert.notEqual(h, 0);
  return { ex, h, growth };
}

test('imports exactly one function and exports exactly the interface', () => {
  const module = compileModule();
  assert.deepEqual(WebAssembly.Module.imports(module),
    [{ module: 'env', name: 'emscripten_notify_memory_growth', kind: 'function' }]);
  const exports = WebAssembly.Module.exports(module);
  const tables = exports.filter((e) => e.kind === 'table');
  assert.equal(tables.length, 1, 'one function table');
  const others = exports.filter((e) => e.kind !== 'table').map((e) => `${e.kind} ${e.name}`).sort();
  const expected = ['memory memory', 'function _initialize', 'function setThrew', 'function _emscripten_stack_restore',
    'function emscripten_stack_get_current', ...vmFunctions.map((n) => `function ${n}`)].sort();
  assert.deepEqual(others, expected);
  assert.equal(vmFunctions.length, 37);
});

test('the heap reports its growth through the one import', () => {
  const { exports: ex, growth } = instantiate();
  const before = ex.memory.buffer.byteLength;
  const a = ex.vm_alloc(16 * 1024 * 1024); // 64 MB: more than the initial memory
  assert.notEqual(a, 0);
  assert.ok(ex.memory.buffer.byteLength > before);
  assert.ok(growth.count > 0);
  ex.vm_free(a);
});

test('vm_create refuses rates outside 8,000 to 384,000 Hz', () => {
  const { exports: ex } = instantiate();
  for (const rate of [0, -48000, 7999, 384001, 2147483647]) assert.equal(ex.vm_create(rate, 1, 0), 0, `rate ${rate}`);
  for (const rate of [8000, 44100, 384000]) {
    const h = ex.vm_create(rate, 1, 0);
    assert.notEqual(h, 0, `rate ${rate}`);
    ex.vm_destroy(h);
  }
  ex.vm_destroy(0); // nothing
});

test('renders at most 4,096 frames a call and none for a negative count', () => {
  const { ex, h } = host();
  assert.equal(ex.vm_max_frames(), 4096);
  // The engine's clock moves by what was rendered: an event logged at the next tick tells it.
  ex.vm_process(h, 10000);
  ex.vm_process(h, -5);
  ex.vm_process_input(h, -1);
  add(ex, h, 1, typeOf('source.tone'));
  add(ex, h, 2, typeOf('fx.filter'), 1, 0); // connects: logs Connect at the present sample
  // Commands apply at tick boundaries (every 200 frames at 48 kHz): the next one after 4,096 is 4,200.
  ex.vm_process(h, 200);
  const n = ex.vm_event_count(h);
  assert.ok(n > 0);
  const samples = Array.from({ length: n }, (_, i) => ex.vm_event_field(h, i, 0));
  assert.ok(samples.every((s) => s === 4200), `events at ${samples}`);
  ex.vm_destroy(h);
});

test('event fields read as unsigned numbers and out-of-range indices read 0', () => {
  const { ex, h } = host();
  add(ex, h, 1, typeOf('source.tone'));
  add(ex, h, 2, typeOf('fx.filter'), 1, 0);
  ex.vm_process(h, 128);
  const n = ex.vm_event_count(h);
  assert.ok(n > 0);
  const event = [0, 1, 2, 3, 4, 99].map((f) => ex.vm_event_field(h, 0, f));
  assert.equal(event[5], event[4], 'any other field reads `other`');
  for (const [index, field] of [[-1, 0], [n, 0], [2147483647, 3]]) assert.equal(ex.vm_event_field(h, index, field), 0);
  ex.vm_clear_events(h);
  assert.equal(ex.vm_event_count(h), 0);
  ex.vm_destroy(h);
});

test('the 1,025th push without a process is refused, and so are fields that do not fit', () => {
  const { ex, h } = host();
  let accepted = 0;
  for (let i = 0; i < 1025; i += 1) accepted += ex.vm_push(h, Cmd.SetMaster, 0, 0, 0, 0, 0, 0.25, -1);
  assert.equal(accepted, 1024);
  ex.vm_process(h, 128);
  assert.equal(ex.vm_push(h, Cmd.SetMaster, 0, 0, 0, 0, 0, 0.25, -1), 1);
  // Type, block type and parameter numbers outside the record's fields are not wrapped into others.
  for (const [type, blockType, param] of [[13, 0, 0], [-1, 0, 0], [Cmd.AddBlock, 65536, 0], [Cmd.AddBlock, -1, 0],
    [Cmd.SetParam, 0, 256], [Cmd.SetParam, 0, -1]]) {
    assert.equal(ex.vm_push(h, type, 5, blockType, 0, 0, param, 1, -1), 0, `${type} ${blockType} ${param}`);
  }
  assert.equal(ex.vm_push(h + 4, Cmd.SetMaster, 0, 0, 0, 0, 0, 1, -1), 0, 'a handle naming no host');
  ex.vm_destroy(h);
});

test('block parameters and gates of known and unknown blocks', () => {
  const { ex, h } = host();
  const filter = typeOf('fx.filter');
  add(ex, h, 5, filter);
  set(ex, h, 5, paramOf('fx.filter', 'Q'), 3.5);
  ex.vm_process(h, 128);
  assert.equal(ex.vm_block_param(h, 5, paramOf('fx.filter', 'Q')), 3.5);
  for (const [id, param] of [[5, 15], [5, -1], [6, 0], [0, 0]]) assert.equal(ex.vm_block_param(h, id, param), 0, `${id} ${param}`);
  assert.equal(ex.vm_block_gate(h, 5), 0);
  assert.equal(ex.vm_block_gate(h, 77), 0);
  ex.vm_destroy(h);
});

test('table periods, with the table clamped', () => {
  const { exports: ex } = instantiate();
  assert.deepEqual([0, 1, 2, 3, 4, 5, 6, 7, 8].map((t) => ex.vm_table_period(t)), [20, 8, 48, 24, 1, 1, 1, 1, 1]);
  assert.equal(ex.vm_table_period(-3), 20);
  assert.equal(ex.vm_table_period(99), 1);
});

test('vm_alloc refuses what cannot be met; vm_free ignores what it did not hand out', () => {
  const { exports: ex } = instantiate();
  assert.equal(ex.vm_alloc(1073741824), 0);
  assert.equal(ex.vm_alloc(-1), 0);
  assert.equal(ex.vm_alloc(1073741823), 0, 'four gigabytes cannot fit a 32-bit memory');
  const a = ex.vm_alloc(0);
  assert.notEqual(a, 0, 'an empty block still has an address');
  ex.vm_free(a);
  ex.vm_free(a); // a second free of the same block does nothing
  ex.vm_free(0);
  ex.vm_free(12345);
  const b = ex.vm_alloc(4);
  assert.notEqual(b, 0);
  ex.vm_free(b);
});

test('the test sine: nothing for frames 0 or a rate of 0, a sine otherwise', () => {
  const { ex, h } = host();
  const left = ex.vm_input_left(h);
  new Float32Array(ex.memory.buffer, left, 4).set([9, 9, 9, 9]);
  ex.vm_fill_test_sine(h, 0, 0, 48000, 1000, 1);
  ex.vm_fill_test_sine(h, 0, 16, 0, 1000, 1);
  ex.vm_fill_test_sine(h, 0, 16, -48000, 1000, 1);
  assert.deepEqual(Array.from(f32(ex, left, 4)), [9, 9, 9, 9]);
  ex.vm_fill_test_sine(h, 12, 8000, 48000, 1200, 0.5);
  const l = f32(ex, left, 4096);
  const r = f32(ex, ex.vm_input_right(h), 4096);
  assert.deepEqual(l, r);
  // 1,200 Hz at 48 kHz: 40 frames a cycle, starting 12 frames in.
  for (let i = 0; i < 4096; i += 97) assert.ok(Math.abs(l[i] - 0.5 * Math.sin(2 * Math.PI * ((12 + i) % 40) / 40)) < 1e-6, `frame ${i}`);
  ex.vm_destroy(h);
});

test('playheads and monitors carry the block id as a float32 number', () => {
  const { ex, h } = host();
  add(ex, h, 5, typeOf('power.prism'));
  set(ex, h, 5, paramOf('power.prism', 'angle'), 30);
  add(ex, h, 6, typeOf('power.gate'), 20, 0);
  add(ex, h, 7, typeOf('source.tone'), 40, 0);
  ex.vm_process(h, 256);
  const n = ex.vm_pack_monitors(h);
  assert.equal(n, 2, 'the prism and the gate; the tone has no monitor');
  const m = f32(ex, ex.vm_monitors(h), 5 * n);
  assert.deepEqual(Array.from(m.subarray(0, 5)), [5, 30, 0, 0, 0]);
  assert.equal(m[5], 6);

  const sample = typeOf('source.sample');
  add(ex, h, 8, sample, 60, 0);
  ex.vm_process(h, 200); // past the next tick, where the block is added
  const audio = new Float32Array(4800).fill(0.25);
  const left = allocFloats(ex, audio);
  assert.equal(ex.vm_attach_sample(h, 8, left, 0, audio.length, 48000), 1);
  ex.vm_push(h, Cmd.Press, 8, 0, 0, 0, 0, 1, -1);
  ex.vm_process(h, 480);
  // The pressed sample's one playing voice: block 8 reads 8.0, its position lies within the sample.
  assert.equal(ex.vm_pack_playheads(h), 1);
  const heads = f32(ex, ex.vm_playheads(h), 2);
  assert.equal(heads[0], 8);
  assert.ok(heads[1] > 0 && heads[1] <= 0.1, `position ${heads[1]}`);
  ex.vm_destroy(h);
});

test('sample attachment checks its memory and frame count', () => {
  const { ex, h } = host();
  add(ex, h, 3, typeOf('source.sample'));
  ex.vm_process(h, 128);
  const left = allocFloats(ex, new Float32Array(100));
  const end = ex.memory.buffer.byteLength;
  for (const [address, right, frames] of [[left, 0, -1], [0, 0, 10], [end - 8, 0, 10], [left, end - 4, 10], [left, 0, 2147483647]]) {
    assert.equal(ex.vm_attach_sample(h, 3, address, right, frames, 48000), 0, `${address} ${right} ${frames}`);
  }
  assert.equal(ex.vm_attach_sample(h, 3, left, 0, 100, 48000), 1);
  assert.equal(ex.vm_attach_sample(h, 3, left, 0, 0, 48000), 1, 'frames 0 clears the sample');
  assert.equal(ex.vm_attach_sample(h, 99, left, 0, 100, 48000), 0, 'no such block');
  ex.vm_destroy(h);
});

test('drawing helpers refuse buffers outside memory and bad counts', () => {
  const { exports: ex } = instantiate();
  const end = ex.memory.buffer.byteLength;
  ex.vm_table_picture(end - 4, 0, 0.5, 200, 1); // would run past the end: nothing written, no trap
  ex.vm_table_picture(0, 0, 0.5, 200, 1);
  ex.vm_default_impulse(end - 4, end - 4, 100, 48000);
  ex.vm_default_impulse(16, 16, -1, 48000);
  const out = ex.vm_alloc(200);
  new Float32Array(ex.memory.buffer, out, 200).fill(7);
  ex.vm_table_picture(out, 0, 0.5, -3, 1);
  assert.equal(f32(ex, out, 1)[0], 7, 'no points: nothing written');
});

test('stages: inner engines on demand, the view, and a removed stage', () => {
  const { ex, h } = host();
  const stage = typeOf('source.stage');
  const tone = typeOf('source.tone');
  add(ex, h, 1, stage);
  add(ex, h, 2, tone, 30, 0);
  // An inner engine made on demand takes commands; a block that is no stage takes none.
  assert.equal(ex.vm_push_stage(h, 1, Cmd.AddBlock, 1, tone, 0, 0, 0, 0, -1), 1);
  assert.equal(ex.vm_push_stage(h, 1, Cmd.AddBlock, 2, typeOf('fx.filter'), 1, 0, 0, 0, -1), 1);
  assert.equal(ex.vm_push_stage(h, 2, Cmd.AddBlock, 1, tone, 0, 0, 0, 0, -1), 0);
  assert.equal(ex.vm_push_stage(h, 0, Cmd.AddBlock, 1, tone, 0, 0, 0, 0, -1), 0);
  ex.vm_process(h, 256);
  ex.vm_view(h, 1);
  assert.equal(ex.vm_pack_connections(h), 1, 'the inner engine is shown');
  assert.deepEqual(Array.from(u32(ex, ex.vm_pairs(h), 2)), [1, 2]);
  ex.vm_view(h, 2);
  assert.equal(ex.vm_pack_connections(h), 0, 'a block that is not a stage shows the top engine');
  ex.vm_view(h, 1);
  ex.vm_push(h, Cmd.RemoveBlock, 1, 0, 0, 0, 0, 0, -1);
  assert.equal(ex.vm_push_stage(h, 1, Cmd.AddBlock, 3, tone, 0, 0, 0, 0, -1), 0, 'the stage is gone');
  assert.equal(ex.vm_pack_connections(h), 0, 'the view falls back to the top engine');
  const audio = allocFloats(ex, new Float32Array(10));
  assert.equal(ex.vm_attach_sample_stage(h, 1, 1, audio, 0, 10, 0), 0);
  ex.vm_process(h, 256);
  ex.vm_destroy(h);
});

test('destroying a host returns its memory; a destroyed handle is refused', () => {
  const { exports: ex } = instantiate();
  const cycle = () => {
    const h = ex.vm_create(48000, 1, 0);
    assert.notEqual(h, 0);
    ex.vm_push(h, Cmd.AddBlock, 1, typeOf('source.stage'), 0, 0, 0, 0, -1);
    ex.vm_view(h, 1); // and an inner engine
    ex.vm_process(h, 128);
    ex.vm_destroy(h);
    return h;
  };
  cycle();
  cycle();
  const settled = ex.memory.buffer.byteLength;
  let h = 0;
  for (let i = 0; i < 20; i += 1) h = cycle();
  assert.equal(ex.memory.buffer.byteLength, settled, 'the heap does not grow with created and destroyed hosts');
  ex.vm_destroy(h); // already destroyed: nothing happens
  assert.equal(ex.vm_push(h, Cmd.SetMaster, 0, 0, 0, 0, 0, 1, -1), 0);
  assert.equal(ex.vm_event_count(h), 0);
  assert.equal(ex.vm_left(h), 0);
});
