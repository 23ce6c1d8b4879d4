// The engine helpers on the real module: pictures and impulses as the native engine draws them,
// WasmEngine's sample attachment rules, and the kept module promise.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { WasmEngine, defaultImpulse, instantiateEngine, loadEngineModule, tablePictureFunction } from '../../src/engine/wasm.js';
import { CommandType } from '../../src/engine/commands.js';
import { blockById } from '../../src/generated/blocks.gen-1IsnkuPv.js';

const runner = process.env.VESKMURL_NATIVE_RUNNER;
const wasm = process.env.VESKMURL_WASM;
const skip = !(runner && wasm) && 'the native runner or veskmurl.wasm is not named';

function nativeDraw(requests) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'veskmurl-draw-'));
  try {
    fs.writeFileSync(path.join(work, 'r.json'), JSON.stringify(requests));
    execFileSync(runner, ['draw', path.join(work, 'r.json'), path.join(work, 'o.bin')]);
    const bytes = fs.readFileSync(path.join(work, 'o.bin'));
    return new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

test('table pictures and the default impulse are what the native engine draws', { skip }, () => {
  const module = new WebAssembly.Module(fs.readFileSync(wasm));
  const picture = tablePictureFunction(module, 64);
  const period = instantiateEngine(module).vm_table_period(3);
  const scale = period > 1 ? Math.min(1, 2 / period) : 1;
  assert.deepEqual(picture(3, 0.25), nativeDraw([{ op: 'picture', table: 3, position: 0.25, points: 64, scale }]));
  const impulse = defaultImpulse(module, 8000, 0.1);
  const native = nativeDraw([{ op: 'impulse', frames: 800, rate: 8000 }]);
  assert.deepEqual([impulse.left, impulse.right], [native.slice(0, 800), native.slice(800)]);
});

test('a sample is attached only to a block that takes one; a refused one frees nothing attached', { skip }, () => {
  const module = new WebAssembly.Module(fs.readFileSync(wasm));
  const engine = WasmEngine.fromModule(module, 48000, 1n);
  const sample = blockById.get('source.sample').index;
  assert.equal(engine.push({ type: CommandType.AddBlock, id: 1, blockType: sample }), true);
  engine.process(128);
  const audio = Float32Array.from({ length: 480 }, (_, i) => Math.sin(i / 10));
  assert.equal(engine.attachSample(1, audio, null, 48000), true);
  assert.equal(engine.attachSample(1, audio, audio.subarray(0, 100), 48000), true);
  assert.equal(engine.samples.get('0:1').length, 2);
  assert.equal(engine.attachSample(99, audio, null, 48000), false);
  assert.equal(engine.samples.has('0:99'), false);
  engine.dispose();
});

test('the module is fetched once; a failed fetch names the address and stays failed', async () => {
  const calls = [];
  const saved = globalThis.fetch;
  globalThis.fetch = async (url) => { calls.push(url); return { ok: false, status: 404 }; };
  try {
    await assert.rejects(loadEngineModule('http://127.0.0.1:1/veskmurl.wasm'), { message: 'fetch http://127.0.0.1:1/veskmurl.wasm: 404' });
    await assert.rejects(loadEngineModule('http://127.0.0.1:1/other.wasm'));
    assert.equal(calls.length, 1);
  } finally {
    globalThis.fetch = saved;
  }
});
