// The option forms of the block types: rows in order, built from a block's current values.
// `b` is the UiBlock: b.sv(key) is a parameter in slider terms (the catalogue transform undone),
// b.flag(key) a parameter as a boolean, b.Params the stored values.
import { dbText, gainDbText, midiNoteName, noteNames, percentText, timeText } from './displayTexts.js';
import {
  action, angleRow, buttons, choice, keyRow, noteBars, noteSlider, slider, switchEntry, switches, waveButtons,
} from './rows.js';

const q = { quantised: true };
const qc = { quantised: true, centered: true };
const c = { centered: true };

/** Rows of a sample player's region handles. */
function waveRegion(b, name, emptyText) {
  const duration = b.GetDuration();
  const node = (setting, fallback) => ({ setting, value: typeof b.Params[setting] === 'number' ? b.Params[setting] : fallback });
  const props = { min: 0, max: duration, wavearray: b.WaveForm, mode: b.flag('loop') };
  if (emptyText !== undefined) props.emptystring = emptyText;
  return {
    type: 'waveregion', name, setting: 'region', props,
    nodes: [node('startPosition', 0), node('endPosition', duration), node('loopStart', 0), node('loopEnd', duration)],
  };
}

const sampleRow = (b) => ({
  type: 'sample', name: 'Sample', setting: 'track',
  props: { track: b.Params.trackName ?? '', user: b.Params.user ?? '', permalink: b.Params.permalink ?? '' },
});

const loopSwitches = (b) => switches([switchEntry('Reverse', 'reverse', b.flag('reverse')), switchEntry('Looping', 'loop', b.flag('loop'))], 'Loop');
const playback = (b) => slider('Playback', 'playbackRate', b.sv('playbackRate'), -24, 24, c);

function keyboardRows(b) {
  return [
    switches([switchEntry('Mono/Poly', 'polyphonic', b.flag('isPolyphonic'), 'fewMany')]),
    slider('Octave', 'transpose', b.sv('transpose'), -3, 3, qc),
    slider('Glide', 'glide', b.sv('glide'), 0.001, 100),
  ];
}

const angleShownAbove = (b) => slider('Angle', 'angle', b.sv('angle'), -180, 180, qc);

/**
 * Forms of the types that kept their first-version forms: type -> [form name, name is from the
 * block text table, rows].
 */
