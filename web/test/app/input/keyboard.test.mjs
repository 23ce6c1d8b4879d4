import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ComputerKeyboard, computerKeyboardType, keyboardNotes } from '../../../src/app/input/keyboard.js';
import { findShortcut } from '../../../src/app/input/keyboardShortcuts.js';

const down = (kb, code, more = {}, mode = {}) => kb.keyDown({ code, ...more }, mode);
const notesOf = (result) => result.commands.map((c) => [c.type, c.param]);

test('the map: 37 keys, the lower row 48 to 64 and the upper row 60 to 79, each row consecutive', () => {
  assert.equal(Object.keys(keyboardNotes).length, 37);
  const lower = ['KeyZ', 'KeyS', 'KeyX', 'KeyD', 'KeyC', 'KeyV', 'KeyG', 'KeyB', 'KeyH', 'KeyN', 'KeyJ', 'KeyM', 'Comma', 'KeyL', 'Period', 'Semicolon', 'Slash'];
  const upper = ['KeyQ', 'Digit2', 'KeyW', 'Digit3', 'KeyE', 'KeyR', 'Digit5', 'KeyT', 'Digit6', 'KeyY', 'Digit7', 'KeyU',
    'KeyI', 'Digit9', 'KeyO', 'Digit0', 'KeyP', 'BracketLeft', 'Equal', 'BracketRight'];
  assert.deepEqual(lower.map((k) => keyboardNotes[k]), Array.from({ length: 17 }, (_, i) => 48 + i));
  assert.deepEqual(upper.map((k) => keyboardNotes[k]), Array.from({ length: 20 }, (_, i) => 60 + i));
});

test('octave shift: KeyQ at +2 plays 84; four ArrowUps stop at +3, the lowest is -3', () => {
  const kb = new ComputerKeyboard();
  down(kb, 'ArrowUp');
  down(kb, 'NumpadAdd');
  const q = down(kb, 'KeyQ');
  assert.deepEqual(q.commands, [{ type: 4, id: 0, blockType: computerKeyboardType, param: 84, value: 1 }]);
  for (let i = 0; i < 4; i++) assert.deepEqual(down(kb, 'ArrowUp').commands, []);
  assert.equal(kb.octaveShift, 3);
  for (let i = 0; i < 9; i++) down(kb, i % 2 ? 'ArrowDown' : 'NumpadSubtract');
  assert.equal(kb.octaveShift, -3);
  assert.deepEqual(notesOf(down(kb, 'KeyZ')), [[4, 12]]);
});

test('a key held through an octave change releases the note it started; repeats and modifiers play nothing', () => {
  const kb = new ComputerKeyboard();
  assert.deepEqual(notesOf(down(kb, 'KeyZ')), [[4, 48]]);
  assert.deepEqual(notesOf(down(kb, 'KeyZ', { repeat: true })), []);
  down(kb, 'ArrowUp');
  assert.deepEqual(notesOf(kb.keyUp({ code: 'KeyZ' })), [[5, 48]]);
  assert.deepEqual(notesOf(kb.keyUp({ code: 'KeyZ' })), [], 'released once');
  for (const more of [{ ctrlKey: true }, { metaKey: true }, { inTextField: true }]) {
    assert.deepEqual(down(kb, 'KeyX', more, { standalone: true }), { commands: [], preventDefault: false });
  }
  assert.deepEqual(notesOf(kb.keyUp({ code: 'KeyA' })), []);
});

test('release all ends every held note and forgets them', () => {
  const kb = new ComputerKeyboard();
  down(kb, 'KeyZ');
  down(kb, 'KeyQ');
  assert.deepEqual(notesOf({ commands: kb.releaseAll() }), [[5, 48], [5, 60]]);
  assert.deepEqual(kb.releaseAll(), []);
  assert.deepEqual(notesOf(kb.keyUp({ code: 'KeyZ' })), []);
});

