import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TouchpadTouches, isRootPad, padAt, padGrid, padNote, padRects, touchpadType } from '../../../src/app/input/touchpad.js';

test('pad notes in scales and chromatic', () => {
  const cases = [
    [0, 1, { key: 0, scale: 0 }, 53],
    [7, 0, { key: 0, scale: 0 }, 60],
    [0, 0, { key: 2, scale: 0 }, 50],
    [6, 3, { key: 0, scale: 0 }, 48 + 12 * 2 + 2], // degree 15 of 7
    [4, 1, { key: 0, scale: 5 }, 48 + 12 + 4], // pentatonic degree 7
    [2, 0, { key: 0, scale: 1 }, 51],
    [3, 2, { key: 1, chromatic: true }, 48 + 1 + 3 + 10],
    [0, 0, {}, 48],
  ];
  for (const [column, row, params, note] of cases) assert.equal(padNote(column, row, params), note, `${column},${row} ${JSON.stringify(params)}`);
  assert.ok(isRootPad(7, 0, { scale: 0 }));
  assert.ok(!isRootPad(1, 0, { scale: 0 }));
  assert.deepEqual(padGrid(false), { columns: 8, rows: 4 });
  assert.deepEqual(padGrid(true), { columns: 6, rows: 5 });
});

test('a touch plays its note, bends it once per new pad and releases the note it started', () => {
  const touches = new TouchpadTouches(12);
  const base = { id: 12, blockType: touchpadType, x: 0 };
  assert.deepEqual(touches.press(1, 60), [{ type: 4, ...base, param: 60, value: 1 }]);
  assert.deepEqual(touches.move(1, 60), []);
  assert.deepEqual(touches.move(1, 64), [{ type: 8, ...base, param: 60, y: 0, value: 4 }]);
  assert.deepEqual(touches.move(1, 64), []);
  assert.deepEqual(touches.move(1, 57), [{ type: 8, ...base, param: 60, y: 0, value: -3 }]);
  assert.deepEqual([...touches.heldNotes()], [57]);
  assert.deepEqual(touches.release(1), [{ type: 5, ...base, param: 60, value: 0 }]);
  assert.deepEqual(touches.release(1), []);
  assert.deepEqual(touches.move(2, 50), []);
});

test('pad rectangles fill the area with row 0 at the bottom; a press takes the nearest pad, gaps included', () => {
  const rects = padRects({ x: 10, y: 20, width: 8 * 30 + 7 * 4, height: 4 * 20 + 3 * 4 }, 4);
  assert.equal(rects.length, 32);
  const at = (column, row) => rects.find((r) => r.column === column && r.row === row);
  assert.deepEqual(at(0, 0), { column: 0, row: 0, x: 10, y: 20 + 3 * 24, width: 30, height: 20 });
  assert.deepEqual([at(7, 3).x, at(7, 3).y], [10 + 7 * 34, 20]);
  const pick = (x, y) => { const r = padAt(rects, x, y); return r && [r.column, r.row]; };
  assert.deepEqual(pick(15, 100), [0, 0]);
  assert.deepEqual(pick(41, 100), [0, 0], 'in the gap, nearer the left pad');
  assert.deepEqual(pick(43, 100), [1, 0], 'in the gap, nearer the right pad');
  assert.equal(pick(5, 100), null, 'outside the pads');
  assert.equal(padRects({ x: 0, y: 0, width: 100, height: 100 }, 2, true).length, 30);
});
