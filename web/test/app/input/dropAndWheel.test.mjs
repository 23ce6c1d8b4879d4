import test from 'node:test';
import assert from 'node:assert/strict';
import { answerDropAt, routeDroppedFiles } from '../../../src/app/input/fileDrop.js';
import { createStageWheel } from '../../../src/app/input/stageWheel.js';
import { validView } from '../../../src/app/input/viewMaths.js';
import { fakeStage } from './fakeStage.mjs';

function dropHost(stage) {
  const created = [];
  return {
    created,
    hitTest: (x, y) => stage.renderer.hitTest(x, y),
    typeOf: (id) => stage.blocks.get(id)?.type,
    cssToGrid: (x, y) => stage.renderer.cssToGrid(x, y),
    createSampleBlock: (x, y) => {
      const id = stage.add('source.sample', x, y);
      created.push([id, x, y]);
      return id;
    },
    pickedPatchFile: (file, point) => created.push(['patch', file.name, point]),
    loadSampleFile: (id, file) => created.push(['load', id, file.name]),
  };
}

test('a native drop over empty stage makes a Sample block; over a Granular it names that block', () => {
  const stage = fakeStage();
  const host = dropHost(stage);
  const granular = stage.add('source.granular', 4, 0);
  const rect = { left: 10, top: 40 };
  const [gx, gy] = stage.css(4, 0.3);
  assert.deepEqual(answerDropAt(host, { x: gx + 10, y: gy + 40, token: 't1' }, rect, null), { token: 't1', id: granular });
  const [ex, ey] = stage.css(-5.2, 2.9);
  const answer = answerDropAt(host, { x: ex + 10, y: ey + 40, token: 't2' }, rect, 9);
  assert.deepEqual(host.created, [[answer.id, -5, 3]]);
  assert.deepEqual(answer, { token: 't2', id: answer.id, stage: 9 });
  // A tone under the point does not take samples: a new block is made.
  const tone = stage.add('source.tone', -10, 0);
  const [tx, ty] = stage.css(-10, 0.3);
  assert.notEqual(answerDropAt(host, { x: tx + 10, y: ty + 40, token: 't3' }, rect, null).id, tone);
  assert.equal(answerDropAt(host, { x: NaN, y: 0, token: 't4' }, rect, null), null);
});

test('page drops: patch files to the patches panel, audio to blocks, nothing twice inside the deliverables', () => {
  const stage = fakeStage();
  const host = dropHost(stage);
  const files = [{ name: 'Song.VESKMURL' }, { name: 'kick.wav' }, { name: 'x.bin', type: 'audio/ogg' }, { name: 'notes.txt' }];
  assert.deepEqual(routeDroppedFiles(host, files, 100, 100, { nativeDrops: true }), []);
  assert.equal(host.created.length, 0);
  const routed = routeDroppedFiles(host, files, 100, 100, { nativeDrops: false });
  assert.deepEqual(routed.map((r) => r.slice(0, 2)), [['patch', 'Song.VESKMURL'], ['audio', 'kick.wav'], ['audio', 'x.bin']]);
  assert.equal(routed[1][2], routed[2][2], 'the second audio file lands on the block the first one made');
});

test('wheel zoom about the pointer; panels take the wheel; the zoom buttons snap afterwards', () => {
  const stage = fakeStage({ pixelRatio: 2 });
  const timers = stage.timers;
  let overUi = false;
  stage.ui.uiAt = () => overUi;
  const wheel = createStageWheel({ ...stage.host, ui: stage.ui }, { timers });
  const under = stage.renderer.cssToGrid(123, 77);
  assert.equal(wheel({ x: 123, y: 77, deltaY: -100, deltaMode: 0, ctrlKey: false }), 'zoom');
  assert.ok(Math.abs(stage.renderer.zoom - Math.exp(25 * 0.005)) < 1e-12, 'deltas are limited to 25');
  const after = stage.renderer.cssToGrid(123, 77);
  assert.ok(Math.abs(after[0] - under[0]) < 1e-9 && Math.abs(after[1] - under[1]) < 1e-9);
  wheel({ x: 123, y: 77, deltaY: -1, deltaMode: 1, ctrlKey: true });
  assert.ok(Math.abs(stage.renderer.zoom - Math.exp(25 * 0.005) * Math.exp(16 * 0.01)) < 1e-12);
  // A row that takes the wheel gets both axes in pixels and the modifier keys.
  const rowWheels = [];
  stage.ui.rowWheel = (point, deltaY, keys) => rowWheels.push([point, deltaY, keys]);
  assert.equal(wheel({ x: 5, y: 6, deltaX: 2, deltaY: -1, deltaMode: 1, ctrlKey: false, shiftKey: true }), 'row');
  assert.deepEqual(rowWheels, [[[10, 12], -16, { deltaX: 32, shift: true, ctrl: false }]]);
  delete stage.ui.rowWheel;
  overUi = true;
  assert.equal(wheel({ x: 1, y: 1, deltaY: 10, deltaMode: 0, ctrlKey: false }), 'ui');
  timers.runAll();
  assert.deepEqual(stage.log.filter((e) => e[0] === 'snapZoom').length, 1);
});

test('views from outside need finite numbers; zoom is clamped', () => {
  assert.deepEqual(validView({ x: 1, y: 2, zoom: 9 }), { x: 1, y: 2, zoom: 4 });
  assert.deepEqual(validView({ x: 1, y: 2, zoom: 0.01 }), { x: 1, y: 2, zoom: 0.15 });
  for (const bad of [null, {}, { x: 1, y: 2 }, { x: '1', y: 2, zoom: 1 }, { x: 1, y: Infinity, zoom: 1 }]) assert.equal(validView(bad), null);
});