export const v1Forms = {
  'fx.auto-wah': ['AutoWah', true, (b) => [
    slider('Range', 'octaves', b.sv('octaves'), 1, 8), slider('Frequency', 'baseFrequency', b.sv('baseFrequency'), 50, 1200, q),
    slider('Mix', 'mix', b.sv('mix'), 0, 1), slider('Attack', 'attack', b.sv('attack'), 0.01, 2),
    slider('Release', 'release', b.sv('release'), 0.01, 2)]],
  'fx.bit-crusher': ['Bit Crusher', true, (b) => [slider('Bits', 'bits', b.sv('bits'), 1, 8), slider('Mix', 'mix', b.sv('mix'), 0, 1)]],
  'fx.chomp': ['Chomp', true, (b) => [
    slider('Rate', 'rate', b.sv('rate'), 1, 100, { ...q, display: (v) => String(Math.round(101 - v)) }),
    slider('Width', 'Q', b.sv('Q'), 0.1, 5), slider('Gain', 'gain', b.sv('gain'), 0, 20)]],
  'fx.chopper': ['Chopper', true, (b) => [
    slider('Rate', 'rate', b.sv('rate'), 0, 50), slider('Depth', 'depth', b.sv('depth'), 0, 1), waveButtons(b.num('waveform')),
    slider('Spread', 'spread', b.sv('spread'), 0, 180)]],
  'fx.chorus': ['Chorus', true, (b) => [
    slider('Rate', 'rate', b.sv('rate'), 0, 5), slider('Delay Time', 'delayTime', b.sv('delayTime'), 0.5, 8),
    slider('Depth', 'depth', b.sv('depth'), 0, 1), slider('Feedback', 'feedback', b.sv('feedback'), 0, 0.496)]],
  'fx.convolver': ['Convolution', true, (b) => [
    { type: 'waveimage', name: 'Wave', props: { wavearray: b.WaveForm } }, sampleRow(b), slider('Mix', 'mix', b.sv('mix'), 0, 1)]],
  'fx.distortion': ['Distortion', true, (b) => [slider('Drive', 'drive', b.sv('drive'), 0.1, 1), slider('Mix', 'mix', b.sv('mix'), 0, 1)]],
  'fx.eq': ['EQ', true, (b) => [{
    type: 'parametric', name: 'Filter', setting: 'eq',
    nodes: [1, 2, 3, 4].map((n) => {
      const outer = n === 1 || n === 4;
      return {
        x_setting: `frequency_${n}`, x_value: b.num(`frequency_${n}`), x_min: 20, x_max: 20000,
        y_setting: `gain_${n}`, y_value: b.num(`gain_${n}`), y_min: -50, y_max: 50,
        q_setting: `Q_${n}`, q_value: b.num(`Q_${n}`), q_min: outer ? 20 : 14, q_max: outer ? 1 : 0.5,
      };
    }),
  }]],
  'fx.filter': ['Filter', true, () => []],
  'fx.phaser': ['Phaser', true, (b) => [
    slider('Rate', 'rate', b.sv('rate'), 0, 10), slider('Width', 'depth', b.sv('depth'), 1, 10),
    slider('Frequency', 'baseFrequency', b.sv('baseFrequency'), 10, 2000, q), slider('Mix', 'mix', b.sv('mix'), 0, 1)]],
  'fx.pitch-shifter': ['Pitch Shifter', true, (b) => [
    slider('Pitchshift', 'pitchOffset', b.sv('pitchOffset'), -12, 12, c), slider('Mix', 'mix', b.sv('mix'), 0, 1)]],
  'fx.reverb': ['Reverb', true, (b) => [
    slider('Room Size', 'roomSize', b.sv('roomSize'), 0.1, 0.95), slider('Dampening', 'dampening', b.sv('dampening'), 0.1, 1),
    slider('Mix', 'mix', b.sv('mix'), 0, 1)]],
  'fx.stereo-delay': ['Stereo Delay', true, (b) => [
    slider('Delay Time', 'delayTime', b.sv('delayTime'), 0.05, 0.5), slider('Feedback', 'feedback', b.sv('feedback'), 0, 0.9),
    slider('Mix', 'mix', b.sv('mix'), 0, 1)]],
  'fx.volume': ['Volume', true, (b) => [slider('Level', 'gain', b.sv('gain'), -20, 20, c)]],
  'fx.envelope': ['Envelope', false, (b) => [{
    type: 'ADSR', name: 'ADSR', setting: 'adsr',
    nodes: [['attack', 0.01, 5], ['decay', 0.01, 5], ['sustain', 0, 1], ['release', 0.01, 5]]
      .map(([setting, min, max]) => ({ setting, value: b.num(setting), min, max })),
  }]],
  'fx.scuzz': ['Scuzz', false, (b) => [
    slider('Power', 'depth', b.sv('depth'), 1000, 10000, q), slider('Pulverisation', 'rate', b.sv('rate'), 100, 10000, q)]],
  'fx.vibrato': ['Vibrato', false, (b) => [
    slider('Rate', 'rate', b.sv('rate'), 0, 20), slider('Depth', 'depth', b.sv('depth'), 0, 200), waveButtons(b.num('waveform'))]],
  'input.computer-keyboard': ['Computer Keyboard', false, keyboardRows],
  'input.midi-controller': ['MIDI Keyboard', false, keyboardRows],
  'power.laser': ['Laser', false, (b) => [
    angleShownAbove(b), slider('Rotate', 'rotate', b.sv('rotate'), -500, 500, qc), slider('Range', 'range', b.sv('range'), 50, 1200, q)]],
  'power.pulse': ['Pulse Power', false, (b) => [
    slider('Pulse length', 'pulseLength', b.sv('pulseLength'), 0.01, 2),
    switches([switchEntry('Pulse On', 'logic', b.flag('logic'))], 'Power')]],
  'power.toggle': ['Toggle Power', false, (b) => [switches([switchEntry('Off/On', 'logic', b.flag('logic'))], 'Power')]],
  'power.emitter': ['Particle Emitter', false, (b) => [
    angleShownAbove(b), slider('Fire Rate', 'rate', b.sv('rate'), 1, 500, q), slider('P. Speed', 'speed', b.sv('speed'), 1, 12),
    slider('Range', 'range', b.sv('range'), 50, 2000, q)]],
  'source.granular': ['Granular', true, (b) => [
    { type: 'waveslider', name: 'Location', setting: 'region',
      props: { value: b.num('region'), min: 0, max: b.GetDuration(), quantised: false, centered: false, wavearray: b.WaveForm, spread: b.num('spread') } },
    sampleRow(b), slider('Spread', 'spread', b.sv('spread'), 0, 4), slider('Grain Size', 'grainlength', b.sv('grainlength'), 0.03, 0.6),
    slider('Density', 'density', b.sv('density'), 2, 10, q)]],
  'source.noise': ['Noise', false, (b) => [buttons('Wave', 'waveform', b.num('waveform'), 'string', ['White', 'Pink', 'Brown'])]],
  'source.recorder': ['Recorder', false, (b) => [
    waveRegion(b, 'Recording', 'No Sample'), loopSwitches(b), playback(b), action('download', 'Download Recording')]],
  'source.sample': ['Sample', true, (b) => [waveRegion(b, 'Region'), sampleRow(b), loopSwitches(b), playback(b)]],
  'source.sample-gen': ['SampleGen', true, (b) => [
    waveRegion(b, 'Wave', 'Generating Wave'), { type: 'actionbutton', name: '', setting: 'generate', props: { text: 'Generate' } },
    loopSwitches(b), playback(b)]],
  'source.tone': ['Tone', false, (b) => [noteSlider(b), slider('Fine', 'fine', b.sv('fine'), -1, 1, c), waveButtons(b.num('waveform'))]],
};