test('the default action: every key in the standalone; in a plug-in only note keys with a keyboard block shown', () => {
  const cases = [
    [{ standalone: true }, 'KeyA', true],
    [{ standalone: true }, 'KeyZ', true],
    [{ sceneHasKeyboard: true }, 'KeyZ', true],
    [{ sceneHasKeyboard: true }, 'KeyA', false],
    [{ sceneHasKeyboard: true }, 'ArrowUp', false],
    [{}, 'KeyZ', false],
  ];
  for (const [mode, code, prevented] of cases) {
    assert.equal(new ComputerKeyboard().keyDown({ code }, mode).preventDefault, prevented, `${JSON.stringify(mode)} ${code}`);
  }
  const kb = new ComputerKeyboard();
  down(kb, 'KeyZ');
  assert.equal(kb.keyUp({ code: 'KeyZ' }, { sceneHasKeyboard: true }).preventDefault, true);
});

const idle = { standalone: false, inTextField: false, placing: false, stageOpen: false, patchesOpen: false,
  settingsOpen: false, samplesOpen: false, selection: false, canUndo: false, canRedo: false, sceneSelectedBlock: false };

test('shortcuts: the first matching row names the action', () => {
  const cases = [
    [{ key: 's', ctrlKey: true }, { standalone: true }, { action: 'openPatchesPanel', run: true }],
    [{ key: 's', metaKey: true, repeat: true }, { standalone: true }, { action: 'openPatchesPanel', run: false }],
    [{ key: 's', ctrlKey: true }, { standalone: true, samplesOpen: true }, { action: 'openPatchesPanel', run: false }],
    [{ key: 's', ctrlKey: true }, {}, null],
    [{ key: 'S', ctrlKey: true, shiftKey: true }, { standalone: true }, null],
    [{ key: 'Escape' }, { placing: true, stageOpen: true }, { action: 'discardPlacing', run: true }],
    [{ key: 'Escape' }, { stageOpen: true, selection: true }, { action: 'closeStage', run: true }],
    [{ key: 'Escape' }, { stageOpen: true, patchesOpen: true, selection: true }, null],
    [{ key: 'Escape' }, { selection: true }, { action: 'clearSelection', run: true }],
    [{ key: 'Escape' }, { selection: true, inTextField: true }, null],
    [{ key: 'z', ctrlKey: true }, { canUndo: true }, { action: 'discardPlacingOrUndo', run: true }],
    [{ key: 'z', ctrlKey: true }, { placing: true }, { action: 'discardPlacingOrUndo', run: true }],
    [{ key: 'z', ctrlKey: true }, {}, null],
    [{ key: 'Z', ctrlKey: true, shiftKey: true }, { canRedo: true }, { action: 'redo', run: true }],
    [{ key: 'y', metaKey: true }, { canRedo: true }, { action: 'redo', run: true }],
    [{ key: 'y', metaKey: true }, { canRedo: true, placing: true }, null],
    [{ key: 'a', ctrlKey: true }, {}, { action: 'selectAll', run: true }],
    [{ key: 'a', ctrlKey: true }, { settingsOpen: true }, null],
    [{ key: 'd', ctrlKey: true }, { selection: true }, { action: 'duplicateSelection', run: true }],
    [{ key: 'd', ctrlKey: true }, {}, null],
    [{ key: 'Backspace' }, { selection: true, sceneSelectedBlock: true }, { action: 'deleteSelection', run: true }],
    [{ key: 'Delete' }, { sceneSelectedBlock: true, patchesOpen: true }, { action: 'deleteSceneSelectedBlock', run: true }],
    [{ key: 'Delete' }, { inTextField: true, sceneSelectedBlock: true }, null],
  ];
  for (const [event, context, expected] of cases) {
    assert.deepEqual(findShortcut(event, { ...idle, ...context }), expected, `${JSON.stringify(event)} ${JSON.stringify(context)}`);
  }
});
