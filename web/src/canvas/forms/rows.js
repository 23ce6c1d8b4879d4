// Builders of option definitions (the rows an options form is made of).
import { DisplayNote, noteNames } from './displayTexts.js';

/** A horizontal slider. options: quantised, centered, log, display (value to text), height. */
export function slider(name, setting, value, min, max, options = {}) {
  const props = { value, min, max, quantised: Boolean(options.quantised), centered: Boolean(options.centered) };
  if (options.log) props.logarithmic = true;
  if (options.display) props.convertDisplay = options.display;
  if (options.height) props.height = options.height;
  return { type: 'slider', name, setting, props };
}

/** A list chooser: a quantised slider over the labels' indices, shown as the chosen label. */
export function choice(name, setting, index, labels, options = {}) {
  const clampIndex = (v) => Math.min(labels.length - 1, Math.max(0, Math.round(v)));
  const row = slider(name, setting, clampIndex(index), 0, labels.length - 1,
    { ...options, quantised: true, display: (v) => labels[clampIndex(v)] });
  row.listChooser = true;
  return row;
}

/** One switch of a switches row; lit and "offOn" unless told otherwise. */
export const switchEntry = (name, setting, value, mode = 'offOn') => ({ name, setting, value: Boolean(value), lit: true, mode });

/** A switches row (no name unless given). */
export const switches = (entries, name = '') => ({ type: 'switches', name, switches: entries });

export const action = (setting, text) => ({ type: 'actionbutton', name: '', setting, props: { text } });

export const buttons = (name, setting, value, mode, names) =>
  ({ type: 'buttons', name, setting, props: { value, mode }, buttons: names.map((n) => ({ name: n })) });

export const waveButtons = (value) => buttons('Wave', 'waveform', value, 'wave', ['Sine', 'Square', 'Triangle', 'Saw']);

export const noteBars = (name) => slider(name, 'noteBars', 0, 0, 1, { height: 110 });

export const keyRow = (block) =>
  slider('Key', 'key', block.num('key'), 0, 11, { quantised: true, display: (v) => noteNames[Math.round(v)] ?? '' });

/** An angle in engine degrees shown as the direction above the block: angle + 90 in (-180, 180]. */
export function angleRow(block) {
  return slider('Angle', 'angle90', wrapAngle(block.num('angle') + 90), -180, 180, { quantised: true, centered: true });
}

export function wrapAngle(degrees) {
  let a = degrees % 360;
  if (a > 180) a -= 360;
  if (a <= -180) a += 360;
  return a;
}

export const noteSlider = (block) =>
  slider('Note', 'transpose', block.num('transpose'), -48, 48, { quantised: true, centered: true, display: DisplayNote });
