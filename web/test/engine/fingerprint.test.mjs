// The page's engine helpers against the native engine: the render fingerprint of a patch, and the
// hash helpers against known FNV-1a values.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { fnv1a64, fnvCombine, hex16 } from '../../src/engine/hash.js';
import { compilePatch } from '../../src/engine/compiler.js';
import { renderFingerprint } from '../../src/engine/fingerprint.js';
import { nativeFingerprint } from './nativeRender.mjs';

const runner = process.env.VESKMURL_NATIVE_RUNNER;
const wasm = process.env.VESKMURL_WASM;
const patches = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../patches');

test('FNV-1a 64 matches its published values', () => {
  const bytes = (s) => new TextEncoder().encode(s);
  assert.equal(hex16(fnv1a64(bytes(''))), 'cbf29ce484222325');
  assert.equal(hex16(fnv1a64(bytes('a'))), 'af63dc4c8601ec8c');
  assert.equal(hex16(fnv1a64(bytes('foobar'))), '85944171f73967e8');
  const le = new Uint8Array(8);
  new DataView(le.buffer).setBigUint64(0, 0x0102030405060708n, true);
  assert.equal(fnvCombine(7n, 0x0102030405060708n), fnv1a64(le, 7n));
  assert.equal(hex16(0x1n), '0000000000000001');
});

test('the page renders a patch to the native engine\'s fingerprint', { skip: !(runner && wasm) && 'the native runner or veskmurl.wasm is not named' }, () => {
  const module = new WebAssembly.Module(fs.readFileSync(wasm));
  const document = JSON.parse(fs.readFileSync(path.join(patches, '04-rotating-sequencer.veskmurl'), 'utf8'));
  const compiled = compilePatch(document);
  const page = renderFingerprint(module, { seed: compiled.seed, commands: compiled.commands, seconds: 2 });
  const native = nativeFingerprint(runner, document, { seconds: 2 });
  assert.ok(native.peak > 0.001, 'the patch sounds');
  assert.deepEqual(page, native);
});
