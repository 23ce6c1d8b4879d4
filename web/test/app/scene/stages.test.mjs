import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeScene } from './fixture.mjs';
import { Stages } from '../../../src/app/scene/stages.js';
import { Labels, freeLabelId, sanitizeLabels, withFreeIds } from '../../../src/app/scene/labels.js';

function setup(document) {
  const fixture = makeScene();
  const { scene, sent, timers } = fixture;
  const events = [];
  const labels = new Labels(scene, { emit: (name, payload) => events.push({ name, payload }), queue: (fn) => timers.queueMicrotask(fn) });
  const stages = new Stages(scene, {
    emit: (name, payload) => events.push({ name, payload }),
    selectedLabels: () => [...labels.selected],
    clearSelection: () => scene.selection.clear(),
  });
  if (document) {
    scene.loadDocument(document, Object.fromEntries(document.blocks.map((b, i) => [b.id, i + 1])));
    scene.rememberMacrosText(JSON.stringify(scene.exportMacros())); // as the bridge does on vm_patch
  }
  return { scene, sent, timers, events, labels, stages };
}

const b = (id, type, x, y, params = {}) => ({ id, type, x, y, params });

test('wrapping refuses while a Stage is open, with a Stage among the blocks, or with none left', () => {
  const { scene, stages } = setup({ version: 2, blocks: [b('s', 'source.stage', 0, 0), b('t', 'source.tone', 3, 0)] });
  assert.equal(stages.wrap([1, 2]), false, 'a Stage cannot go into a Stage');
  assert.equal(stages.wrap([99]), false);
  assert.ok(stages.openStage(1));
  assert.equal(stages.wrap([...scene.blocks.keys()]), false);
  assert.equal(stages.addTo(1, [2]), false);
});

test('wrapping takes the pairs inside and the selected labels, drops LFO target ids, and one undo brings all back', () => {
  const { scene, labels, stages, timers, events } = setup({
    version: 2,
    blocks: [b('a', 'fx.lfo', 2, 3, { targetBlock: 7, targetParam: 2, target: 'b:frequency' }), b('b', 'fx.filter', 4, 5), b('c', 'fx.reverb', 6, 7)],
    connectionOrder: [['a', 'b'], ['b', 'c']],
    labels: [{ id: 'l1', text: 'IN', x: 4, y: 4 }, { id: 'l2', text: 'OUT', x: 9, y: 9 }],
  });
  labels.selected.add('l1');
  assert.ok(stages.wrap([1, 2]));
  const key = [...scene.blocks.values()].find((r) => r.type === 'source.stage').key;
  const contents = scene.macros.get(key);
  assert.deepEqual(contents.blocks[0].params, { target: 'b:frequency' });
  assert.deepEqual(contents.blocks.map((x) => [x.id, x.x, x.y]), [['a', -1, -1], ['b', 1, 1]]);
  assert.deepEqual(contents.connectionOrder, [['a', 'b']]);
  assert.deepEqual(contents.labels, [{ id: 'l1', text: 'IN', x: 1, y: 0 }]);
  timers.flush();
  assert.deepEqual(events.filter((e) => e.name === 'vm_labels').at(-1).payload.labels.map((l) => l.id), ['l2']);
  scene.undo();
  assert.deepEqual([...scene.blocks.values()].map((r) => r.key).sort(), ['a', 'b', 'c']);
  assert.deepEqual(scene.labels.map((l) => l.id).sort(), ['l1', 'l2']);
  assert.equal(scene.macros.has(key), false);
  scene.redo();
  assert.deepEqual([...scene.blocks.values()].map((r) => r.type).sort(), ['fx.reverb', 'source.stage']);
});

