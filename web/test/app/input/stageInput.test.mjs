import test from 'node:test';
import assert from 'node:assert/strict';
import { StageInput } from '../../../src/app/input/StageInput.js';
import { fakeStage, pointer } from './fakeStage.mjs';

function setup(options) {
  const stage = fakeStage(options);
  const input = new StageInput(stage.host, { timers: stage.timers });
  return { stage, input };
}

test('pressing and releasing a block sends Press 1 then 0 and moves nothing', () => {
  const { stage, input } = setup();
  const tone = stage.add('source.tone', 0, 0);
  const [x, y] = stage.css(0, 0.3);
  input.down(pointer(x, y));
  input.up(pointer(x, y));
  assert.deepEqual(stage.presses(), [[tone, 1], [tone, 0]]);
  assert.equal(stage.moves().length, 0);
  assert.equal(stage.undo.length, 0);
});

test('a block moves by whole cells only: half a cell sends nothing, a full cell one MoveBlock', () => {
  const { stage, input } = setup();
  const tone = stage.add('source.tone', 0, 0);
  const [x, y] = stage.css(0, 0.3);
  const g = stage.renderer.m.scaledGridSize;
  input.down(pointer(x, y));
  input.move(pointer(x + 0.4 * g, y));
  assert.equal(stage.moves().length, 0);
  input.move(pointer(x + 1.0 * g, y));
  assert.deepEqual(stage.moves(), [['move', tone, 1, 0]]);
  input.up(pointer(x + 1.0 * g, y));
  assert.deepEqual(stage.undo, [{ kind: 'move', moves: [{ id: tone, from: { x: 0, y: 0 }, to: { x: 1, y: 0 } }] }]);
});

test('a selected block in a group of three drags all three, one undo entry', () => {
  const { stage, input } = setup();
  const ids = [stage.add('source.tone', -4, 0), stage.add('fx.filter', 0, 0), stage.add('fx.reverb', 4, 0)];
  stage.host.select(ids);
  const [x, y] = stage.css(0, 0.3);
  const g = stage.renderer.m.scaledGridSize;
  input.down(pointer(x, y));
  input.move(pointer(x + 2 * g, y - g));
  input.up(pointer(x + 2 * g, y - g));
  assert.deepEqual(ids.map((id) => stage.host.position(id)), [{ x: -2, y: -1 }, { x: 2, y: -1 }, { x: 6, y: -1 }]);
  assert.equal(stage.undo.length, 1);
  assert.equal(stage.undo[0].moves.length, 3);
  assert.deepEqual(stage.host.selection(), ids, 'a moved group stays selected');
});

test('alt-drag leaves the block, drags one copy, and records one "add"', () => {
  const { stage, input } = setup();
  const tone = stage.add('source.tone', 0, 0);
  const [x, y] = stage.css(0, 0.3);
  const g = stage.renderer.m.scaledGridSize;
  input.down(pointer(x, y, { altKey: true }));
  input.move(pointer(x + 3 * g, y, { altKey: true }));
  input.up(pointer(x + 3 * g, y, { altKey: true }));
  assert.deepEqual(stage.host.position(tone), { x: 0, y: 0 });
  const copies = [...stage.blocks.keys()].filter((id) => id !== tone);
  assert.equal(copies.length, 1);
  assert.deepEqual(stage.undo, [{ kind: 'add', ids: copies }]);
  assert.deepEqual(stage.presses(), [[tone, 1], [tone, 0], [copies[0], 1], [copies[0], 0]]);
});

test('a drag released over the trash deletes the dragged blocks with their start positions', () => {
  const { stage, input } = setup();
  const ids = [stage.add('source.tone', 0, 0), stage.add('fx.filter', 3, 0)];
  stage.host.select(ids);
  stage.ui.pointerUp = (point, moved) => (moved ? 'delete' : undefined);
  const [x, y] = stage.css(0, 0.3);
  const g = stage.renderer.m.scaledGridSize;
  input.down(pointer(x, y));
  input.move(pointer(x + 5 * g, y + 5 * g));
  input.up(pointer(x + 5 * g, y + 5 * g));
  assert.equal(stage.blocks.size, 0);
  assert.deepEqual(stage.undo[0].snaps.map((s) => [s.x, s.y]), [[0, 0], [3, 0]]);
});

test('box selection selects the blocks inside; shift adds to the selection', () => {
  const { stage, input } = setup();
  const a = stage.add('source.tone', -3, 0);
  const b = stage.add('fx.filter', 3, 0);
  const c = stage.add('fx.reverb', 8, 6);
  stage.host.select([c]);
  const [x0, y0] = stage.css(-5, -2);
  const [x1, y1] = stage.css(5, 2);
  input.down(pointer(x0, y0, { shiftKey: true }));
  input.move(pointer(x1, y1, { shiftKey: true }));
  assert.ok(stage.renderer.state.selectionBox);
  let labelBox = null;
  stage.host.selectLabelsIn = (...box) => { labelBox = box; };
  input.up(pointer(x1, y1, { shiftKey: true }));
  assert.deepEqual(stage.host.selection().sort(), [a, b, c].sort());
  assert.equal(stage.renderer.state.selectionBox, null);
  assert.equal(labelBox.length, 5);
  assert.ok(labelBox[0] <= -4.9 && labelBox[2] >= 4.9 && labelBox[4] === true, 'labels take the same grid box, added');
});

