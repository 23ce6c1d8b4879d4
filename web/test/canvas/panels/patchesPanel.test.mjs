import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PatchesPanel, storedTab } from '../../../src/canvas/panels/PatchesPanel.js';
import { TweenEngine } from '../../../src/canvas/tween.js';

test('only a stored 0, 1 or 2 chooses the tab', () => {
  const cases = [['0', 0], ['1', 1], ['2', 2], ['3', 0], ['-1', 0], ['1.0', 0], [' 2', 0], ['', 0], [null, 0]];
  for (const [text, tab] of cases) assert.equal(storedTab(text), tab, String(text));
});

test('the panel slides down in 500 ms; a tab change moves the old page out in 250 ms and the new one in over 400 ms after 400 ms', () => {
  const tweens = new TweenEngine();
  const stored = new Map();
  const panel = new PatchesPanel({
    ui: { Unit: 1, Width: 800, Height: 600 },
    tweens,
    host: {
      library: { listPatches: async () => [] },
      storage: { get: (k) => stored.get(k) ?? null, set: (k, v) => stored.set(k, v) },
      randomTitle: () => 'Alberg',
      now: () => tweens.now,
    },
  });
  const at = (ms) => tweens.update(ms);
  at(0);
  panel.OpenPanel();
  assert.deepEqual([panel.Tab, panel.Title], [0, 'Alberg']);
  at(250);
  assert.ok(panel.Slide > 0 && panel.Slide < 1);
  at(500);
  assert.equal(panel.Slide, 1);
  assert.ok(panel.settled());
  panel.OpenTab(2);
  assert.equal(stored.get('veskmurl.patchesTab'), '2');
  at(600);
  assert.ok(panel.leaving.shift < 0 && panel.leaving.shift > -1, 'the old page is on its way up');
  at(750);
  assert.equal(panel.leaving, null);
  at(900);
  assert.equal(panel.PageShift, 1, 'the new page waits 400 ms');
  at(1100);
  assert.ok(panel.PageShift > 0 && panel.PageShift < 1);
  at(1300);
  assert.equal(panel.PageShift, 0);
  panel.ClosePanel();
  at(1550);
  assert.equal(panel.Open, true, 'still sliding up');
  at(1800);
  assert.equal(panel.Open, false);
});
