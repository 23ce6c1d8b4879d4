import { test } from 'node:test';
import assert from 'node:assert/strict';
import { UiBlock } from '../../../src/canvas/forms/UiBlock.js';
import { applyPluginRenames, makeBlockMenu, makeTextTable } from '../../../src/canvas/texts.js';
import { nearestStep, stepLists } from '../../../src/canvas/forms/stepLists.js';
import { DisplayNote, dbText, gainDbText, percentText, plainValueText, timeText } from '../../../src/canvas/forms/displayTexts.js';

test('Params: catalogue defaults overlaid by stored values, copied', () => {
  const a = new UiBlock({ type: 'source.sample-gen', id: 1, params: { sound: 4, extra: { x: 1 } } });
  const b = new UiBlock({ type: 'source.sample-gen', id: 2 });
  assert.equal(a.Params.sound, 4);
  assert.equal(a.Params.volume, 11);
  assert.deepEqual(a.Params.extra, { x: 1 });
  a.Params.seed.voices = 3;
  assert.deepEqual(b.Params.seed, {}, 'defaults are not shared');
  const hall = new UiBlock({ type: 'fx.convolver', id: 3 });
  assert.deepEqual([hall.Params.trackName, hall.Params.user], ['BUILT-IN HALL', 'VeskMurl']);
  const own = new UiBlock({ type: 'fx.convolver', id: 4, params: { track: 'file:room.wav', trackName: 'room', user: 'Local file' } });
  assert.deepEqual([own.Params.trackName, own.Params.user], ['room', 'Local file']);
  assert.throws(() => new UiBlock({ type: 'no.such', id: 5 }), /unknown block type/);
  const recorder = new UiBlock({ type: 'source.recorder', id: 6 });
  assert.equal(recorder.GetDuration(), 10);
  assert.equal(new UiBlock({ type: 'source.sample', id: 7 }).GetDuration(), 0);
  assert.equal(recorder.GetDuration({ duration: 2.5 }), 2.5);
});

test('BlockName and form names from the text table, with the plug-in renames', () => {
  const texts = makeTextTable();
  const nameOf = (type, table = texts) => new UiBlock({ type, id: 1, context: { texts: table } }).BlockName;
  assert.equal(nameOf('source.tone'), 'Tone');
  assert.equal(nameOf('fx.stereo-delay'), 'Stereo Delay');
  assert.equal(nameOf('source.wavetable'), 'Wavetable', 'types without a first-version name keep the catalogue name');
  assert.equal(nameOf('source.microphone'), 'Microphone');
  applyPluginRenames(texts, makeBlockMenu(texts));
  assert.equal(nameOf('source.microphone'), 'Audio Input');
  assert.equal(nameOf('input.midi-controller'), 'MIDI Input');
  // Keys are matched exactly, else ignoring case; a missing entry falls back to the catalogue.
  const odd = { Blocks: { Effect: { Blocks: { autowah: { Name: 'Auto-Wah' }, Convolver: { Name: 'Hall' } } }, Source: { Blocks: { Tone: { Name: 'Sine' } } } } };
  assert.equal(nameOf('fx.auto-wah', odd), 'Auto-Wah');
  assert.equal(nameOf('source.tone', odd), 'Sine');
  assert.equal(nameOf('fx.chomp', odd), 'Chomp');
  const formName = (type) => new UiBlock({ type, id: 1, context: { texts: odd } }).UpdateOptionsForm().name;
  assert.equal(formName('fx.convolver'), 'Hall', 'form names of the first-version forms come from the table');
  assert.equal(formName('fx.envelope'), 'Envelope', 'the others are fixed');
  assert.equal(new UiBlock({ type: 'source.tone', id: 1 }).BlockName, 'Tone');
});

