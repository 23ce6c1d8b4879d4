import { test } from 'node:test';
import assert from 'node:assert/strict';
import { blockCatalogue } from '../../../src/generated/blocks.gen-1IsnkuPv.js';
import { UiBlock, toSliderValue } from '../../../src/canvas/forms/UiBlock.js';
import { sliderValueAt } from '../../../src/canvas/forms/sliderMapping.js';

/** A block whose host records what it is asked to do. */
function recordingBlock(type, params = {}, context = {}) {
  const calls = [];
  const record = (name) => (...args) => calls.push([name, ...args]);
  const host = Object.fromEntries(['setParam', 'setTextParam', 'setSound', 'reverseSample', 'setTarget', 'downloadRecording',
    'generateSample', 'openStage', 'resetCounter'].map((n) => [n, record(n)]));
  const block = new UiBlock({ type, id: 5, params, context: { host, refreshOptionsPanel: record('refresh'), insideDeliverables: true, ...context } });
  block.UpdateOptionsForm();
  return { block, calls, sent: () => calls.filter((c) => c[0] === 'setParam').map(([, , key, value]) => [key, value]) };
}

const range = 300;
const liveSettings = new Set(['noteBars', 'counterPattern', 'wavePicture', 'noteRange', 'touchpadKey', 'touchpadPads', 'sound']);

test('every slider of every form sends a catalogue parameter within its automation range at start, middle and end', () => {
  for (const def of blockCatalogue) {
    const { block } = recordingBlock(def.id);
    for (const row of block.OptionsForm?.parameters ?? []) {
      if (row.type !== 'slider' || liveSettings.has(row.setting) || row.setting === 'lfoTarget' || row.setting === 'deviceIndex') continue;
      for (const x of [0, range / 2, range]) {
        const r = recordingBlock(def.id);
        r.block.SetParam(row.setting, sliderValueAt(row.props, x, range));
        const sent = r.sent();
        const where = `${def.id} ${row.setting} at ${x}`;
        assert.ok(sent.length >= 1, `${where}: nothing sent`);
        const [key, value] = sent.at(-1);
        const param = def.params.find((p) => p.key === key);
        assert.ok(param && Number.isFinite(value), `${where}: ${key} ${value}`);
        if (param.ui.transform !== 'None' && !row.listChooser) {
          const x0 = toSliderValue(param, value);
          assert.ok(x0 >= param.ui.min - 1e-9 && x0 <= param.ui.max + 1e-9, `${where}: ${key} ${value} outside ${param.ui.min}..${param.ui.max}`);
        }
      }
    }
  }
});

test('slider positions to engine values, linear and logarithmic', () => {
  const near = (a, b) => Math.abs(a - b) < 1e-6 * Math.max(1, Math.abs(b));
  const cases = [
    // type, setting, position, engine parameter, engine value
    ['power.emitter', 'rate', range, 'rate', 10],
    ['power.emitter', 'rate', 0, 'rate', 509],
    ['power.emitter', 'angle', range / 2, 'angle', -90],
    ['power.emitter', 'angle', range, 'angle', 90],
    ['fx.chomp', 'rate', 0, 'rate', 100],
    ['input.computer-keyboard', 'glide', range, 'glide', 1],
    ['input.computer-keyboard', 'glide', 0, 'glide', 0.00001],
    ['fx.volume', 'gain', range / 2, 'gain', 0],
    ['power.prism', 'angle90', 0, 'angle', -270],
    ['fx.lfo', 'rate', range / 2, 'rate', Math.sqrt(0.02 * 20)],
    ['fx.lfo', 'rate', range, 'rate', 20],
    ['fx.compressor', 'attackMs', range / 2, 'attack', Math.sqrt(1000) / 1000],
    ['fx.compressor', 'releaseMs', 0, 'release', 0.01],
    ['fx.compressor', 'compMeter', range / 4, 'threshold', -45],
    ['source.stage', 'gainDb', 0, 'gain', 0],
    ['source.stage', 'gainDb', range, 'gain', 10 ** (6 / 20)],
    ['source.granular', 'density', 0.37 * range, 'density', 5],
  ];
  for (const [type, setting, x, key, value] of cases) {
    const { block, sent } = recordingBlock(type);
    const row = block.OptionsForm.parameters.find((r) => r.setting === setting);
    block.SetParam(setting, sliderValueAt(row.props, x, range));
    const [gotKey, got] = sent().at(-1);
    assert.ok(gotKey === key && near(got, value), `${type} ${setting} at ${x}: ${gotKey} ${got}, expected ${key} ${value}`);
  }
  assert.ok(Math.abs(sliderValueAt({ min: 20, max: 20000, logarithmic: true }, 150, 300) - 632.456) < 0.001);
  for (const x of [0, 13.3, 77.7, 150.2, 299]) assert.ok(Number.isInteger(sliderValueAt({ min: 2, max: 10, quantised: true }, x, 300)));
});