test('open and close: the top scene and its undo list are put aside, the contents come back with their ids and edits', () => {
  const { scene, stages, events, timers, sent } = setup({
    version: 2, blocks: [b('s', 'source.stage', 0, 0), b('t', 'source.tone', 5, 0)],
    macros: [{ block: 's', blocks: [b('x', 'fx.filter', 1, 1), b('u', 'fx.unknown', 0, 0)] }],
  });
  scene.setStageIds('s', { x: 4 });
  scene.moveBlock(2, 6, 0);
  scene.recordMoves([{ id: 2, x: 5, y: 0 }]);
  assert.ok(stages.openStage(1));
  assert.equal(scene.openStageId, 1);
  assert.equal(scene.undoDepth(), 0);
  assert.equal(scene.idOfKey('x'), 4, 'the Stage id map gives the inner ids');
  assert.equal(scene.counter, 5);
  scene.moveBlock(4, 2, 1);
  assert.equal(sent.scene.at(-1).id, 4);
  // Exported while open: the top document with the Stage's current contents (the unknown block kept).
  const doc = scene.exportDocument();
  assert.deepEqual(doc.blocks.map((x) => x.id), ['s', 't']);
  assert.deepEqual(doc.macros[0].blocks.map((x) => [x.id, x.x]), [['x', 2], ['u', 0]]);
  timers.advance(100);
  assert.equal(sent.events.filter((e) => e.name === 'vm_macros').length, 0, 'nothing is synced while the Stage is open');
  assert.ok(stages.closeStage());
  assert.deepEqual(events.filter((e) => e.name === 'vm_stageView').map((e) => e.payload.stage), [1, 0]);
  assert.equal(scene.undoDepth(), 1, 'the top undo list is back');
  assert.deepEqual([...scene.blocks.values()].map((r) => r.key), ['s', 't']);
  timers.advance(100);
  const macros = sent.events.filter((e) => e.name === 'vm_macros').at(-1).payload.macros;
  assert.deepEqual(macros[0].blocks.map((x) => [x.id, x.x]), [['x', 2], ['u', 0]]);
  assert.deepEqual([...scene.stageIds.get('s').ids], [['x', 4]]);
});

test('a load while a Stage is open drops it without storing', () => {
  const { scene, stages, events } = setup({ version: 2, blocks: [b('s', 'source.stage', 0, 0)], macros: [{ block: 's', blocks: [b('x', 'fx.filter', 0, 0)] }] });
  stages.openStage(1);
  scene.loadDocument({ version: 2, blocks: [b('t', 'source.tone', 0, 0)] }, { t: 1 });
  assert.equal(stages.open, null);
  assert.equal(scene.openStageId, 0);
  assert.deepEqual(events.at(-1), { name: 'vm_stageView', payload: { stage: 0 } });
});

test('labels: sanitising, free ids, duplicates and the empty-text rule', () => {
  assert.deepEqual(sanitizeLabels([{ text: 'A', x: 1, y: 2 }, { id: 'k', text: 'x'.repeat(300), x: 0, y: 0 }, { text: 3, x: 0, y: 0 }, { text: 'B', x: NaN, y: 0 }]),
    [{ id: 'l1', text: 'A', x: 1, y: 2 }, { id: 'k', text: 'x'.repeat(200), x: 0, y: 0 }]);
  assert.equal(freeLabelId([{ id: 'l2' }, { id: 'l3' }]), 'l4');
  assert.equal(freeLabelId([{ id: 'l3' }, { id: 'l1' }]), 'l4');
  assert.deepEqual(withFreeIds([{ id: 'l1' }], [{ id: 'l1', text: 'A' }, { id: 'l2', text: 'B' }, { id: 'x', text: 'C' }]).map((l) => l.id),
    ['l2', 'l3', 'x'], 'an id taken by the scene or an earlier newcomer is replaced');
  const { scene, labels } = setup({ version: 2, blocks: [], labels: [{ id: 'l1', text: 'KEEP', x: 0, y: 0 }] });
  const copies = labels.duplicate(['l1'], 2, 2);
  assert.deepEqual(scene.labelById(copies[0]), { id: 'l2', text: 'KEEP', x: 2, y: 2 });
  labels.commitText('l1', '  loud  ');
  assert.equal(scene.labelById('l1').text, 'loud');
  labels.commitText('l1', '   ');
  assert.equal(scene.labelById('l1'), null);
  scene.undo();
  assert.equal(scene.labelById('l1').text, 'loud');
});

test('a box selects the labels whose anchor lies inside it; with shift it adds to them', () => {
  const { labels } = setup({
    version: 2,
    blocks: [b('t', 'source.tone', 0, 0)],
    labels: [{ id: 'l1', text: 'IN', x: 1, y: 1 }, { id: 'l2', text: 'OUT', x: 9, y: 9 }, { id: 'l3', text: 'EDGE', x: 4, y: -2 }],
  });
  labels.selectIn(0, -2, 4, 2, false);
  assert.deepEqual([...labels.selected].sort(), ['l1', 'l3'], 'the box edges count as inside');
  labels.selectIn(8, 8, 10, 10, true);
  assert.deepEqual([...labels.selected].sort(), ['l1', 'l2', 'l3']);
  labels.selectIn(8, 8, 10, 10, false);
  assert.deepEqual([...labels.selected], ['l2']);
});
