// The options panel's layout: a block's form turned into rows of controls with their pixel
// geometry (heights, the margin for the labels, the range of the controls, handle positions, the
// panel's outline). Pure: the caller passes the unit, a text measurer and the window shape.
import { linPosition, logPosition } from '../forms/sliderMapping.js';

/** Row heights in units by definition type. */
export const rowHeights = Object.freeze({
  slider: 48, waveslider: 48, waveimage: 48, waveregion: 60, sample: 48, actionbutton: 48,
  switches: 60, buttons: 48, ADSR: 120, parametric: 140,
});

/** The tallest the rows may be together (units); taller forms shrink every row alike. */
export const maxRowsHeight = 240;

/** Slider settings drawn by their own rows; all but the meters take no slider drags. */
const liveSettings = new Set(['compMeter', 'soundMeter', 'counterPattern', 'wavePicture', 'noteBars', 'noteRange']);
const meterSettings = new Set(['compMeter', 'soundMeter']);

export const labelFont = (unit) => `300 ${10 * unit}px Dosis`;

const rowHeightOf = (def) => (def.type === 'slider' && def.props?.height) || def.height || rowHeights[def.type];

/**
 * The layout of `form` ({name, parameters, listChoosers}).
 * env: unit (pixels per unit), measure(text, font) -> width, mobile, windowWidth, warn(text),
 * capped (false for the touchpad, whose rows are sized to the room it has).
 * Returns {title, width, height, margin, range, outline, rows, scale}.
 */
export function layoutForm(form, { unit, measure, mobile = false, windowWidth = 0, warn = () => {}, capped = true }) {
  const defs = [];
  for (const def of form.parameters) {
    if (rowHeightOf(def) === undefined) {
      warn('Option type not recognised');
      continue;
    }
    defs.push(def);
  }
  let sum = defs.reduce((total, def) => total + rowHeightOf(def), 0);
  const scale = capped && sum > maxRowsHeight ? maxRowsHeight / sum : 1;
  if (scale < 1) sum = maxRowsHeight;
  const height = (sum + 40) * unit;

  const single = defs.length === 1 && (defs[0].type === 'ADSR' || defs[0].type === 'parametric');
  const font = labelFont(unit);
  const widest = Math.max(0, ...defs.map((d) => measure(String(d.name ?? '').toUpperCase(), font)));
  const margin = single ? 69 * unit : widest + 79 * unit;
  const width = mobile ? windowWidth + 44 * unit : 450 * unit;
  const range = width - margin - 25 * unit;
  const title = String(form.name ?? '');
  const titleWidth = measure(title.toUpperCase(), font);
  const h = height / 2;
  const u = unit;
  const outline = [[0, 0], [44 * u, 0], [44 * u, -h], [margin - 25 * u, -h], [margin - 5 * u, -h - 20 * u],
    [margin + 5 * u + titleWidth, -h - 20 * u], [margin + 25 * u + titleWidth, -h], [width - 40 * u, -h],
    [width - 20 * u, -h - 20 * u], [width, -h], [width, h], [44 * u, h], [44 * u, 44 * u]];

  const geometry = { unit, margin, range };
  let y = -h + 20 * u;
  const rows = defs.map((def, index) => {
    const size = Math.round(rowHeightOf(def) * unit * scale);
    const row = makeRow(def, form, index, y, size, geometry);
    y += size;
    return row;
  });
  return { title, width, height, margin, range, outline, rows, scale };
}

function makeRow(def, form, index, y, size, { unit, range, margin }) {
  const props = def.props ?? {};
  const row = {
    Type: def.type, Name: def.name ?? '', Setting: def.setting ?? '', Index: index,
    Value: props.value, Min: props.min, Max: props.max, Quantised: !!props.quantised, Log: !!props.logarithmic,
    Centered: !!props.centered, Origin: 0, DisplayConversion: props.convertDisplay ?? null,
    Position: { x: 0, y }, Size: { height: size }, Selected: false, HandleRoll: [], Handles: [], SubHandles: [],
    Switches: [], Buttons: [], ButtonMode: props.mode, Waveform: props.wavearray ?? [], Spread: props.spread,
    Mode: props.mode, EmptyString: props.emptystring, Track: props.track, User: props.user, Permalink: props.permalink,
    Text: props.text, Live: false, Shown: null, def,
  };
  if (def.type === 'slider' || def.type === 'waveslider') {
    row.Origin = props.centered ? range / 2 : 0;
    row.Position.x = sliderPosition(row, range);
    if (def.type === 'slider') {
      if (form.listChoosers?.has(def.setting) || def.setting === 'deviceIndex') row.Type = 'selector';
      if (liveSettings.has(def.setting)) {
        row.Live = true;
        if (!meterSettings.has(def.setting)) row.Type = 'live';
      }
      if (def.setting === 'touchpadKey') row.Type = 'keys';
      if (def.setting === 'touchpadPads') row.Type = 'pads';
    }
  } else if (def.type === 'waveregion') {
    const duration = props.max - props.min;
    row.Handles = def.nodes.map((node) => ({
      Position: { x: duration > 0 ? linPosition(0, range, props.min, props.max, node.value) : 0, y: 0 },
      XValue: node.value, XMin: props.min, XMax: props.max, XRange: range, XSetting: node.setting, XLog: false,
      YValue: 0, YMin: 0, YMax: 0, YRange: 0, YSetting: '', YLog: false, Selected: false,
    }));
  } else if (def.type === 'switches') {
    const w = (range - 60 * unit) / 4;
    const gap = 20 * unit;
    const total = def.switches.length * w + (def.switches.length - 1) * gap;
    const left = (range - total) / 2;
    row.Switches = def.switches.map((s, i) => ({
      Name: s.name, Setting: s.setting, Selected: !!s.value, Size: w, X: left + i * (w + gap), Lit: s.lit !== false, Mode: s.mode ?? 'offOn',
    }));
  } else if (def.type === 'buttons') {
    const w = range / 5;
    const left = (range - def.buttons.length * w) / 2;
    row.Buttons = def.buttons.map((b, i) => ({ Name: b.name, Value: i, Selected: i === Math.round(props.value), X: left + i * w, Width: w }));
  } else if (def.type === 'ADSR') {
    row.Handles = adsrHandles(def.nodes, range, size);
  } else if (def.type === 'parametric') {
    const parametric = parametricHandles(def.nodes, range, size);
    row.Handles = parametric.handles;
    row.SubHandles = parametric.qHandles;
  }
  row.HandleRoll = row.Handles.map(() => false);
  return row;
}

