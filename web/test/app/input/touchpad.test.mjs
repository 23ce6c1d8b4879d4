import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TouchpadTouches, isRootPad, padGrid, padNote, touchpadType } from '../../../src/app/input/touchpad.js';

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
