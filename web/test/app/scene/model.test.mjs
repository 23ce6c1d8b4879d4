import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeScene } from './fixture.mjs';
import { blockById } from '../../../src/generated/blocks.gen-1IsnkuPv.js';
import { starPosition } from '../../../src/app/scene/keys.js';
import { CommandType } from '../../../src/engine/commands.js';
import { paramIndex } from '../../../src/engine/compiler.js';

const T = CommandType;
const paramOf = (type, key) => blockById.get(type).params.findIndex((p) => p.key === key);

test('new blocks take ids from 1 and keys b1, b2 ...; a taken key gets _2, _3', () => {
  const { scene } = makeScene();
  assert.deepEqual([1, 2, 3].map(() => scene.createBlock('source.tone', 0, 0)), [1, 2, 3]);
  assert.deepEqual([...scene.blocks.values()].map((r) => r.key), ['b1', 'b2', 'b3']);
  scene.createBlock('source.tone', 0, 0, {}, 'b1');
  scene.createBlock('source.tone', 0, 0, {}, 'b1');
  assert.deepEqual([scene.keyOfId(4), scene.keyOfId(5)], ['b1_2', 'b1_3']);
  assert.throws(() => scene.createBlock('fx.nope', 0, 0), { message: 'VeskMurl: no block type fx.nope' });
  assert.equal(scene.blockCount, 5);
});

test('after a load the ids follow the native map and keys of the document are never reused', () => {
  const { scene, sent } = makeScene();
  scene.loadDocument({
    tempo: 96,
    blocks: [
      { id: 'lead', type: 'source.tone', x: 1, y: 2 },
      { id: 'b8', type: 'fx.unknown-kind', x: 0, y: 0 },
      { id: 'b9', type: 'source.noise', x: 'x' },
    ],
  }, { lead: 7, b9: 3 });
  assert.deepEqual(sent.direct, [{ type: T.Tempo, id: 0, value: 96, x: -1 }]);
  assert.deepEqual(sent.scene, []);
  assert.deepEqual([...scene.blocks].map(([id, r]) => [id, r.key, r.x, r.y]), [[7, 'lead', 1, 2], [3, 'b9', 0, 0]]);
  const id = scene.createBlock('source.tone', 0, 0);
  assert.equal(id, 8);
  assert.equal(scene.keyOfId(8), 'b8_2'); // "b8" belongs to the skipped block
});

test('creation sends samples hello, AddBlock and numeric SetParams in catalogue order', async () => {
  const { scene, sent } = makeScene();
  const id = scene.createFromMenu('ParticleEmitter', 2, 3);
  assert.deepEqual(sent.events[0], { name: 'vm_samplesHello', payload: {} });
  assert.deepEqual(sent.scene[0], { type: T.AddBlock, id, blockType: blockById.get('power.emitter').index, x: 2, y: 3, key: 'b1' });
  assert.deepEqual(sent.scene[1], { type: T.SetParam, id, param: paramOf('power.emitter', 'sync'), value: 1 });
  assert.equal(scene.undoDepth(), 1);
  const s = makeScene();
  s.scene.createBlock('source.sample', 0, 0, { volume: 0.5, reverse: false, track: 'file:a.wav', region: { a: 1 }, loop: NaN });
  assert.deepEqual(s.sent.scene.slice(1).map((c) => [c.param, c.value]),
    [[paramOf('source.sample', 'reverse'), 0], [paramOf('source.sample', 'volume'), 0.5]]);
});

test('edits write only what changes and send one command each', () => {
  const { scene, sent, clear } = makeScene();
  const id = scene.createBlock('fx.filter', 0, 0, { frequency: 400 });
  const versions = [];
  scene.subscribe((c) => versions.push(c.kind));
  clear();
  scene.moveBlock(id, 0, 0);
  scene.setParam(id, 'frequency', 400);
  assert.deepEqual(sent.scene, []);
  assert.deepEqual(versions, []);
  scene.moveBlock(id, 1, 2);
  scene.setParams(id, { frequency: 800, label: 'text', Q: true });
  assert.deepEqual(sent.scene, [
    { type: T.MoveBlock, id, x: 1, y: 2 },
    { type: T.SetParam, id, param: paramOf('fx.filter', 'frequency'), value: 800 },
    { type: T.SetParam, id, param: paramOf('fx.filter', 'Q'), value: 1 },
  ]);
  assert.equal(scene.uiBlocks.get(id).Position.x, 1);
});

