import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AutomationBindings, automationRows } from '../../../src/canvas/panels/automationMenu.js';

const keys = new Map([['a', 1], ['b', 2]]);
const idOfKey = (k) => keys.get(k) ?? null;

test('the map is rebuilt from "automation": unknown blocks, bad slots and controllers are skipped', () => {
  const bindings = new AutomationBindings();
  bindings.bind(2, 'gain', 5);
  bindings.rebuild([
    { slot: 1, block: 'a', param: 'frequency', cc: 74 },
    { slot: 2, block: 'gone', param: 'q', cc: 7 },
    { slot: 9, block: 'b', param: 'gain' },
    { slot: 4, block: 'b', param: 'gain', cc: 300 },
    'junk',
  ], idOfKey);
  assert.deepEqual([...bindings.bindings()], [['1:frequency', 1], ['2:gain', 4]]);
  assert.equal(bindings.ccOf(1), 74);
  assert.equal(bindings.ccOf(2), 7, 'a learned controller stays with its slot');
  assert.equal(bindings.ccOf(4), null);
  assert.equal(bindings.slotOf(2, 'gain'), 4);
});

test('binding a taken slot moves it; CLEAR unbinds; the rows mark the bound slot and offer learning', () => {
  const bindings = new AutomationBindings();
  assert.deepEqual(bindings.bind(1, 'frequency', 3), { slot: 3, id: 1, param: 'frequency' });
  bindings.bind(2, 'gain', 3);
  assert.equal(bindings.slotOf(1, 'frequency'), 0);
  assert.equal(automationRows(bindings, 1, 'frequency').some((r) => r.label.startsWith('●')), false);
  assert.equal(automationRows(bindings, 1, 'frequency')[0].dimmed, true);
  const rows = automationRows(bindings, 2, 'gain');
  assert.equal(rows[3].label, '● MURL 3');
  assert.deepEqual(rows.at(-1), { label: 'LEARN MIDI CC', action: 'learn', slot: 3 });
  bindings.learned(3, 64);
  assert.equal(automationRows(bindings, 2, 'gain').at(-1).label, 'CC 64 · LEARN AGAIN');
  assert.deepEqual(bindings.bind(2, 'gain', 0), { slot: 0, id: 2, param: 'gain' });
  assert.equal(bindings.slotOf(2, 'gain'), 0);
});