export const wavetableNames = Object.freeze(['BELL', 'CHIME', 'GLASS', 'GONG', 'VOICE', 'SWEEP', 'SYNC', 'FOLD', 'PULSE']);

/** Rows of the newer types' forms (named by the block's name). */
export const newerForms = {
  'source.wavetable': (b) => [
    slider('Wave', 'wavePicture', 0, 0, 1), choice('Table', 'table', b.num('table'), wavetableNames),
    slider('Position', 'position', b.sv('position'), 0, 1, { display: percentText }), noteSlider(b),
    slider('Fine', 'fine', b.sv('fine'), -1, 1, c)],
  'fx.compressor': (b) => [
    slider('Level', 'compMeter', b.sv('threshold'), -60, 0, { display: dbText }),
    slider('Ratio', 'ratio', b.sv('ratio'), 1, 20, { display: (v) => `${v.toFixed(1)} : 1` }),
    slider('Knee', 'knee', b.sv('knee'), 0, 40, { display: dbText }),
    slider('Attack', 'attackMs', Math.max(1, b.num('attack') * 1000), 1, 1000, { log: true, display: (ms) => timeText(ms / 1000) }),
    slider('Release', 'releaseMs', Math.max(10, b.num('release') * 1000), 10, 1000, { log: true, display: (ms) => timeText(ms / 1000) }),
    slider('Makeup', 'makeup', b.sv('makeup'), -24, 24, { centered: true, display: dbText })],
  'source.stage': (b) => [gainRow(b, 'Volume'), switches([switchEntry('Keep Particles', 'keepParticles', b.flag('keepParticles'))]),
    action('openStage', 'Open Stage')],
  'fx.lfo': (b) => [
    b.lfoTargetRow(), buttons('Shape', 'shape', b.num('shape'), 'wave', ['Sine', 'Square', 'Triangle', 'Saw']),
    switches([switchEntry('Tempo Sync', 'sync', b.flag('sync'))]),
    b.flag('sync') ? b.stepChooser('Rate', 'lfoDivisionIndex')
      : slider('Rate', 'rate', b.sv('rate'), 0.02, 20, { log: true, display: (v) => `${v < 1 ? v.toFixed(2) : v.toFixed(1)} HZ` }),
    slider('Depth', 'depth', b.sv('depth'), 0, 1, { display: percentText }),
    slider('Phase', 'phase', b.sv('phase'), 0, 1, { display: (v) => `${Math.round(v * 360)}°` })],
  'fx.chord': (b) => [noteBars('Chords'), keyRow(b), switches([switchEntry('Smooth', 'smooth', b.Params.smooth === undefined || b.flag('smooth'))])],
  'fx.arpeggiator': (b) => {
    const perHit = b.flag('perHit');
    const rows = [choice('Pattern', 'pattern', b.num('pattern'), ['UP', 'DOWN', 'UP & DOWN', 'RANDOM']),
      switches([switchEntry('Per Hit', 'perHit', perHit), ...(perHit ? [] : [switchEntry('Tempo Sync', 'sync', b.flag('sync'))])])];
    if (!perHit) {
      rows.push(b.flag('sync') ? b.stepChooser('Speed', 'arpDivisionIndex')
        : slider('Speed', 'speed', b.sv('speed'), 1, 30, { display: (v) => `${v.toFixed(1)} / S` }));
    }
    rows.push(slider('Octaves', 'octaves', b.sv('octaves'), 1, 3, q));
    return rows;
  },
  'fx.random-note': (b) => [noteBars('Notes'), keyRow(b),
    slider('Range', 'noteRange', 0, 0, 1, { display: () => `${midiNoteName(b.num('low'))} – ${midiNoteName(b.num('high'))}` })],
  'power.sound-laser': (b) => [
    slider('Level', 'soundMeter', b.sv('threshold'), -60, 0, { display: dbText }),
    choice('Band', 'band', b.num('band'), ['ALL', 'LOWS', 'MIDS', 'HIGHS']),
    choice('Beam on', 'whenQuieter', b.flag('invert') ? 1 : 0, ['WHEN LOUDER', 'WHEN QUIETER']),
    slider('Hold', 'hold', b.sv('hold'), 0, 2, { display: timeText }), angleRow(b),
    slider('Range', 'range', b.sv('range'), 50, 1200, q)],
  'power.power': (b) => [switches([switchEntry('Hits Cut Power', 'cutByHits', b.flag('cutByHits'))])],
  'power.counter': (b) => [
    slider('Pattern', 'counterPattern', 0, 0, 1), slider('Steps', 'steps', b.sv('steps'), 1, 16, q),
    slider('Hits', 'hits', Math.min(b.sv('hits'), b.sv('steps')), 0, 16, q), slider('Rotate', 'rotate', b.sv('rotate'), 0, 15, q),
    action('resetCounter', 'Reset')],
  'power.chance': (b) => [slider('Chance', 'chance', b.sv('chance'), 0, 1, { display: percentText })],
  'power.gate': (b) => [switches([switchEntry('Invert', 'invert', b.flag('invert'))])],
  'power.prism': (b) => [angleRow(b), slider('Rotate', 'rotate', b.sv('rotate'), -500, 500, qc),
    slider('Streams', 'streams', b.sv('streams'), 1, 4, q), slider('Spread', 'spread', b.sv('spread'), 0, 180, { ...q, display: (v) => `${Math.round(v)}°` })],
};