test('a click on the empty stage clears the selection; a touch held still turns into a box', () => {
  const { stage, input } = setup();
  const a = stage.add('source.tone', 0, 0);
  stage.host.select([a]);
  const [x, y] = stage.css(10, 10);
  input.down(pointer(x, y));
  input.up(pointer(x + 3, y));
  assert.deepEqual(stage.host.selection(), []);
  input.down(pointer(x, y, { pointerType: 'touch' }));
  stage.timers.runAll();
  assert.equal(input.primary.role, 'box');
  assert.ok(stage.log.some((e) => e[0] === 'endStageDrag'));
});

test('a double click on a Stage block opens it', () => {
  const { stage, input } = setup();
  const s = stage.add('source.stage', 0, 0);
  const [x, y] = stage.css(0, 0.3);
  input.down(pointer(x, y)); input.up(pointer(x, y));
  assert.equal(stage.log.filter((e) => e[0] === 'openStage').length, 0);
  input.down(pointer(x, y)); input.up(pointer(x, y));
  assert.deepEqual(stage.log.filter((e) => e[0] === 'openStage'), [['openStage', s]]);
});

test('a cancelled drag releases the block and keeps its moves undoable', () => {
  const { stage, input } = setup();
  const tone = stage.add('source.tone', 0, 0);
  const [x, y] = stage.css(0, 0.3);
  const g = stage.renderer.m.scaledGridSize;
  input.down(pointer(x, y));
  input.move(pointer(x + 2 * g, y));
  input.cancel(pointer(x + 2 * g, y));
  assert.deepEqual(stage.presses(), [[tone, 1], [tone, 0]]);
  assert.equal(stage.renderer.state.pressedId, null);
  assert.equal(stage.undo.length, 1);
  const movesBefore = stage.moves().length;
  input.move(pointer(x + 4 * g, y));
  assert.equal(stage.moves().length, movesBefore, 'moves after the cancel are ignored');
});

function pinchTo(input, stage, distances, ratio) {
  const [cx, cy] = [300, 250];
  input.down(pointer(cx - distances[0] / 2, cy, { pointerId: 1, pointerType: 'touch' }));
  input.down(pointer(cx + distances[0] / 2, cy, { pointerId: 2, pointerType: 'touch' }));
  const under = stage.renderer.cssToGrid(cx, cy);
  const zooms = [];
  for (const d of distances.slice(1)) {
    input.move(pointer(cx - d / 2, cy, { pointerId: 1, pointerType: 'touch' }));
    input.move(pointer(cx + d / 2, cy, { pointerId: 2, pointerType: 'touch' }));
    zooms.push(stage.renderer.zoom);
    const now = stage.renderer.cssToGrid(cx, cy);
    assert.ok(Math.abs(now[0] - under[0]) < 1e-9 && Math.abs(now[1] - under[1]) < 1e-9, `point drifted at ratio ${ratio}`);
  }
  return zooms;
}

test('pinching from 100 to 300 pixels gives zoom 3 and stops at 4, keeping the point at any ratio', () => {
  for (const ratio of [1, 2]) {
    const { stage, input } = setup({ pixelRatio: ratio });
    stage.renderer.setView(1, { x: 20, y: -10 });
    const zooms = pinchTo(input, stage, [100, 300, 450], ratio);
    // Either finger may lift first; afterwards the stage takes a new press.
    const first = ratio === 1 ? 1 : 2;
    input.up(pointer(0, 0, { pointerId: first, pointerType: 'touch' }));
    input.move(pointer(10, 10, { pointerId: 3 - first, pointerType: 'touch' }));
    input.up(pointer(10, 10, { pointerId: 3 - first, pointerType: 'touch' }));
    assert.equal(input.primary, null);
    assert.equal(input.pinch, null);
    assert.ok(Math.abs(zooms[0] - 3) < 1e-12);
    assert.equal(zooms[1], 4);
    assert.ok(stage.log.some((e) => e[0] === 'snapZoom'));
  }
});

test('a second finger on a wave row the first holds zooms that row, not the stage', () => {
  const { stage, input } = setup({ pixelRatio: 2 });
  const calls = [];
  stage.ui.pointerDown = () => true;
  stage.ui.wavePinchStart = (a, b) => { calls.push(['start', a, b]); return true; };
  stage.ui.wavePinchMove = (a, b) => calls.push(['move', a, b]);
  stage.ui.wavePinchEnd = () => calls.push(['end']);
  const zoom = stage.renderer.zoom;
  const touch = (pointerId) => ({ pointerId, pointerType: 'touch' });
  input.down(pointer(100, 50, touch(1)));
  input.move(pointer(110, 50, touch(1)));
  input.down(pointer(200, 50, touch(2)));
  input.move(pointer(250, 60, touch(2)));
  input.up(pointer(250, 60, touch(2)));
  // Device pixels, the first finger where it is now; the other finger pans nothing afterwards.
  assert.deepEqual(calls, [['start', [220, 100], [400, 100]], ['move', [220, 100], [500, 120]], ['end']]);
  assert.equal(stage.renderer.zoom, zoom);
  assert.ok(!stage.log.some((e) => e[0] === 'snapZoom'));
  input.move(pointer(300, 50, touch(1)));
  input.up(pointer(300, 50, touch(1)));
  assert.equal(calls.length, 3);
  assert.equal(input.primary, null);
});

