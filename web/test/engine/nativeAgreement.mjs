// The page's patch compiler against the native patch loader: every document of the identity
// corpus, of web/patches and of the edge-case table below gives the same commands (type, id,
// block type, position, parameter, value, due sample, stage and order), the same seed, or the
// same error text. The native side is tests/wasm's runner ("compile").
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { cases } from '../../../tests/wasm/corpus.mjs';
import { compilePatch } from '../../src/engine/compiler.js';
import { commandFields } from '../../src/engine/commands.js';

const runner = process.env.VESKMURL_NATIVE_RUNNER;
const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'veskmurl-agree-'));

function native(document, name) {
  const inFile = path.join(work, `${name}.in.json`);
  const outFile = path.join(work, `${name}.out.json`);
  fs.writeFileSync(inFile, JSON.stringify({ patch: document }));
  try {
    execFileSync(runner, ['compile', inFile, outFile], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (err) {
    return { error: String(err.stderr).trim().replace(/^patch: /, '') };
  }
  const raw = fs.readFileSync(outFile, 'utf8');
  const out = JSON.parse(raw);
  return {
    seed: BigInt(raw.match(/"seed":(\d+)/)[1]),
    commands: out.actions.map((a) => [a.stage, ...a.c]),
  };
}

function page(document) {
  try {
    const compiled = compilePatch(document);
    return { seed: compiled.seed, commands: compiled.commands.map((c) => [c.stage ?? 0, ...commandFields(c)]) };
  } catch (err) {
    return { error: err.message };
  }
}

const tone = (id, x, y, params) => ({ id, type: 'source.tone', x, y, params });
const edgeCases = {
  'no blocks array and a wrong version': { version: 1, blocks: {} },
  'version 1': { version: 1, blocks: [] },
  'version 2.0 and no blocks': { version: 2.0, blocks: [] },
  'unknown type': { blocks: [{ id: 'a', type: 'fx.nope' }] },
  'type that is not text': { blocks: [{ id: 'a', type: 7 }] },
  'block without a type': { blocks: [{ id: 'a' }] },
  'duplicate id': { blocks: [tone('a', 0, 0), tone('a', 1, 0)] },
  'seed as text, fractional and negative': { seed: 'abc', blocks: [] },
  'fractional seed': { seed: 7.9, blocks: [] },
  'negative seed': { seed: -3, blocks: [] },
  'tempo as text': { tempo: 'fast', blocks: [tone('a', 0, 0)] },
  'params in byte order, unknown keys, texts and booleans': {
    tempo: 120,
    blocks: [tone('t', 1.5, -2, { wave: 3, transpose: 2, fine: true, waveform: 'x', Zed: 1 }), { id: 'n', type: 'source.noise', x: 'bad' }],
  },
  'LFO targets split at the first colon, unknown targets skipped': {
    blocks: [
      { id: 'l1', type: 'fx.lfo', x: 0, y: 0, params: { target: 'f:frequency', targetBlock: 9, targetParam: 9 } },
      { id: 'f', type: 'fx.filter', x: 2, y: 0 },
      { id: 'l2', type: 'fx.lfo', x: 0, y: 2, params: { target: 'f:nope' } },
      { id: 'l3', type: 'fx.lfo', x: 0, y: 4, params: { target: 'f' } },
      { id: 'l4', type: 'fx.lfo', x: 0, y: 6, params: { target: 'a:b:fine' } },
      { id: 'a:b', type: 'source.tone', x: 4, y: 0 },
    ],
  },
  'connection order with unknown and malformed pairs': {
    blocks: [tone('a', 0, 0), { id: 'f', type: 'fx.filter', x: 2, y: 0 }],
    connectionOrder: [['a', 'f'], ['a', 'zz'], ['a'], 'af', [1, 2]],
  },
  'two macros for one stage, an unknown stage': {
    blocks: [{ id: 's', type: 'source.stage', x: 0, y: 0 }, tone('t', 3, 0)],
    macros: [
      { block: 's', blocks: [tone('i', 0, 0, { fine: 1 })], connectionOrder: [] },
      { block: 's', blocks: [tone('j', 0, 0)] },
      { block: 'nope', blocks: [tone('k', 0, 0)] },
      { block: 5, blocks: [] },
    ],
  },
  'a stage whose contents fail': {
    blocks: [{ id: 's', type: 'source.stage' }],
    macros: [{ block: 's', blocks: [{ id: 'x', type: 'fx.nope' }] }],
  },
};

const documents = [
  ...cases.map((c) => [`corpus: ${c.name}`, c.patch]),
  ...fs.readdirSync(path.join(webRoot, 'patches')).map((f) => [`web/patches/${f}`, JSON.parse(fs.readFileSync(path.join(webRoot, 'patches', f), 'utf8'))]),
  ...Object.entries(edgeCases),
];

test('the page compiles every document as the native loader does', { skip: !runner && 'VESKMURL_NATIVE_RUNNER is not set' }, () => {
  documents.forEach(([name, document], i) => {
    const expected = native(document, `doc${i}`);
    const actual = page(document);
    assert.deepEqual(actual, expected, name);
  });
  fs.rmSync(work, { recursive: true, force: true });
});
