// The engine's compiled catalogue table and the page's catalogue module must agree row for row and
// parameter for parameter: type numbers and parameter numbers mean the same in both.
// Usage: node catalogue_agree.test.mjs <path of catalogue_dump>
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

import {
  blockById, blockCatalogue, blockKinds, makerFileHost, paramTransforms,
} from '../../web/src/generated/blocks.gen-1IsnkuPv.js';

const dumpTool = process.argv[2];

test('engine table and page module agree', { skip: !dumpTool && 'no dump tool given' }, () => {
  const native = JSON.parse(execFileSync(dumpTool, { encoding: 'utf8' }));
  assert.equal(native.makerFileHost, makerFileHost);
  assert.equal(native.blocks.length, blockCatalogue.length);
  native.blocks.forEach((n, i) => {
    const row = blockCatalogue[i];
    const at = `type ${i} ${row.id}`;
    assert.equal(n.index, i, at);
    assert.equal(row.index, i, at);
    assert.equal(n.id, row.id, at);
    assert.equal(n.v1Type, row.v1Type ?? '', at);
    assert.equal(blockKinds[n.kind], row.kind, at);
    assert.equal(n.catchment, row.catchment, at);
    assert.equal(n.draft, row.draft ? 1 : 0, at);
    assert.deepEqual(n.outline, row.geometry.outline, at);
    assert.equal(n.params.length, row.params.length, at);
    n.params.forEach((np, j) => {
      const p = row.params[j];
      const where = `${at} param ${j} ${p.key}`;
      const numeric = typeof p.default === 'number' || typeof p.default === 'boolean';
      assert.equal(np.key, p.key, where);
      assert.equal(np.numericDefault, numeric ? 1 : 0, where);
      assert.equal(np.defaultValue, numeric ? Number(p.default) : 0, where);
      assert.equal(paramTransforms[np.transform], p.ui.transform, where);
      assert.equal(np.min, p.ui.min, where);
      assert.equal(np.max, p.ui.max, where);
      assert.equal(np.k, p.ui.k, where);
      assert.equal(np.logScale, p.ui.logScale ? 1 : 0, where);
    });
  });
});

test('page module columns', () => {
  assert.equal(blockCatalogue.length, 47);
  assert.equal(blockById.size, 47);
  const units = new Set(['ratio', 'enum', 'semitones', 'octaves', 'Hz', 's', 'dB', 'deg', 'beats', 'count',
    'steps', 'midi', 'bitmask', null]);
  for (const row of blockCatalogue) {
    assert.equal(blockById.get(row.id), row);
    assert.ok(['source', 'effect', 'power', 'interaction'].includes(row.category), row.id);
    for (const field of ['name', 'description', 'menuId'])
      assert.equal(typeof row[field], 'string', `${row.id} ${field}`);
    assert.equal(row.geometry.units, 'grid');
    assert.equal(row.geometry.unitsPerGrid, 14.999999999999998);
    assert.ok(row.geometry.layers.length > 0, row.id);
    for (const p of row.params) {
      assert.ok(units.has(p.unit), `${row.id} ${p.key} unit`);
      assert.deepEqual(Object.keys(p.ui), ['transform', 'min', 'max', 'k', 'logScale']);
      if (p.ui.transform === 'None')
        assert.deepEqual([p.ui.min, p.ui.max, p.ui.k], [0, 0, 0], `${row.id} ${p.key}`);
    }
  }
  assert.equal(blockById.get('source.tone').menuId, 'ToneSource');
  assert.equal(blockById.get('fx.chord').v1Type, null);
  assert.equal(blockById.get('power.gate').geometry.openLayers.length, 2);
  assert.deepEqual(Object.keys(blockById.get('source.recorder').geometry.overlays[0].states),
    ['idle', 'hover', 'recording']);
  assert.ok(!/\$\{/.test(JSON.stringify(blockCatalogue)), 'every shared text is filled in');
});

test('real text defaults live in the page module', () => {
  const def = (id, key) => blockById.get(id).params.find((p) => p.key === key).default;
  assert.equal(def('source.granular', 'track'), `${makerFileHost}samples/sequence_fuzz_pad2.wav`);
  assert.equal(def('source.granular', 'trackName'), 'Fuzz Pad 2');
  for (const id of ['source.sample', 'fx.convolver']) {
    assert.equal(def(id, 'track'), `${makerFileHost}impulse-responses/teufelsberg01.wav`);
    assert.equal(def(id, 'trackName'), 'TEUFELSBERG');
  }
  assert.deepEqual(def('source.sample-gen', 'seed'), {});
  assert.equal(def('source.sample', 'endPosition'), null);
  assert.equal(def('input.midi-controller', 'device'), '');
  assert.equal(def('source.microphone', 'monitor'), true);
});

test('the catalogue cannot be changed by accident', () => {
  const tone = blockById.get('source.tone');
  assert.ok(Object.isFrozen(blockCatalogue) && Object.isFrozen(tone) && Object.isFrozen(tone.params[0].ui));
  assert.throws(() => { blockById.get('source.sample-gen').params.find((p) => p.key === 'seed').default.x = 1; },
    TypeError);
});
