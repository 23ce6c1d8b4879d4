// The generator refuses a data file that would give a broken table, naming the row at fault.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';

import { loadCatalogue, renderCpp } from '../../engine/catalogue/generate.mjs';

const dataText = fs.readFileSync(fileURLToPath(new URL('../../engine/catalogue/catalogue.json', import.meta.url)), 'utf8');
const edited = (change) => { const data = JSON.parse(dataText); change(data); return JSON.stringify(data); };
const block = (data, id) => data.blocks.find((b) => b.id === id);
const param = (data, id, key) => block(data, id).params.find((p) => p.key === key);

test('the committed data file loads', () => {
  const { rows } = loadCatalogue(dataText);
  assert.equal(rows.length, 47);
  assert.equal(rows[8].id, 'source.tone');
});

test('bad data is refused', () => {
  const cases = [
    ['a missing row', (d) => d.blocks.pop(), /47 block types/],
    ['a duplicate id', (d) => { d.blocks[1].id = d.blocks[0].id; }, /duplicate id/],
    ['an unknown kind', (d) => { d.blocks[0].kind = 'speaker'; }, /unknown kind/],
    ['a sixteenth parameter', (d) => { for (let i = 0; i < 2; i++) block(d, 'fx.random-note').params.push({ key: `x${i}`, default: 0 }); }, /at most 15/],
    ['a duplicate key', (d) => { block(d, 'fx.chomp').params[1].key = 'rate'; }, /duplicate parameter key/],
    ['an empty range', (d) => { param(d, 'fx.chomp', 'gain').ui.max = 0; }, /min < max/],
    ['a log range from 0', (d) => { param(d, 'fx.lfo', 'depth').ui.logScale = true; }, /logScale/],
    ['a transform without its constant', (d) => { delete param(d, 'fx.chomp', 'rate').ui.k; }, /k must be/],
    ['an unknown transform', (d) => { param(d, 'fx.chomp', 'gain').ui.transform = 'Square'; }, /transform/],
    ['an automatable text', (d) => { param(d, 'fx.convolver', 'track').ui = { transform: 'Identity', min: 0, max: 1 }; }, /numeric or boolean/],
    ['an unknown unit', (d) => { param(d, 'fx.chomp', 'gain').unit = 'volts'; }, /unknown unit/],
    ['an unknown shared text', (d) => { param(d, 'source.sample', 'track').default = '${nowhere}x.wav'; }, /unknown shared text/],
    ['an outline point not exact in single precision', (d) => { block(d, 'power.void').geometry.outline[0] = [0.1, 0]; }, /single precision/],
    ['a short outline', (d) => { block(d, 'power.void').geometry.outline.length = 2; }, /at least 3/],
    ['a palette out of range', (d) => { block(d, 'power.void').geometry.layers[0].palette = 40; }, /palette/],
  ];
  for (const [what, change, message] of cases)
    assert.throws(() => loadCatalogue(edited(change)), message, what);
});

test('numbers reach the engine table unchanged', () => {
  const text = renderCpp(loadCatalogue(edited((d) => {
    param(d, 'fx.chomp', 'Q').default = 0.1 + 0.2;
    param(d, 'fx.chomp', 'gain').default = 1e-7;
  })));
  assert.match(text, /\{ "Q", 0\.30000000000000004, 1, T::Identity/);
  assert.match(text, /\{ "gain", 1e-7, 1, T::Identity/);
  assert.match(text, /\{ "rate", 13\.0, 1, T::SubtractFrom, 1\.0, 100\.0, 101\.0, 0 \}/);
});