test('step lists: the nearest step, the first on a tie', () => {
  const labelFor = (list, beats) => stepLists[list][nearestStep(stepLists[list], beats)].label;
  assert.equal(labelFor('delay', 0.7), '1/4T');
  assert.equal(labelFor('delay', 0.74), '1/8D');
  assert.equal(labelFor('division', 3), '1/2', 'a tie between 2 and 4 takes the first');
  assert.equal(labelFor('turn', 0), '↺ 1/16');
  assert.equal(labelFor('turn', 100), '↻ 16 BARS');
  assert.equal(labelFor('pulseDelay', 0.01), 'OFF');
  assert.equal(stepLists.pulseDelay.at(-1).label, '1 BAR');
  assert.deepEqual([stepLists.turn.length, stepLists.turn[8].beats, stepLists.turn[9].beats, stepLists.turn.at(-1).beats], [18, -64, 64, 0.25]);
  assert.equal(labelFor('lfo', 5), '1 BAR');
  assert.equal(labelFor('arpeggiator', 0.2), '1/16T');
});

test('display texts', () => {
  const cases = [
    [dbText(0), '0.0 dB'], [dbText(3.04), '+3.0 dB'], [dbText(-12.35), '-12.3 dB'],
    [gainDbText(-40), 'OFF'], [gainDbText(-45), 'OFF'], [gainDbText(0), '+0.0 dB'], [gainDbText(-6.02), '-6.0 dB'],
    [timeText(0.0034), '3 ms'], [timeText(0.9996), '1000 ms'], [timeText(1), '1.00 s'], [timeText(2.345), '2.35 s'],
    [percentText(0.256), '26%'], [DisplayNote(0), 'C4'], [DisplayNote(-1), 'B3'], [DisplayNote(13), 'C#5'], [DisplayNote(-48), 'C0'],
    [plainValueText(1234.567), '1,234.57'], [plainValueText(0.5), '0.5'],
  ];
  for (const [got, expected] of cases) assert.equal(got, expected);
});

function scene(blocks, connections) {
  const byKey = new Map();
  const context = {
    connections: (b) => (connections[b.key] ?? []).map((k) => byKey.get(k)),
    blockByKey: (k) => byKey.get(k),
    host: { setTarget: (...args) => context.targets.push(args), setParam() {} },
    targets: [],
    refreshOptionsPanel() {},
  };
  blocks.forEach(([key, type, params], i) => byKey.set(key, new UiBlock({ type, id: i + 1, key, params, context })));
  return byKey;
}

test('the LFO target chooser lists the connected blocks\' parameters and keeps an out-of-reach target first', () => {
  const blocks = scene([
    ['lfo', 'fx.lfo', { target: 'far:gain' }], ['f', 'fx.filter'], ['t', 'source.tone'], ['c', 'fx.chord'], ['far', 'fx.volume'],
    ['l2', 'fx.lfo'],
  ], { lfo: ['f', 't', 'c', 'l2'], l2: ['lfo'] });
  const lfo = blocks.get('lfo');
  const row = lfo.UpdateOptionsForm().parameters[0];
  const labels = lfo.LfoTargets.map((c) => c.label);
  assert.deepEqual(labels, [
    'VOLUME · GAIN (OUT OF REACH)', 'FILTER · FREQUENCY', 'FILTER · GAIN', 'FILTER · WIDTH', 'TONE · NOTE', 'TONE · FINE', 'CHORD · KEY',
    'LFO · RATE', 'LFO · DEPTH', 'LFO · PHASE',
  ]);
  assert.equal(row.setting, 'lfoTarget');
  assert.equal(row.props.convertDisplay(row.props.value), 'VOLUME · GAIN (OUT OF REACH)');
  assert.equal(row.props.max, labels.length);
  lfo.SetParam('lfoTarget', 5);
  lfo.SetParam('lfoTarget', 0);
  assert.deepEqual(lfo.context.targets, [[1, 't:transpose'], [1, null]]);
  assert.equal(lfo.Params.target, '');
  // A target whose block is gone is no entry at all.
  const alone = scene([['lfo', 'fx.lfo', { target: 'gone:gain' }]], {}).get('lfo');
  alone.UpdateOptionsForm();
  assert.deepEqual(alone.LfoTargets, []);
});
