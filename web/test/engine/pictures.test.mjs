import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createEnginePictures } from '../../src/engine/pictures.js';

const wasm = process.env.VESKMURL_WASM;

function placer(loadModule) {
  const changes = [];
  let wake = null;
  const pictures = createEnginePictures({ loadModule, onChange: (id) => { changes.push(id); wake?.(); } });
  const changed = () => new Promise((resolve) => { wake = resolve; });
  return { pictures, changes, changed };
}

test('a failed table picture is tried again at the next wavetable placement', async () => {
  let calls = 0;
  const { pictures } = placer(() => { calls += 1; return Promise.reject(new Error('fetch veskmurl.wasm: 404')); });
  const warn = console.warn;
  const warnings = [];
  console.warn = (...args) => warnings.push(args.join(' '));
  try {
    pictures.placed(1, { type: 'source.wavetable', params: {} });
    pictures.placed(2, { type: 'source.wavetable', params: {} }); // the first attempt is still under way
    await new Promise((r) => setTimeout(r, 0));
    pictures.placed(3, { type: 'source.wavetable', params: {} });
    await new Promise((r) => setTimeout(r, 0));
  } finally {
    console.warn = warn;
  }
  assert.equal(calls, 2);
  assert.equal(pictures.tablePicture, null);
  assert.match(warnings[0], /wavetable picture could not be made: fetch veskmurl.wasm: 404/);
});

test('pictures come from the engine: a table period and one impulse for every convolver without a sample',
  { skip: !wasm && 'VESKMURL_WASM is not set' }, async () => {
    const module = new WebAssembly.Module(fs.readFileSync(wasm));
    const { pictures, changes, changed } = placer(async () => module);
    let next = changed();
    pictures.placed(4, { type: 'source.wavetable', params: {} });
    await next;
    assert.equal(pictures.tablePicture(0, 0).length, 200);
    pictures.placed(5, { type: 'fx.convolver', params: { track: 'file:/ir.wav' } });
    next = changed();
    pictures.placed(6, { type: 'fx.convolver', params: {} });
    await next;
    const impulse = pictures.impulseOf();
    assert.equal(impulse.left.length, 120000);
    assert.ok(impulse.left.some((v) => v !== 0));
    assert.deepEqual(changes, [4, 6]);
  });