test('LFO targets go out once per turn, with targetBlock 0 for LFOs aimed at nothing', () => {
  const { scene, sent, timers, clear } = makeScene();
  const lfo = scene.createBlock('fx.lfo', 0, 0);
  const other = scene.createBlock('fx.lfo', 0, 3);
  const filter = scene.createBlock('fx.filter', 3, 0);
  timers.flush();
  clear();
  scene.setTarget(lfo, { id: filter, param: 'frequency' });
  scene.setTarget(other, { id: filter, param: 'Q' });
  scene.setTarget(other, null);
  assert.deepEqual(scene.targetOf(lfo), { id: filter, param: 'frequency' });
  assert.equal(scene.targetOf(other), null);
  timers.flush();
  assert.deepEqual(sent.scene, [
    { type: T.SetParam, id: lfo, param: paramOf('fx.lfo', 'targetBlock'), value: filter, atSample: -1 },
    { type: T.SetParam, id: lfo, param: paramOf('fx.lfo', 'targetParam'), value: paramOf('fx.filter', 'frequency'), atSample: -1 },
    { type: T.SetParam, id: other, param: paramOf('fx.lfo', 'targetBlock'), value: 0 },
  ]);
});

// Each entry kind forwards and back: the blocks, their keys and positions, and what is sent.
const stateOf = (scene) => [...scene.blocks].map(([, r]) => `${r.key}:${r.type}@${r.x},${r.y}`).sort();
const undoCases = [
  ['add', (s) => { s.createFromMenu('ToneSource', 1, 1); }],
  ['remove', (s) => { s.deleteWithUndo([1], [{ x: -5, y: -5 }]); }],
  ['move', (s) => { s.moveBlock(1, 9, 9); s.moveBlock(2, 8, 8); s.recordMoves([{ id: 1, x: 0, y: 0 }, { id: 2, x: 4, y: 0 }]); }],
  ['stage', (s) => {
    const gone = [s.snapshot(2)];
    s.removeBlock(2);
    const stage = s.createBlock('source.stage', 5, 5);
    s.macros.set(s.keyOfId(stage), { block: s.keyOfId(stage), blocks: [{ id: 'b2', type: 'fx.filter', x: 0, y: 0 }] });
    s.recordStage(gone, [], null, s.stageSnapshot(stage));
  }],
];

for (const [kind, act] of undoCases) {
  test(`undo and redo of a ${kind} entry restore each side`, () => {
    const { scene, sent, clear } = makeScene();
    scene.createBlock('source.tone', 0, 0);
    scene.createBlock('fx.filter', 4, 0);
    const before = stateOf(scene);
    act(scene);
    const afterAct = stateOf(scene);
    assert.equal(scene.undoDepth(), 1);
    clear();
    assert.equal(scene.undo(), true);
    assert.deepEqual(stateOf(scene), kind === 'remove' ? ['b1:source.tone@-5,-5', 'b2:fx.filter@4,0'] : before);
    assert.ok(sent.scene.length > 0, 'undo reaches the engine');
    assert.equal(scene.redo(), true);
    assert.deepEqual(stateOf(scene), afterAct);
    assert.equal(scene.undo(), true);
    assert.equal(scene.undo(), false);
  });
}

test('one options edit from press to release is one undo step; undo sends the old value, a missing one as its default', () => {
  const { scene, sent, clear } = makeScene();
  const tone = scene.createBlock('source.tone', 0, 0);
  const transpose = paramIndex(blockById.get('source.tone').index, 'transpose');
  const depth = scene.undoDepth();
  scene.beginParamEdit(tone);
  for (const value of [3, 7, 12]) scene.setParam(tone, 'transpose', value);
  assert.equal(scene.endParamEdit(), true);
  assert.equal(scene.undoDepth(), depth + 1);
  clear();
  assert.equal(scene.undo(), true);
  assert.equal(scene.blockById(tone).params.transpose, 0);
  assert.deepEqual(sent.scene.filter((c) => c.type === CommandType.SetParam).map((c) => [c.param, c.value]), [[transpose, 0]]);
  assert.equal(scene.redo(), true);
  assert.equal(scene.blockById(tone).params.transpose, 12);
  // A press that changes nothing adds no step, and neither does one whose block went.
  scene.beginParamEdit(tone);
  assert.equal(scene.endParamEdit(), false);
  scene.beginParamEdit(tone);
  scene.setParam(tone, 'transpose', 5);
  scene.removeBlock(tone);
  assert.equal(scene.endParamEdit(), false);
  assert.equal(scene.undoDepth(), depth + 1);
});

test('undo of a Stage wrap brings back the Stage contents that were there before', () => {
  const { scene } = makeScene();
  const stage = scene.createBlock('source.stage', 0, 0);
  const key = scene.keyOfId(stage);
  scene.macros.set(key, { block: key, blocks: [{ id: 'i1', type: 'source.tone' }] });
  const before = scene.stageSnapshot(stage);
  scene.macros.set(key, { block: key, blocks: [{ id: 'i1', type: 'source.tone' }, { id: 'i2', type: 'fx.filter' }] });
  scene.recordStage([], [], before, scene.stageSnapshot(stage));
  scene.undo();
  assert.deepEqual(scene.macros.get(key).blocks.map((b) => b.id), ['i1']);
  scene.redo();
  assert.deepEqual(scene.macros.get(key).blocks.map((b) => b.id), ['i1', 'i2']);
});

