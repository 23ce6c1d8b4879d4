import test from 'node:test';
import assert from 'node:assert/strict';
import { StageRenderer } from '../../../src/canvas/render/StageRenderer.js';
import { palettes } from '../../../src/canvas/shapes/palettes.js';
import { fitText, thumbnailArea } from '../../../src/canvas/render/thumbnail.js';
import { screenMetrics } from '../../../src/canvas/render/screenMetrics.js';
import { fakeCanvas } from './fakeCanvas.mjs';

function renderer() {
  return new StageRenderer({
    canvas: fakeCanvas(),
    palette: palettes[0],
    viewport: () => ({ cssWidth: 800, cssHeight: 600, pixelRatio: 2 }),
    createCanvas: (w, h) => fakeCanvas(w, h),
    random: () => 0.5,
  });
}

test('snapshots that change nothing cost no redraw', () => {
  const r = renderer();
  r.upsertBlock({ id: 1, type: 'source.tone', x: 0, y: 0 });
  r.upsertBlock({ id: 2, type: 'fx.filter', x: 4, y: -2 });
  r.update();
  const drawn = r.drawCount;
  const snapshot = () => {
    r.setConnections([[1, 2]]);
    r.setPowered([1]);
    r.setBeams([]);
    r.setParticles([]);
    r.setOpenGates([]);
    r.update();
  };
  snapshot();
  assert.equal(r.drawCount, drawn + 1, 'the first snapshot changes connections and power');
  snapshot();
  snapshot();
  assert.equal(r.drawCount, drawn + 1);
  r.setParticles([1, 1, 0.5]);
  r.update();
  r.setParticles([]);
  r.update();
  assert.equal(r.drawCount, drawn + 3, 'particles appearing and going each redraw');
  r.setParticles([]);
  r.update();
  assert.equal(r.drawCount, drawn + 3);
});

test('hit test finds the front-most block, honours skip and follows toFront', () => {
  const r = renderer();
  r.upsertBlock({ id: 1, type: 'source.tone', x: 0, y: 0 });
  r.upsertBlock({ id: 2, type: 'source.tone', x: 0, y: 0 });
  const centre = [400, 300 + 0.5 * r.m.gridSize / 2];
  assert.equal(r.hitTest(...centre), 2);
  assert.equal(r.hitTest(...centre, (id) => id === 2), 1);
  r.toFront(1);
  assert.equal(r.hitTest(...centre), 1);
  assert.equal(r.hitTest(10, 10), null);
  r.upsertBlock({ id: 3, type: 'no.such-type', x: 0, y: 0 });
  assert.equal(r.block(3), null);
});

test('selected bounds cover the grown outlines', () => {
  const r = renderer();
  r.upsertBlock({ id: 1, type: 'source.tone', x: 0, y: 0 });
  assert.equal(r.selectedBounds(), null);
  r.setMarks({ selectedIds: [1] });
  const box = r.selectedBounds();
  const g = r.m.gridSize;
  assert.ok(box.x0 < 800 - 2 * g && box.x1 > 800 + 2 * g && box.y0 < 600 - 2 * g);
});

test('thumbnail area: the blocks with room, in output proportions, kept inside the canvas', () => {
  const m = screenMetrics(1000, 800, 1);
  const all = thumbnailArea(m, [], 400, 300);
  assert.deepEqual([all.width, all.height], [1000, 750]);
  const one = thumbnailArea(m, [{ x: 0, y: 0 }], 400, 300);
  assert.equal(one.width, 500, 'at least half the canvas wide');
  assert.equal(one.height, 375);
  assert.ok(Math.abs(one.x + one.width / 2 - 500) < 1e-9);
  const corner = thumbnailArea(m, [{ x: -20, y: -16 }], 400, 300);
  assert.equal(corner.x, 0);
  assert.equal(corner.y, 0);
});

test('caption texts lose characters at their end until they fit', () => {
  const measure = (t) => t.length;
  assert.equal(fitText('SHORT', 10, measure), 'SHORT');
  assert.equal(fitText('A LONG TITLE', 7, measure), 'A LONG…');
  assert.equal(fitText('AB CD', 4, measure), 'AB…');
});

test('blocks whose drawings may touch are told apart from blocks that stand alone', async () => {
  const { overlapFlags } = await import('../../../src/canvas/render/drawBlock.js');
  const { blockById } = await import('../../../src/generated/blocks.gen-1IsnkuPv.js');
  const entry = (type, x, y) => ({ block: { id: x * 100 + y, type, x, y }, def: blockById.get(type) });
  assert.deepEqual(overlapFlags([entry('source.tone', 0, 0), entry('source.tone', 6, 0), entry('fx.filter', 1, 0)]), [true, false, true]);
  // The void's specks move with its star: its box reaches ten units beyond them.
  assert.deepEqual(overlapFlags([entry('power.void', 0, 0), entry('source.tone', 3, 0)]), [true, true]);
  assert.deepEqual(overlapFlags([entry('power.void', 0, 0), entry('source.tone', 5, 0)]), [false, false]);
});