test('a second finger on a block drags that block on its own', () => {
  const { stage, input } = setup();
  stage.add('source.tone', -6, 0);
  const other = stage.add('fx.filter', 4, 0);
  const [ax, ay] = stage.css(-6, 0.3);
  const [bx, by] = stage.css(4, 0.3);
  const g = stage.renderer.m.scaledGridSize;
  input.down(pointer(ax, ay, { pointerId: 1, pointerType: 'touch' }));
  input.down(pointer(bx, by, { pointerId: 2, pointerType: 'touch' }));
  input.move(pointer(bx, by + 2 * g, { pointerId: 2, pointerType: 'touch' }));
  input.up(pointer(bx, by + 2 * g, { pointerId: 2, pointerType: 'touch' }));
  assert.deepEqual(stage.host.position(other), { x: 4, y: 2 });
  assert.deepEqual(stage.presses().filter(([id]) => id === other), [[other, 1], [other, 0]]);
  assert.equal(stage.undo.at(-1).moves[0].id, other);
});

test('dragging onto a Stage block marks it as the drop target and hands the blocks to it', () => {
  const { stage, input } = setup();
  const stageBlock = stage.add('source.stage', 6, 0);
  const tone = stage.add('source.tone', 0, 0);
  const [x, y] = stage.css(0, 0.3);
  const [sx, sy] = stage.css(6, 0.3);
  input.down(pointer(x, y));
  input.move(pointer(sx, sy));
  assert.equal(stage.renderer.state.dropTargetId, stageBlock);
  input.up(pointer(sx, sy));
  assert.deepEqual(stage.log.filter((e) => e[0] === 'enterStage'), [['enterStage', stageBlock, [tone]]]);
  assert.equal(stage.renderer.state.dropTargetId, null);
  assert.equal(stage.undo.length, 0, 'the Stage entry records its own undo');
});

test('a block made from a menu is dragged on by the same press, without a move entry', () => {
  const { stage, input } = setup();
  const g = stage.renderer.m.scaledGridSize;
  const [x, y] = stage.css(2, 2);
  input.down(pointer(x, y));
  const made = stage.add('fx.filter', 2, 2);
  assert.equal(input.dragFresh(made), true);
  input.move(pointer(x + 3 * g, y));
  input.up(pointer(x + 3 * g, y));
  assert.deepEqual(stage.host.position(made), { x: 5, y: 2 });
  assert.deepEqual(stage.presses(), [[made, 1], [made, 0]]);
  assert.equal(stage.undo.length, 0);
});

test('placing: inserted blocks follow the mouse by cells; a press ends placing and keeps them', () => {
  const { stage, input } = setup();
  const a = stage.add('source.tone', 0, 0);
  const b = stage.add('fx.filter', 3, 0);
  input.startPlacing([a, b], [0, 0], false);
  assert.deepEqual(stage.undo, [{ kind: 'add', ids: [a, b] }]);
  assert.deepEqual([...stage.renderer.state.placingIds], [a, b], 'drawn in the pressed look');
  const g = stage.renderer.m.scaledGridSize;
  const [x, y] = stage.css(0, 0);
  input.move(pointer(x + 2.2 * g, y - 1.1 * g));
  assert.deepEqual([stage.host.position(a), stage.host.position(b)], [{ x: 2, y: -1 }, { x: 5, y: -1 }]);
  input.down(pointer(x + 2.2 * g, y - 1.1 * g));
  input.up(pointer(x + 2.2 * g, y - 1.1 * g));
  assert.equal(input.placing, null);
  assert.deepEqual(stage.presses(), [], 'the press that ends placing presses nothing');
  assert.equal(stage.blocks.size, 2);
});

test('touch placing waits for a finger to grab the group, then moves it with that finger', () => {
  const { stage, input } = setup();
  const a = stage.add('source.tone', 0, 0);
  input.startPlacing([a], [0, 0], true);
  const g = stage.renderer.m.scaledGridSize;
  const [x, y] = stage.css(4, 4);
  input.move(pointer(x, y, { pointerType: 'touch' }));
  assert.deepEqual(stage.host.position(a), { x: 0, y: 0 }, 'not grabbed yet');
  input.down(pointer(x, y, { pointerType: 'touch' }));
  input.move(pointer(x + 2 * g, y, { pointerType: 'touch' }));
  input.up(pointer(x + 2 * g, y, { pointerType: 'touch' }));
  assert.deepEqual(stage.host.position(a), { x: 2, y: 0 });
  assert.ok(input.placing, 'placing goes on until ended');
});