test('recreated and duplicated sample blocks carry their sample texts on the AddBlock', () => {
  const { scene, sent, clear } = makeScene();
  const id = scene.createBlock('source.sample', 0, 0, { track: 'file:/a.wav', trackName: 'A', permalink: 'p', volume: 1 });
  scene.deleteWithUndo([id]);
  clear();
  scene.undo();
  const add = sent.scene.find((c) => c.type === T.AddBlock);
  assert.deepEqual([add.key, add.track, add.trackName, add.permalink, add.user], ['b1', 'file:/a.wav', 'A', 'p', undefined]);
  clear();
  const copies = scene.duplicate([scene.idOfKey('b1')], 2, 0);
  const dup = sent.scene.find((c) => c.type === T.AddBlock);
  assert.deepEqual([dup.id, dup.key, dup.x, dup.track], [copies.get(scene.idOfKey('b1')), 'b3', 2, 'file:/a.wav']);
  const fresh = makeScene();
  fresh.scene.createBlock('source.sample', 0, 0, { track: 'file:/a.wav' });
  assert.equal(fresh.sent.scene[0].track, undefined);
});

test('the history keeps 100 entries and any new entry clears redo', () => {
  const { scene } = makeScene();
  for (let i = 0; i < 101; i += 1) scene.createFromMenu('ToneSource', i, 0);
  assert.equal(scene.undoDepth(), 100);
  while (scene.undo());
  assert.equal(scene.blockCount, 1); // the first block's entry was dropped
  assert.equal(scene.history.redoDepth, 100);
  scene.createFromMenu('Noise', 0, 0);
  assert.equal(scene.history.redoDepth, 0);
});

test('undo of a trash delete puts the block back where the drag began, with its key', () => {
  const { scene } = makeScene();
  const id = scene.createBlock('source.tone', 0, 0);
  scene.moveBlock(id, 30, 30);
  scene.deleteWithUndo([id], [{ x: 0, y: 0 }]);
  scene.undo();
  assert.deepEqual([...scene.blocks.values()].map((r) => [r.key, r.x, r.y]), [['b1', 0, 0]]);
});

test('export of a loaded document gives the document back', () => {
  const document = {
    format: 'veskmurl.patch', version: 2, seed: 5, tempo: 110,
    blocks: [
      { id: 'st', type: 'source.stage', x: 0, y: 0, params: { gain: 1 } },
      { id: 't', type: 'source.sample', x: 2.5, y: -1, params: { track: 'freesound:1', region: { start: 0.1 } } },
    ],
    refs: { 'freesound:1': { provider: 'freesound', id: 1, name: 'one' } },
    connectionOrder: [['t', 'st']],
    labels: [{ id: 'l1', x: 1, y: 1, text: 'hi' }],
    macros: [{ block: 'st', blocks: [{ id: 'i', type: 'source.tone', x: 0, y: 0, params: {} }] }],
    sources: [{ id: 'site1', rev: 2, title: 'T', by: 'me', blocks: ['t'] }],
    view: { x: 1.234, y: -2, zoom: 1.5 },
  };
  const { scene } = makeScene();
  scene.loadDocument(structuredClone(document), { st: 1, t: 2 });
  assert.deepEqual(scene.exportDocument(), document);
});

test('export drops refs, pairs, sources and macros that name nothing', () => {
  const { scene } = makeScene();
  scene.loadDocument({
    blocks: [{ id: 'a', type: 'source.tone' }],
    refs: { unused: { provider: 'x' }, noProvider: {} },
    connectionOrder: [['a', 'gone']],
    macros: [{ block: 'gone', blocks: [{ id: 'i', type: 'source.tone' }] }, { block: 'a', blocks: [] }, 'bad'],
    sources: [{ id: 's', blocks: ['gone', 3] }, { id: 7, blocks: [] }],
  });
  const doc = scene.exportDocument();
  assert.deepEqual(Object.keys(doc), ['format', 'version', 'seed', 'blocks', 'connectionOrder', 'view']);
  assert.deepEqual(doc.connectionOrder, []);
});

test('documents from outside are type-checked: wrong-typed keys go, only numbers and booleans become values', () => {
  const { scene, sent } = makeScene();
  scene.loadDocument({
    blocks: [
      { id: 'a', type: 'source.sample', x: '3', y: 4, params: { track: 7, volume: '0.5', reverse: true } },
      { id: 5, type: 'source.tone' },
      'junk',
    ],
    tempo: '120',
  });
  assert.deepEqual([...scene.blocks.values()].map((r) => [r.key, r.x, r.y, r.params]), [['a', 0, 4, { volume: '0.5', reverse: true }]]);
  assert.deepEqual(sent.direct, []);
  const copy = scene.duplicate([scene.idOfKey('a')], 1, 1);
  const commands = sent.scene.filter((c) => c.id === copy.get(scene.idOfKey('a')) && c.type === T.SetParam);
  assert.deepEqual(commands.map((c) => c.value), [1]);
});

