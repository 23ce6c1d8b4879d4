import { test } from 'node:test';
import assert from 'node:assert/strict';
import { applyPluginRenames, makeBlockMenu, makeTextTable, pluginRenames } from '../../../src/canvas/texts.js';
import { completeBlockMenu, visibleMenu } from '../../../src/canvas/panels/blockMenu.js';
import { catalogueRowOfMenuId } from '../../../src/canvas/texts.js';

function menu(plugin) {
  const texts = makeTextTable();
  const table = makeBlockMenu(texts);
  if (plugin) applyPluginRenames(texts, table);
  return completeBlockMenu(table, { renamed: plugin ? Object.keys(pluginRenames) : [] });
}
const names = (table) => Object.fromEntries(table.map((c) => [c.name, c.items.map((i) => i.name)]));

test('the completed menus in their order, with the plug-in names', () => {
  assert.deepEqual(names(menu(true)), {
    Source: ['Tone', 'Noise', 'Wavetable', 'Sample', 'Granular', 'Audio Input', 'Recorder', 'SampleGen', 'Stage'],
    Effect: ['Arpeggiator', 'AutoWah', 'Bit Crusher', 'Chomp', 'Chopper', 'Chord', 'Chorus', 'Compressor', 'Convolution',
      'Distortion', 'Envelope', 'EQ', 'Filter', 'LFO', 'Phaser', 'Pitch Shifter', 'Random Note', 'Reverb', 'Scuzz',
      'Stereo Delay', 'Vibrato', 'Volume'],
    Power: ['Power', 'Particle Emitter', 'Laser', 'Toggle Power', 'Pulse Power', 'Counter', 'Chance', 'Sound Laser', 'Prism', 'Gate', 'Void'],
    Interaction: ['Computer Keyboard', 'MIDI Input', 'Touchpad', 'Label', 'Stage In'],
  });
  assert.equal(names(menu(false)).Source[5], 'Microphone');
});

test('descriptions come from the catalogue except the renamed items in plug-in mode; "Label" keeps its own', () => {
  const table = menu(true);
  const item = (id) => table.flatMap((c) => c.items).find((i) => i.id === id);
  assert.equal(item('Filter').description, catalogueRowOfMenuId('Filter').description);
  assert.equal(item('Microphone').description, pluginRenames.Microphone.Description);
  assert.equal(item('Label').description, 'A text box.');
  assert.ok(!table.flatMap((c) => c.items).some((i) => i.id === 'AudioIn'), 'source.audio-in has no item');
  // Completing twice adds nothing.
  assert.deepEqual(names(completeBlockMenu(table)), names(menu(true)));
});

test('"Stage In" only inside a Stage, "Stage" only at top level; the table itself is kept', () => {
  const table = menu(false);
  const ids = (t, name) => t.find((c) => c.name === name).items.map((i) => i.id);
  assert.ok(!ids(visibleMenu(table, false), 'Interaction').includes('StageIn'));
  assert.ok(ids(visibleMenu(table, false), 'Source').includes('Stage'));
  assert.ok(ids(visibleMenu(table, true), 'Interaction').includes('StageIn'));
  assert.ok(!ids(visibleMenu(table, true), 'Source').includes('Stage'));
  assert.ok(ids(table, 'Source').includes('Stage') && ids(table, 'Interaction').includes('StageIn'));
});
