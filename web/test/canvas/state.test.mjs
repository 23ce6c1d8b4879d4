import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CanvasUiState, defaultMasterDb, installExtensions, makeCanvasUiState } from '../../src/canvas/state.js';
import { Easing, TweenEngine } from '../../src/canvas/tween.js';
import { applyPluginRenames, makeBlockMenu, makeTextTable } from '../../src/canvas/texts.js';

test('the state object starts with the documented defaults', () => {
  const s = makeCanvasUiState();
  assert.equal(s.L, s.L10n);
  assert.deepEqual(s.Config, { PlaybackRange: 24, ScrollSpeed: 1.5, ScrollEasing: 25, SingleClickTime: 140 });
  assert.deepEqual([s.Unit, s.GridSize, s.ScaledUnit, s.ScaledGridSize, s.Width, s.Height], [1, 15, 1, 15, 0, 0]);
  assert.deepEqual([s.ZoomLevel, s.DragOffset, s.MaxAspect, s.IsPlugin, s.NoLinks], [1, { x: 0, y: 0 }, 2, false, false]);
  assert.deepEqual(s.ThemeManager.MenuOrder, [17, 18, 19, 20, 21]);
  assert.deepEqual(s.ThemeManager.OptionsOrder, [22, 23, 24, 25, 26]);
  assert.equal(s.Audio.NoteIndex.length, 12);
  assert.ok(Math.abs(defaultMasterDb - -10.034) < 0.001);
  assert.equal(CanvasUiState.Audio.Master.volume, defaultMasterDb);
});

test('setting the master volume calls its callback; LoadTheme clamps and copies the colours', () => {
  const s = makeCanvasUiState();
  const heard = [];
  s.Audio.Master.onMaster = (db) => heard.push(db);
  s.Audio.Master.volume = -3;
  assert.deepEqual(heard, [-3]);
  s.ThemeManager.Themes = [{ Name: 'a', Colours: ['#000'] }, { Name: 'b', Colours: ['#fff'] }];
  assert.equal(s.ThemeManager.LoadTheme(7), 1);
  assert.deepEqual([s.ThemeManager.CurrentTheme.Name, s.Palette], ['b', ['#fff']]);
});

test('extensions are non-enumerable and never replace an existing name', () => {
  assert.equal(String.format('{0} of {1} {2}', 'one', 2), 'one of 2 {2}');
  assert.equal(Math.clamp(5, 0, 3), 3);
  assert.equal(Math.map(5, 0, 10, 100, 200), 150);
  assert.equal(Math.roundToDecimalPlace(1.23456, 2), 1.23);
  assert.deepEqual([1, 2, 3].remove(2), [1, 3]);
  assert.equal([1, 2].last(), 2);
  for (const key in []) assert.fail(`enumerable extension ${key}`);
  const own = () => 'own';
  Math.lerp = own; // a name already defined stays as it is
  installExtensions();
  assert.equal(Math.lerp, own);
});

test('tweens ease numeric fields over time, after a delay, and report when all are done', () => {
  const engine = new TweenEngine();
  const target = { x: 0, y: 10 };
  const done = [];
  engine.tween(target).to({ x: 100 }, 1000).delay(500).easing(Easing.Linear.None).onComplete(() => done.push('x')).start(0);
  engine.tween(target).to({ y: 0 }, 200).easing(Easing.Exponential.InOut).start(0);
  assert.equal(engine.update(400), true);
  assert.equal(target.x, 0);
  assert.equal(target.y, 0);
  engine.update(1000);
  assert.equal(target.x, 50);
  assert.equal(engine.update(1500), false);
  assert.deepEqual([target.x, done], [100, ['x']]);
  for (const ease of [Easing.Quintic.InOut, Easing.Quadratic.InOut, Easing.Cubic.InOut, Easing.Exponential.InOut]) {
    assert.deepEqual([ease(0), ease(0.5), ease(1)], [0, 0.5, 1]);
  }
});

test('plug-in renames change names and descriptions in both tables, ids stay', () => {
  const texts = makeTextTable();
  const menu = makeBlockMenu(texts);
  assert.deepEqual(menu.map((c) => c.name), ['Source', 'Effect', 'Power', 'Interaction']);
  applyPluginRenames(texts, menu);
  const items = menu.flatMap((c) => c.items);
  assert.equal(items.find((i) => i.id === 'Microphone').name, 'Audio Input');
  assert.match(items.find((i) => i.id === 'MIDIController').description, /^Trigger sources with your DAW's MIDI/);
  assert.equal(texts.Blocks.Source.Blocks.Microphone.Name, 'Audio Input');
  assert.equal(texts.UI.CreateNew.Verify, 'Clear the Stage?');
});