/** The gain form's slider: the gain in dB, -40 (off) to +6. */
export function gainRow(b, name) {
  const gain = b.num('gain');
  const db = gain > 0 ? Math.max(-40, 20 * Math.log10(gain)) : -40;
  return slider(name, 'gainDb', db, -40, 6, { display: gainDbText });
}

/** The touchpad's rows (heights in units; the pads row fills the room the panel has). */
export function touchpadRows(b, padsHeight) {
  const withHeight = (row, height) => ({ ...row, props: { ...row.props, height } });
  return [
    withHeight(slider('Key', 'touchpadKey', b.num('key'), 0, 11, { ...q, display: (v) => noteNames[Math.round(v)] ?? '' }), 40),
    withHeight(choice('Scale', 'scale', b.num('scale'), ['MAJOR', 'MINOR', 'DORIAN', 'LYDIAN', 'MIXOLYDIAN', 'PENTATONIC']), 40),
    { ...switches([switchEntry('Mono/Poly', 'polyphonic', b.flag('isPolyphonic'), 'fewMany'), switchEntry('In Key', 'inKey', !b.flag('chromatic'))]), height: 56 },
    withHeight(slider('Octave', 'transpose', b.sv('transpose'), -3, 3, qc), 40),
    withHeight(slider('Pads', 'touchpadPads', 0, 0, 1), padsHeight),
  ];
}

/**
 * The pads row's height in units: max(100, m - 176) with m = min(2 x room - 40, 440, or 640 on a
 * mobile-shaped window), `roomUnits` being the panel centre's smaller distance to its limits.
 */
export function touchpadPadsHeight(roomUnits, mobile = false) {
  const room = Math.max(60, roomUnits);
  const m = Math.min(2 * room - 40, mobile ? 640 : 440);
  return Math.max(100, m - 176);
}