test('step choosers, converted settings, switches and actions', () => {
  const delay = recordingBlock('fx.stereo-delay', { sync: true });
  delay.block.SetParam('delayIndex', 6.4);
  assert.deepEqual(delay.sent(), [['delayBeats', 2 / 3]]);
  assert.equal(delay.block.Params.delayIndex, 6);

  const laser = recordingBlock('power.sound-laser');
  laser.block.SetParam('whenQuieter', 1);
  laser.block.SetParam('angle90', 0);
  assert.deepEqual(laser.sent(), [['invert', 1], ['angle', -90]]);

  const pad = recordingBlock('input.touchpad');
  pad.block.SetParam('inKey', 0);
  assert.deepEqual(pad.sent(), [['chromatic', 1]]);
  assert.ok(pad.calls.some((c) => c[0] === 'refresh'));

  const arp = recordingBlock('fx.arpeggiator');
  arp.block.SetParam('sync', 0);
  arp.block.SetParam('perHit', 1);
  assert.deepEqual(arp.sent(), [['sync', 0], ['perHit', 1]]);
  assert.equal(arp.block.Params.sync, false);
  assert.equal(arp.calls.filter((c) => c[0] === 'refresh').length, 2);

  const keys = recordingBlock('input.computer-keyboard');
  keys.block.SetParam('polyphonic', 1);
  assert.deepEqual(keys.sent(), [['isPolyphonic', 1], ['polyphonic', 1]]);
  assert.equal(keys.block.Params.isPolyphonic, true);

  const loop = recordingBlock('source.sample');
  loop.block.SetParam('reverse', 1);
  loop.block.SetParam('loop', false);
  assert.deepEqual(loop.calls.filter((c) => c[0] !== 'refresh'), [['reverseSample', 5, true], ['setParam', 5, 'loop', 0]]);
  assert.equal(loop.block.Params.loop, false, 'booleans stay booleans');

  for (const [type, setting, operation] of [['source.recorder', 'download', 'downloadRecording'], ['source.sample-gen', 'generate', 'generateSample'],
    ['source.stage', 'openStage', 'openStage'], ['power.counter', 'resetCounter', 'resetCounter']]) {
    const r = recordingBlock(type);
    r.block.SetParam(setting, 0);
    assert.deepEqual(r.calls, [[operation, 5]], setting);
  }

  const counter = recordingBlock('power.counter', { pattern: 75 });
  counter.block.SetParam('steps', 6);
  counter.block.SetParam('hits', 2);
  assert.deepEqual(counter.sent(), [['pattern', -1], ['steps', 6], ['hits', 2]]);

  const tone = recordingBlock('source.tone');
  tone.block.SetParam('nothing', 3);
  tone.block.SetParam('fine', NaN);
  assert.deepEqual(tone.sent(), [], 'unknown settings and non-finite values send nothing');
});

test('the sound slider stores each new number and leaves generating to the release', () => {
  const gen = recordingBlock('source.sample-gen', { sound: 10 });
  for (let n = 11; n <= 50; n++) gen.block.SetParam('sound', n + 0.2);
  gen.block.SetParam('sound', 50);
  gen.block.SetParam('sound', 5000);
  assert.equal(gen.calls.filter((c) => c[0] === 'setSound').length, 41);
  assert.deepEqual(gen.calls.at(-1), ['setSound', 5, 999, false]);
  assert.deepEqual(gen.sent(), []);
});

test('a polyphonic keyboard has no Glide; switched to mono the row returns at the next refresh', () => {
  const keys = recordingBlock('input.computer-keyboard', { isPolyphonic: true });
  const settings = () => keys.block.OptionsForm.parameters.map((r) => r.setting ?? r.type);
  assert.ok(!settings().includes('glide'));
  keys.block.SetParam('polyphonic', 0);
  keys.block.UpdateOptionsForm();
  assert.ok(settings().includes('glide'));
});

test('the MIDI controller: Device row and name outside the deliverables only', () => {
  const inputs = [{ id: 'a', name: 'Keys A' }, { id: 'b', name: 'Pads' }];
  const outside = recordingBlock('input.midi-controller', { device: 'Pads' }, { insideDeliverables: false, midiInputs: inputs });
  const device = outside.block.OptionsForm.parameters.at(-1);
  assert.equal(outside.block.OptionsForm.name, 'MIDI Keyboard');
  assert.equal(device.setting, 'deviceIndex');
  assert.equal(device.props.convertDisplay(device.props.value), 'Pads');
  outside.block.SetParam('deviceIndex', 0);
  assert.deepEqual(outside.calls.filter((c) => c[0] === 'setTextParam'), [['setTextParam', 5, 'device', '']]);
  const inside = recordingBlock('input.midi-controller');
  assert.equal(inside.block.OptionsForm.name, 'MIDI Input');
  assert.ok(!inside.block.OptionsForm.parameters.some((r) => r.setting === 'deviceIndex'));
  assert.equal(recordingBlock('source.audio-in', {}, { insideDeliverables: false }).block.OptionsForm.name, 'Audio In');
});
