// UpdateOptionsForm's assembly: the type's own form, then the rows every form of a kind shares
// (gain, sound, MIDI rows, Silent Keys, Glide), the filter form and the tempo-synchronised
// variants, and the names used inside the deliverables.
import { choice, slider, switchEntry, switches } from './rows.js';
import { gainRow, newerForms, touchpadRows, touchpadPadsHeight, v1Forms } from './typeForms.js';
import { percentText, timeText } from './displayTexts.js';

/** The touchpad panel's room (units) until the panel has measured the window: a desktop window's. */
const assumedTouchpadRoom = 220;

/** The form of block `b` ({name, parameters, listChoosers}), or null for a type without one. */
export function buildForm(b) {
  const type = b.def.id;
  let form = null;
  const v1 = v1Forms[type];
  if (b.def.v1Type && v1) form = { name: v1[1] ? b.textName(v1[0]) : v1[0], parameters: v1[2](b) };
  if (type === 'input.touchpad') form = { name: b.BlockName, parameters: touchpadRows(b, touchpadPadsHeight(b.context.touchpadRoomUnits ?? assumedTouchpadRoom, b.context.mobile)) };
  else if (newerForms[type]) form = { name: b.BlockName, parameters: newerForms[type](b) };

  if (type === 'source.microphone' || type === 'source.audio-in') {
    const name = type === 'source.audio-in' && b.context.insideDeliverables ? 'Audio Input' : b.BlockName;
    form = { name, parameters: [gainRow(b, 'Gain')] };
  }
  if (!form) return null;
  let rows = form.parameters;
  if (type === 'source.sample-gen') {
    rows = rows.map((row) => (row.setting === 'generate'
      ? slider('Sound', 'sound', Math.max(1, b.num('sound')), 1, 999, { quantised: true, display: (v) => `#${Math.round(v)}` })
      : row));
  }
  if (type === 'input.midi-controller') rows = withMidiRows(b, rows);
  if (b.hasParam('keysSetPitch')) rows = joinFirstSwitches(rows, switchEntry('Silent Keys', 'keysSetPitch', b.flag('keysSetPitch')));
  if (b.def.category === 'interaction' && b.flag('isPolyphonic')) rows = rows.filter((row) => row.setting !== 'glide');
  if (type === 'fx.filter') rows = filterRows(b);
  if (syncVariants[type]) rows = syncVariants[type](b, rows);

  let name = form.name;
  if (b.context.insideDeliverables && type === 'source.microphone') name = 'Audio Input';
  if (b.context.insideDeliverables && type === 'input.midi-controller') name = 'MIDI Input';
  return { name, parameters: rows, listChoosers: new Set(rows.filter((r) => r.listChooser).map((r) => r.setting)) };
}

function joinFirstSwitches(rows, entry) {
  const at = rows.findIndex((r) => r.type === 'switches');
  if (at < 0) return [...rows, switches([entry])];
  return rows.map((r, i) => (i === at ? { ...r, switches: [...r.switches, entry] } : r));
}

function withMidiRows(b, rows) {
  const mpe = b.flag('mpe');
  let out = joinFirstSwitches(rows, switchEntry('MPE', 'mpe', mpe));
  if (!mpe) {
    out.push(slider('Channel', 'channel', b.sv('channel'), 0, 16, { quantised: true, display: (v) => (Math.round(v) === 0 ? 'OMNI' : String(Math.round(v))) }));
  } else {
    const on = (key) => (typeof b.Params[key] === 'number' ? b.Params[key] : 1) >= 0.5;
    out.push(switches([switchEntry('Pressure', 'pressureTo', on('pressureTo')), switchEntry('Slide', 'slideTo', on('slideTo'))]));
  }
  if (!b.context.insideDeliverables) {
    const inputs = b.context.midiInputs ?? [];
    const index = Math.max(0, inputs.findIndex((p) => p.name === b.Params.device) + 1);
    out = [...out, choice('Device', 'deviceIndex', b.Params.device ? index : 0, ['ALL', ...inputs.map((p) => p.name)])];
  }
  return out;
}

function filterRows(b) {
  const node = {
    x_setting: 'frequency', x_value: b.num('frequency'), x_min: 20, x_max: 20000,
    y_setting: 'gain', y_value: b.num('gain'), y_min: -35, y_max: 35,
    q_setting: 'Q', q_value: b.num('Q'), q_min: 14, q_max: 0.5,
  };
  return [
    { type: 'parametric', name: 'Filter', setting: 'filter', nodes: [node, node, node, node].map((n) => ({ ...n })) },
    { type: 'buttons', name: 'Type', setting: 'type', props: { value: b.num('type'), mode: 'filter' },
      buttons: ['Peak', 'Low pass', 'High pass', 'Band pass'].map((name) => ({ name })) },
  ];
}

const syncSwitch = (b, extra = []) => switches([switchEntry('Tempo Sync', 'sync', b.flag('sync')), ...extra]);
const without = (rows, settings) => rows.filter((r) => !settings.includes(r.setting));

/** The tempo-synchronised variants: a Tempo Sync switch and, with sync, rows in beats. */
const syncVariants = {
  'power.emitter': (b, rows) => {
    const offset = slider('Offset', 'offset', b.sv('offset'), 0, 1, { display: percentText });
    const [angle, ...rest] = rows;
    if (b.flag('sync')) {
      const synced = [b.stepChooser('Division', 'divisionIndex'), slider('Swing', 'swing', b.sv('swing'), 0, 1, { display: percentText }), offset];
      return [angle, syncSwitch(b), ...synced, ...without(rest, ['rate', 'speed'])];
    }
    const afterRate = rest.flatMap((r) => (r.setting === 'rate' ? [r, offset] : [r]));
    return [angle, syncSwitch(b), ...afterRate];
  },
  'power.pulse': (b, rows) => {
    if (b.flag('sync')) {
      return [syncSwitch(b), b.stepChooser('Length', 'lengthIndex'), b.stepChooser('Delay', 'pulseDelayIndex'), ...without(rows, ['pulseLength'])];
    }
    const delay = slider('Delay', 'delay', b.sv('delay'), 0, 4, { display: pulseDelayText });
    return [syncSwitch(b), ...rows.flatMap((r) => (r.setting === 'pulseLength' ? [r, delay] : [r]))];
  },
  'fx.stereo-delay': (b, rows) =>
    (b.flag('sync') ? [syncSwitch(b), b.stepChooser('Delay', 'delayIndex'), ...without(rows, ['delayTime'])] : [syncSwitch(b), ...rows]),
  'power.laser': (b, rows) => {
    const [angle, ...rest] = rows;
    const switchRow = syncSwitch(b, [switchEntry('Restart', 'restart', b.flag('restart'))]);
    if (b.flag('sync')) return [angle, switchRow, b.stepChooser('Turn', 'turnIndex', { centered: true }), ...without(rest, ['rotate'])];
    return [angle, switchRow, ...rest];
  },
};

/** The pulse's Delay text: "OFF" below 5 ms, whole milliseconds below 1 s, else seconds. */
export const pulseDelayText = (seconds) => (seconds < 0.005 ? 'OFF' : timeText(seconds));
