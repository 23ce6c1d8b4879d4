import { test } from 'node:test';
import assert from 'node:assert/strict';
import { storedTab } from '../../../src/canvas/panels/PatchesPanel.js';

test('only a stored 0, 1 or 2 chooses the tab', () => {
  const cases = [['0', 0], ['1', 1], ['2', 2], ['3', 0], ['-1', 0], ['1.0', 0], [' 2', 0], ['', 0], [null, 0]];
  for (const [text, tab] of cases) assert.equal(storedTab(text), tab, String(text));
});