/** A slider row's handle x within [0, range] for its value. */
export function sliderPosition(row, range) {
  if (!(row.Max !== row.Min)) return 0;
  const v = Math.min(Math.max(row.Value, Math.min(row.Min, row.Max)), Math.max(row.Min, row.Max));
  return row.Log ? logPosition(0, range, row.Min, row.Max, v) : linPosition(0, range, row.Min, row.Max, v);
}

const fraction = (value, min, max) => (max === min ? 0 : Math.min(1, Math.max(0, (value - min) / (max - min))));
const logFraction = (value, min, max) => (value > 0 && min > 0 && max > min ? Math.min(1, Math.max(0, Math.log(value / min) / Math.log(max / min))) : fraction(value, min, max));

/** The envelope's handles: attack, decay (its height the sustain), release; times on a log scale. */
export function adsrHandles(nodes, range, height) {
  const [attack, decay, sustain, release] = nodes;
  const handle = (node, xRange, extra = {}) => ({
    Position: { x: xRange * logFraction(node.value, node.min, node.max), y: 0 },
    XValue: node.value, XMin: node.min, XMax: node.max, XRange: xRange, XSetting: node.setting, XLog: true,
    YValue: 0, YMin: 0, YMax: 0, YRange: 0, YSetting: '', YLog: false, Selected: false, ...extra,
  });
  const decayHandle = handle(decay, 0.28 * range, {
    YValue: sustain.value, YMin: sustain.min, YMax: sustain.max, YRange: 0.8 * height, YSetting: sustain.setting,
  });
  decayHandle.Position.y = 0.8 * height * fraction(sustain.value, sustain.min, sustain.max);
  return [handle(attack, 0.28 * range), decayHandle, handle(release, 0.4 * range)];
}

/** The parametric row's band handles (frequency on a log scale, gain up) and their Q handles. */
export function parametricHandles(nodes, range, height) {
  const handles = nodes.map((n) => ({
    Position: { x: logPosition(0, range, n.x_min, n.x_max, Math.min(Math.max(n.x_value, n.x_min), n.x_max)), y: 0.7 * height * fraction(n.y_value, n.y_min, n.y_max) },
    XValue: n.x_value, XMin: n.x_min, XMax: n.x_max, XRange: range, XSetting: n.x_setting, XLog: true,
    YValue: n.y_value, YMin: n.y_min, YMax: n.y_max, YRange: 0.7 * height, YSetting: n.y_setting, YLog: false, Selected: false,
  }));
  const qHandles = nodes.map((n) => {
    const q = { Value: n.q_value, Min: n.q_min, Max: n.q_max, RangeMin: 0.02 * range, RangeMax: 0.1 * range, Setting: n.q_setting, Position: 0, Selected: false };
    q.Position = qDistance(q);
    return q;
  });
  return { handles, qHandles };
}

/** A Q handle's distance from its band handle: Min (the larger Q) nearest, Max farthest, log. */
export function qDistance(q) {
  const v = Math.min(Math.max(q.Value, Math.min(q.Min, q.Max)), Math.max(q.Min, q.Max));
  return logPosition(q.RangeMin, q.RangeMax, q.Min, q.Max, v);
}

/** The options point as a fraction of the window: where the opened block glides to. */
export function optionsPoint(width, height) {
  if (height > 1.3 * width) return [0.5, 0.4];
  if (height > 1.1 * width) return [0.2, 0.5];
  return [0.3, 0.6];
}

/**
 * Waveregion order rule after a handle move: loop end at least loop start + 1 pixel and not
 * before start; end at least start + 1 pixel. Returns the handles corrected (by index: 0 start,
 * 1 end, 2 loop start, 3 loop end), each as its new x.
 */
export function waveRegionCorrections(xs, pixel = 1) {
  const [start, , loopStart] = xs;
  let [, end, , loopEnd] = xs;
  const corrected = [];
  if (loopEnd < loopStart + pixel) { loopEnd = loopStart + pixel; corrected.push([3, loopEnd]); }
  if (loopEnd < start) { loopEnd = start; corrected.push([3, loopEnd]); }
  if (end < start + pixel) { end = start + pixel; corrected.push([1, end]); }
  return corrected;
}
