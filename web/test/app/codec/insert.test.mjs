import { test } from 'node:test';
import assert from 'node:assert/strict';
import { patchApplyPayload, remapForInsert, remapForStageInsert } from '../../../src/app/codec/insert.js';

const keysOf = (r) => r.blocks.map((b) => b.id);

test('insert keys: own key when free, else b + position, else own key with _2, _3', () => {
  const doc = { blocks: [{ id: 'x', type: 'source.tone' }, { id: 'y', type: 'source.tone' }] };
  const cases = [
    [[], ['x', 'y']],
    [['x'], ['b1', 'y']],
    [['x', 'b1'], ['x_2', 'y']],
    [['x', 'b1', 'x_2', 'y'], ['x_3', 'b2']],
    [['x', 'b1', 'x_2', 'y', 'b2'], ['x_3', 'y_2']],
  ];
  for (const [existing, expected] of cases) assert.deepEqual(keysOf(remapForInsert(doc, existing, { x: 0, y: 0 })), expected, existing.join());
  const keyless = { blocks: [{ type: 'source.tone' }, { type: 'source.tone' }, { id: '', type: 'source.tone' }] };
  assert.deepEqual(keysOf(remapForInsert(keyless, ['b1', 'b_2'], { x: 0, y: 0 })), ['b_3', 'b2', 'b3']);
  // A block re-keyed to b1 takes the key from a later block that owned it.
  assert.deepEqual(keysOf(remapForInsert({ blocks: [{ id: 'x' }, { id: 'b1' }] }, ['x'], {})), ['b1', 'b2']);
});

test('an insert centres the blocks on the point in whole cells and carries targets, labels, macros and refs', () => {
  const doc = {
    blocks: [
      { id: 'f', type: 'fx.filter', x: 2, y: 3, params: { frequency: 500 } },
      { id: 'l', type: 'fx.lfo', x: 7, params: { target: 'f:frequency' } },
      { id: 's', type: 'source.stage', x: 4, y: 8 },
      { id: 'n', type: 'source.sample', x: 4, y: 4, params: { track: 'file:a.wav' } },
    ],
    labels: [{ id: 'lab', text: 'hi', x: 1, y: 1 }],
    macros: [{ block: 's', blocks: [{ id: 'i', type: 'source.tone' }] }, { block: 'gone', blocks: [] }],
    refs: { 'file:a.wav': { provider: 'file', name: 'a.wav' } },
  };
  const r = remapForInsert(doc, ['f', 's'], { x: 10.4, y: -1 });
  // Box x 2..7 (centre 4.5), y 0..8 (centre 4): offset (round(5.9), round(-5)) = (6, -5).
  assert.deepEqual(r.blocks.map((b) => [b.id, b.x, b.y]), [['b1', 8, -2], ['l', 13, -5], ['b3', 10, 3], ['n', 10, -1]]);
  assert.equal(r.blocks[1].params.target, 'b1:frequency');
  assert.deepEqual(r.labels, [{ id: 'lab', text: 'hi', x: 7, y: -4 }]);
  assert.deepEqual(r.macros, [{ block: 'b3', blocks: [{ id: 'i', type: 'source.tone' }] }]);
  assert.deepEqual(r.refs, doc.refs);
  r.blocks[0].params.frequency = 1;
  r.macros[0].blocks[0].id = 'changed';
  r.refs['file:a.wav'].name = 'changed';
  assert.equal(doc.blocks[0].params.frequency, 500, 'params are copies');
  assert.equal(doc.macros[0].blocks[0].id, 'i', 'macros are copies');
  assert.equal(doc.refs['file:a.wav'].name, 'a.wav', 'refs are copies');
  assert.deepEqual(remapForInsert({ blocks: [] }, [], { x: 0, y: 0 }), { blocks: [], refs: {}, labels: [], macros: [] });
});

test('an insert into an open Stage leaves out Stage blocks and keeps the refs its blocks use', () => {
  const doc = {
    blocks: [
      { id: 's', type: 'source.stage', x: 0, y: 0 },
      { id: 'n', type: 'source.sample', x: 2, y: 0, params: { track: 'freesound:1' } },
      { id: 'q', type: 'no.such-type', x: 50, y: 0 },
    ],
    macros: [{ block: 's', blocks: [] }],
    refs: { 'freesound:1': { provider: 'freesound', id: 1 }, 'freesound:2': { provider: 'freesound', id: 2 } },
  };
  const r = remapForStageInsert(doc, ['n'], { x: 0, y: 0 });
  assert.deepEqual(r.blocks, [{ id: 'b1', type: 'source.sample', x: 0, y: 0, params: { track: 'freesound:1' } }]);
  assert.deepEqual(r.refs, { 'freesound:1': { provider: 'freesound', id: 1 } });
});

test('the open and insert payloads', () => {
  const doc = {
    format: 'veskmurl.patch', version: 2, seed: 5, tempo: 140, view: { x: 1, y: 2, zoom: 1 }, meta: { title: 'T' },
    connectionOrder: [['a', 'b']], labels: [], macros: [],
    blocks: [{ id: 'a', type: 'source.tone', x: 0, y: 0 }, { id: 'z', type: 'gone.type', x: 4, y: 0 }],
  };
  const open = patchApplyPayload(doc, 'open');
  assert.equal(open.message.mode, 'open');
  assert.deepEqual(JSON.parse(open.message.patch), {
    blocks: [{ id: 'a', type: 'source.tone', x: 0, y: 0 }], refs: {}, tempo: 140, connectionOrder: [['a', 'b']], view: { x: 1, y: 2, zoom: 1 },
  });
  const insert = patchApplyPayload({ ...doc, labels: [{ id: 'l', text: 'x', x: 0, y: 0 }] }, 'insert', ['a'], { x: 3, y: 3 });
  assert.deepEqual(JSON.parse(insert.message.patch), {
    blocks: [{ id: 'b1', type: 'source.tone', x: 3, y: 3 }], refs: {}, labels: [{ id: 'l', text: 'x', x: 3, y: 3 }],
  });
  assert.deepEqual(insert.keys, ['b1']);

  // What the native side would drop or strip does not travel: a keyless block on open, a text x.
  const odd = { blocks: [{ type: 'source.tone', x: 1 }, { id: 'k', type: 'source.tone', x: '3', y: 2 }] };
  const opened = patchApplyPayload(odd, 'open');
  assert.deepEqual(JSON.parse(opened.message.patch).blocks, [{ id: 'k', type: 'source.tone', y: 2 }]);
  assert.deepEqual(opened.keys, ['k']);
  const inserted = patchApplyPayload(odd, 'insert', [], { x: 0, y: 0 });
  assert.deepEqual(inserted.keys, ['b1', 'k'], 'an insert gives keyless blocks keys');
});
