import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  counterCells, noteBarHeight, noteBarSetting, noteBarValue, noteRangeNoteAt, toggleCounterCell,
} from '../../../src/canvas/forms/noteGrids.js';

test('counter cells: generated from steps, hits and rotation, or the drawn mask; a click sends the whole mask', () => {
  const on = (cells) => cells.map((c) => (c ? 1 : 0)).join('');
  assert.equal(on(counterCells({ steps: 8, hits: 3, rotate: 0 })), '10010010');
  assert.equal(on(counterCells({ steps: 8, hits: 3, rotate: 1 })), '00100101');
  assert.equal(on(counterCells({ steps: 4, hits: 6 })), '1111', 'hits are at most the steps');
  assert.equal(on(counterCells({ steps: 0, hits: 1 })), '1');
  assert.equal(on(counterCells({ steps: 5, pattern: 0b10110 })), '01101');
  assert.equal(toggleCounterCell({ steps: 8, hits: 3, rotate: 0 }, 1), 75);
  assert.equal(toggleCounterCell({ steps: 8, pattern: 75 }, 1), 73);
});

test('note bars: the bar under a pitch class shows its degree from the key', () => {
  assert.equal(noteBarSetting('fx.chord', 2, 2), 'q0', 'the bar under D in D');
  assert.equal(noteBarSetting('fx.chord', 0, 2), 'q10');
  assert.equal(noteBarSetting('fx.random-note', 11, 0), 'w11');
  assert.equal(noteBarHeight('fx.chord', {}, 'q1'), 1);
  assert.equal(noteBarHeight('fx.chord', { q1: 0 }, 'q1'), 0);
  assert.equal(noteBarHeight('fx.random-note', {}, 'w1'), 0);
  assert.equal(noteBarHeight('fx.random-note', { w1: 0.4 }, 'w1'), 0.4);
  assert.deepEqual([noteBarValue('fx.chord', 0.5), noteBarValue('fx.chord', 1.4), noteBarValue('fx.random-note', 0.123)], [4, 7, 0.12]);
  assert.deepEqual([noteRangeNoteAt(100, 100, 300), noteRangeNoteAt(400, 100, 300), noteRangeNoteAt(0, 100, 300), noteRangeNoteAt(250, 100, 300)], [24, 107, 24, 66]);
});