test('Stage contents sync: at most one vm_macros per 50 ms, none when unchanged', () => {
  const { scene, sent, timers } = makeScene();
  const stage = scene.createBlock('source.stage', 0, 0);
  const key = scene.keyOfId(stage);
  timers.advance(100);
  assert.deepEqual(sent.events.filter((e) => e.name === 'vm_macros'), []);
  scene.macros.set(key, { block: key, blocks: [{ id: 'i', type: 'source.tone' }] });
  scene.moveBlock(stage, 1, 0);
  timers.advance(20);
  scene.moveBlock(stage, 2, 0);
  timers.advance(100);
  const macros = sent.events.filter((e) => e.name === 'vm_macros');
  assert.equal(macros.length, 1);
  assert.equal(macros[0].payload.macros[0].block, key);
  scene.moveBlock(stage, 3, 0);
  timers.advance(100);
  assert.equal(sent.events.filter((e) => e.name === 'vm_macros').length, 1);
});

test('reset removes every block, resets the engine and forgets the history', () => {
  const { scene, sent, clear } = makeScene();
  scene.createFromMenu('ToneSource', 0, 0);
  scene.createFromMenu('Noise', 1, 0);
  scene.view = { x: 5, y: 5, zoom: 2 };
  clear();
  scene.resetScene();
  assert.deepEqual(sent.scene.map((c) => c.type), [T.RemoveBlock, T.RemoveBlock]);
  assert.deepEqual(sent.direct, [{ type: T.Reset, id: 0 }]);
  assert.deepEqual([scene.blockCount, scene.undoDepth(), scene.view], [0, 0, { x: 0, y: 0, zoom: 1 }]);
});

test('void stars follow the scatter formula', () => {
  // Worked by hand from the formula for id 1.
  let t = Math.imul(1, 2654435761) >>> 0;
  const next = () => { t = (Math.imul(t, 1664525) + 1013904223) >>> 0; return t / 2 ** 32; };
  const r = Math.round(10 * next());
  const i = Math.round((10 - r) * next());
  const expected = { x: next() < 0.5 ? -r : r, y: next() < 0.5 ? -i : i };
  assert.deepEqual(starPosition(1), expected);
  for (let id = 1; id < 200; id += 1) {
    const { x, y } = starPosition(id);
    assert.ok(Math.abs(x) <= 10 && Math.abs(y) <= 10 - Math.abs(x), `star of ${id}`);
  }
  const { scene } = makeScene();
  const id = scene.createBlock('power.void', 0, 0);
  assert.deepEqual(scene.stars.get(id), starPosition(id));
});

test('connected ids come from the last snapshot', () => {
  const { scene } = makeScene();
  scene.setConnections(Uint32Array.from([1, 2, 3, 1, 4, 5]));
  assert.deepEqual(scene.connectedIds(1), [2, 3]);
  assert.deepEqual(scene.connectedIds(9), []);
});

test('a sample generator gets a random sound unless it has one or is restored', () => {
  const { scene } = makeScene();
  const made = scene.createBlock('source.sample-gen', 0, 0);
  assert.equal(scene.blockById(made).params.sound, 500);
  const kept = scene.createBlock('source.sample-gen', 0, 0, { sound: 3 });
  assert.equal(scene.blockById(kept).params.sound, 3);
  const restored = scene.createBlock('source.sample-gen', 0, 0, {}, null, true);
  assert.equal(scene.blockById(restored).params.sound, undefined);
});

test('a duplicated Stage gets a copy of its contents under the new key and is filled once, with them', () => {
  const fills = [];
  const { scene } = makeScene({ fillStage: (id, record) => fills.push([id, scene.macros.get(record.key)?.blocks.length ?? 0]) });
  const stage = scene.createBlock('source.stage', 0, 0);
  scene.macros.set('b1', { block: 'b1', blocks: [{ id: 'i', type: 'source.tone' }] });
  fills.length = 0;
  const copies = scene.duplicate([stage], 3, 0);
  const newId = copies.get(stage);
  assert.deepEqual(fills, [[newId, 1]]);
  assert.deepEqual(scene.macros.get(scene.keyOfId(newId)), { block: 'b2', blocks: [{ id: 'i', type: 'source.tone' }] });
  scene.macros.get('b2').blocks[0].id = 'changed';
  assert.equal(scene.macros.get('b1').blocks[0].id, 'i');
});
