import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TweenEngine } from '../../../src/canvas/tween.js';
import { UiBlock } from '../../../src/canvas/forms/UiBlock.js';
import { OptionsPanel } from '../../../src/canvas/panels/OptionsPanel.js';
import { layoutForm, waveRegionCorrections } from '../../../src/canvas/panels/optionsLayout.js';
import { overviewFromStatus } from '../../../src/app/samples/overview.js';
import {
  eqCurve, filterLevelDb, filterTypes, meterFractions, minimumZoomSpan, noteRangeEnd, panView, zoomView,
} from '../../../src/canvas/forms/specialRows.js';

const measure = (text) => text.length * 5;
const env = { unit: 1, measure };

// A panel on a 1280 x 800 window at unit 1 whose block sends into `sent`.
function openPanel(type, params = {}, extraHost = {}, context = {}) {
  const sent = [];
  const tweens = new TweenEngine();
  const host = { setParam: (id, key, value) => sent.push([key, value]) };
  const block = new UiBlock({ type, id: 1, params, context: Object.assign(context, { host, insideDeliverables: true }) });
  const panel = new OptionsPanel({
    ui: { Unit: 1, Width: 1280, Height: 800, Palette: [] },
    tweens,
    host: { uiBlock: () => block, measure, now: () => tweens.now, ...extraHost },
  });
  context.refreshOptionsPanel = (b, mode) => panel.RefreshFromBlock(b, mode);
  panel.Resize();
  panel.OpenBlock(block);
  tweens.update(400);
  panel.Update(400);
  tweens.update(700);
  return { panel, block, sent, tweens };
}

const rowOf = (panel, setting) => panel.Options.find((r) => r.Setting === setting);
const screenX = (panel, f) => panel.Position.x + panel.Margin + f * panel.Range;

test('layout: heights, the 240-unit cap, margin, width and the rows stacked from the top', () => {
  const sliders = (n) => ({ name: 'Many', parameters: Array.from({ length: n }, (_, i) => ({ type: 'slider', name: `Row ${i}`, setting: `s${i}`, props: { value: 0, min: 0, max: 1 } })) });
  const small = layoutForm(sliders(2), env);
  assert.equal(small.height, 2 * 48 + 40);
  assert.equal(small.width, 450);
  assert.equal(small.margin, 'ROW 0'.length * 5 + 79);
  assert.equal(small.range, 450 - small.margin - 25);
  assert.deepEqual(small.rows.map((r) => r.Position.y), [-68 + 20, -68 + 20 + 48]);
  // Seven sliders (336u) shrink to 240u: a 280-unit panel with every row scaled alike.
  const tall = layoutForm(sliders(7), env);
  assert.equal(tall.height, 280);
  assert.ok(tall.rows.every((r) => r.Size.height === Math.round(48 * (240 / 336))));
  // A single envelope row gets the narrow margin; an unknown row is skipped with a warning.
  const warnings = [];
  const single = layoutForm({ name: 'E', parameters: [{ type: 'ADSR', name: 'ADSR', nodes: [1, 2, 3, 4].map(() => ({ setting: 'x', value: 0.1, min: 0.01, max: 5 })) }, { type: 'dial' }] },
    { ...env, warn: (t) => warnings.push(t) });
  assert.equal(single.margin, 69);
  assert.equal(single.rows.length, 1);
  assert.deepEqual(warnings, ['Option type not recognised']);
});

test('sliders: a logarithmic middle, quantised drags, centred origins', () => {
  const { panel, sent } = openPanel('fx.compressor');
  const attack = rowOf(panel, 'attackMs');
  // 1..1000 ms logarithmic: the middle is the geometric middle, 31.62 ms, sent in seconds.
  panel.SliderSet(attack, screenX(panel, 0.5));
  assert.ok(Math.abs(sent.at(-1)[1] - Math.sqrt(1000) / 1000) < 1e-9);
  const makeup = rowOf(panel, 'makeup');
  assert.equal(makeup.Origin, panel.Range / 2);

  const eq = openPanel('power.prism').panel;
  const streams = rowOf(eq, 'streams');
  eq.SliderSet(streams, screenX(eq, 0.4)); // 1 + 0.4 x 3 = 2.2 -> 2
  assert.equal(streams.Value, 2);
  assert.equal(streams.Position.x, eq.Range / 3);

  // A 20..20,000 logarithmic slider puts 632.46 at its middle.
  const lfo = layoutForm({ name: 'L', parameters: [{ type: 'slider', name: 'F', setting: 'f', props: { value: 632.4555, min: 20, max: 20000, logarithmic: true } }] }, env);
  assert.ok(Math.abs(lfo.rows[0].Position.x - lfo.range / 2) < 1e-3);
});

test('the emitter: Fire Rate 500 is sent as 10, the angle slider at 0 as -90', () => {
  const { panel, sent } = openPanel('power.emitter');
  panel.SliderSet(rowOf(panel, 'rate'), screenX(panel, 1));
  assert.deepEqual(sent.at(-1), ['rate', 10]);
  panel.SliderSet(rowOf(panel, 'angle'), screenX(panel, 0.5));
  assert.deepEqual(sent.at(-1), ['angle', -90]);
});

test('opening: the form is laid out 400 ms later; a second block within them is the only one shown', () => {
  const tweens = new TweenEngine();
  const blocks = new Map([1, 2].map((id) => [id, new UiBlock({ type: id === 1 ? 'fx.reverb' : 'fx.chorus', id, context: {} })]));
  const glides = [];
  const panel = new OptionsPanel({
    ui: { Unit: 1, Width: 1280, Height: 800, Palette: [] },
    tweens,
    host: { uiBlock: (id) => blocks.get(id), measure, now: () => tweens.now, glideTo: (b, f) => glides.push([b.Id, f]) },
  });
  panel.OpenPanel(1);
  tweens.update(300);
  panel.Update(300);
  assert.equal(panel.Options.length, 0);
  panel.OpenPanel(2);
  tweens.update(650);
  panel.Update(650);
  assert.equal(panel.Options.length, 0, 'the first open was cancelled');
  tweens.update(700);
  panel.Update(700);
  tweens.update(1000);
  assert.equal(panel.Title, 'Chorus');
  assert.equal(panel.Scale, 1);
  assert.deepEqual(glides, [[1, [0.3, 0.6]], [2, [0.3, 0.6]]]);
  // A block without a form opens nothing.
  blocks.set(3, new UiBlock({ type: 'power.void', id: 3, context: {} }));
  panel.OpenPanel(3);
  assert.equal(panel.SelectedBlock.Id, 2);
});

test('waveregion handles keep their order', () => {
  // End dragged left of start + 1 pixel stays there; loop start past loop end pushes loop end.
  assert.deepEqual(waveRegionCorrections([50, 20, 10, 90]), [[1, 51]]);
  assert.deepEqual(waveRegionCorrections([0, 100, 95, 60]), [[3, 96]]);
  assert.deepEqual(waveRegionCorrections([40, 100, 10, 20]), [[3, 40]]);
});

test('envelope handles move by the pointer motion, a tenth with shift', () => {
  const { panel, sent } = openPanel('fx.envelope', { attack: 0.1, decay: 0.5, sustain: 0.5, release: 1 });
  const row = rowOf(panel, 'adsr');
  const [attack] = row.Handles;
  const start = attack.Position.x;
  const points = panel.adsrPoints(row);
  const at = [panel.Position.x + panel.Margin + points[0][0], panel.Position.y + row.Position.y + points[0][1]];
  assert.equal(panel.MouseDown(at), true);
  panel.MouseMove([at[0] + 30, at[1]]); // the first move only records the pointer
  assert.equal(attack.Position.x, start);
  panel.MouseMove([at[0] + 40, at[1]]);
  assert.equal(attack.Position.x, start + 10);
  panel.MouseMove([at[0] + 50, at[1]], { shift: true });
  assert.ok(Math.abs(attack.Position.x - (start + 11)) < 1e-9);
  const x = attack.Position.x / attack.XRange;
  assert.ok(Math.abs(sent.at(-1)[1] - 0.01 * 500 ** x) < 1e-12);
  assert.equal(sent.at(-1)[0], 'attack');
  panel.MouseUp();
  assert.equal(panel.Dragging, false);
});

test('filter: the biquad response and the Q handle rule', () => {
  // Low pass at 1 kHz, gain 0: about 0 dB well below, falling above the cut-off.
  const lp = (f) => filterLevelDb(filterTypes.lowPass, 1000, 0, 1, f);
  assert.ok(Math.abs(lp(50)) < 0.1);
  assert.ok(lp(2000) < -6 && lp(4000) < lp(2000) && lp(8000) < lp(4000));
  assert.ok(Math.abs(filterLevelDb(filterTypes.highPass, 1000, 0, 1, 20000)) < 0.1);
  assert.ok(Math.abs(filterLevelDb(filterTypes.peak, 1000, 12, 1, 1000) - 12) < 0.01);
  assert.ok(Math.abs(filterLevelDb(filterTypes.bandPass, 1000, 0, 1, 1000)) < 0.01);

  const low = openPanel('fx.filter', { type: 1 }).panel;
  assert.deepEqual(low.qHandleIndices(low.Options[0]), []);
  const peak = openPanel('fx.filter', { type: 0 }).panel;
  assert.deepEqual(peak.qHandleIndices(peak.Options[0]), [1]);
  const eq = openPanel('fx.eq').panel;
  assert.deepEqual(eq.qHandleIndices(eq.Options[0]), [1, 2]);
  // Pulling a Q handle away widens the band: the larger distance gives the smaller Q.
  const row = eq.Options[0];
  const hx = row.Handles[1].Position.x;
  eq.SubHandleSet(row.SubHandles[1], hx, eq.Position.x + eq.Margin + hx + 0.02 * eq.Range);
  assert.ok(Math.abs(row.SubHandles[1].Value - 14) < 1e-9);
  eq.SubHandleSet(row.SubHandles[1], hx, eq.Position.x + eq.Margin + hx - 0.5 * eq.Range);
  assert.ok(Math.abs(row.SubHandles[1].Value - 0.5) < 1e-9);
  // The EQ sketch: a flat band set gives a flat line; a raised shelf lifts its side.
  const flat = eqCurve([0, 1, 2, 3].map((i) => ({ x: i * 100, y: 49 })), [0, 6, 6, 0], 300, 140);
  assert.ok(flat.every((v) => Math.abs(v) < 1e-9));
  const shelf = eqCurve([{ x: 100, y: 80 }, { x: 150, y: 49 }, { x: 200, y: 49 }, { x: 250, y: 49 }], [0, 6, 6, 0], 300, 140);
  assert.ok(shelf[10] > 30 && Math.abs(shelf[290]) < 1e-6);
});

test('meters, the note range ends and the wave zoom limits', () => {
  assert.deepEqual(meterFractions('fx.compressor', null), { level: 0, reduction: 0, beam: false });
  assert.deepEqual(meterFractions('fx.compressor', [-30, -6, 0, 0]), { level: 0.5, reduction: 0.25, beam: false });
  assert.deepEqual(meterFractions('power.sound-laser', [0, 1, 0, 0]), { level: 1, reduction: 0, beam: true });

  const range = 830;
  assert.equal(noteRangeEnd(400, 48, 72, range, 1), 'high');
  assert.equal(noteRangeEnd(0, 48, 72, range, 1), 'low');
  const at60 = ((60 - 24) / 83) * range;
  assert.equal(noteRangeEnd(at60, 60, 60, range, 1), 'either');
  assert.equal(noteRangeEnd(at60 - 3, 60, 60, range, 1), 'low');
  assert.equal(noteRangeEnd(at60 + 3, 60, 60, range, 1), 'high');

  // A 1-second sample at 48 kHz stops at 400 frames; with only an overview at a tenth.
  assert.equal(minimumZoomSpan(48000), 400 / 48000);
  assert.equal(minimumZoomSpan(0), 0.1);
  let view = null;
  for (let i = 0; i < 50; i++) view = zoomView(view, 0.5, 0.5, 48000);
  assert.ok(Math.abs(view.f1 - view.f0 - 400 / 48000) < 1e-12);
  assert.ok(Math.abs((view.f0 + view.f1) / 2 - 0.5) < 1e-9);
  assert.equal(zoomView({ f0: 0.25, f1: 0.75 }, 4, 0.5, 48000), null);
});

test('note bars, the counter pattern and the key row answer presses', () => {
  const chord = openPanel('fx.chord', { key: 2 });
  const bars = rowOf(chord.panel, 'noteBars');
  const cell = chord.panel.Range / 12;
  const y = chord.panel.Position.y + bars.Position.y + 0.1 * bars.Size.height; // the bar's top
  chord.panel.MouseDown([screenX(chord.panel, 0) + 2.5 * cell, y]);
  assert.deepEqual(chord.sent.at(-1), ['q0', 7]);
  chord.panel.MouseUp();

  const counter = openPanel('power.counter', { steps: 8, hits: 3, rotate: 0 });
  const row = rowOf(counter.panel, 'counterPattern');
  const c16 = counter.panel.Range / 16;
  const left = screenX(counter.panel, 0) + (counter.panel.Range - 8 * c16) / 2;
  counter.panel.MouseDown([left + 1.5 * c16, counter.panel.Position.y + row.Position.y + row.Size.height / 2]);
  assert.deepEqual(counter.sent.at(-1), ['pattern', 75]);

  const pad = openPanel('input.touchpad', { key: 0 });
  const keys = pad.panel.Options.find((r) => r.Type === 'keys');
  pad.panel.MouseDown([screenX(pad.panel, 0) + 4.5 * (pad.panel.Range / 12), pad.panel.Position.y + keys.Position.y + 5]);
  assert.deepEqual(pad.sent.at(-1), ['key', 4]);
});

test('wave zoom: the wheel zooms about the pointer down to 400 frames; a reversed sample keeps its window', () => {
  const { panel, block } = openPanel('source.sample', { startPosition: 0.2, endPosition: 0.8, loop: false });
  const data = Float32Array.from({ length: 48000 }, (_, i) => (i % 2 ? 0.5 : -0.5));
  block.PrimaryBuffer = { channels: [data], duration: 1 };
  block.WaveForm = Array.from({ length: 200 }, () => 0.5);
  panel.Refresh();
  const row = rowOf(panel, 'region');
  const at = [screenX(panel, 0.25), panel.Position.y + row.Position.y + row.Size.height / 2];
  for (let i = 0; i < 200; i++) panel.Wheel(at, { deltaY: -25 });
  const view = panel.WaveWindow();
  assert.ok(Math.abs(view.end - view.start - 400 / 48000) < 1e-12);
  assert.ok(Math.abs(view.start + 0.25 * (view.end - view.start) - 0.25) < 1e-9, 'the point under the pointer stays');
  const zoomed = rowOf(panel, 'region');
  assert.ok(Math.abs(zoomed.Min - view.start) < 1e-12 && Math.abs(zoomed.Max - view.end) < 1e-12);
  assert.ok(zoomed.Handles.every((h) => h.Hidden), 'handles outside the window are hidden');
  assert.ok(zoomed.Waveform.every((p) => Math.abs(p - 0.975) < 1e-6), 'peaks of the window, normalised: 0.5 x 1.95');

  // Dragging the background pans: a quarter of the range moves the window by a quarter span left.
  const span = view.end - view.start;
  panel.MouseDown(at);
  panel.MouseMove([at[0] + 0.25 * panel.Range, at[1]]);
  panel.MouseUp();
  assert.ok(Math.abs(panel.WaveWindow().start - (view.start - 0.25 * span)) < 1e-12);
  panel.MouseDown(at);
  panel.MouseMove([at[0] - 0.25 * panel.Range, at[1]]);
  panel.MouseUp();
  assert.ok(Math.abs(panel.WaveWindow().start - view.start) < 1e-12);

  block.Params.reverse = true;
  panel.Refresh();
  const mirrored = panel.WaveWindow();
  assert.ok(Math.abs(mirrored.start - (1 - view.end)) < 1e-12 && Math.abs(mirrored.end - (1 - view.start)) < 1e-12);
  // Zoomed all the way out the view goes; other audio drops it.
  for (let i = 0; i < 400; i++) panel.Wheel(at, { deltaY: 25 });
  assert.deepEqual(panel.WaveWindow(), { start: 0, end: 1 });
  panel.Wheel(at, { deltaY: -25 });
  block.PrimaryBuffer = { channels: [data.slice()], duration: 1 };
  panel.Refresh();
  assert.deepEqual(panel.WaveWindow(), { start: 0, end: 1 });
});

test('wave view maths: pans keep the span inside [0, 1]; a pinch moves the anchored point to the fingers', () => {
  const view = { f0: 0.4, f1: 0.5, reverse: false };
  const near = (a, b) => Math.abs(a - b) < 1e-12;
  // delta / width x span: a whole row width moves by one span; the flag rides along.
  for (const [delta, f0] of [[100, 0.5], [-50, 0.35], [1e6, 0.9], [-1e6, 0]]) {
    const moved = panView(view, delta, 100);
    assert.ok(near(moved.f0, f0) && near(moved.f1 - moved.f0, 0.1), `delta ${delta}`);
    assert.equal(moved.reverse, false);
  }
  // Fingers twice as far apart halve the span; the sample point at 0.25 of the row moves to 0.75.
  const pinched = zoomView({ f0: 0.2, f1: 0.6 }, 0.5, 0.25, 48000, 0.75);
  assert.ok(near(pinched.f1 - pinched.f0, 0.2));
  assert.ok(near(pinched.f0 + 0.75 * 0.2, 0.2 + 0.25 * 0.4));
  // Never below the smallest span, never outside the sample, gone when whole.
  const tiny = zoomView({ f0: 0.5, f1: 0.51 }, 1e-6, 0.5, 48000, 0.5);
  assert.ok(near(tiny.f1 - tiny.f0, 400 / 48000));
  const edge = zoomView({ f0: 0.9, f1: 1 }, 2, 0.5, 48000, 0);
  assert.ok(near(edge.f1, 1) && near(edge.f0, 0.8));
  assert.equal(zoomView({ f0: 0.2, f1: 0.6 }, 3, 0.5, 48000, 0.1), null);
});

/** An open Sample block with a second of decoded audio and the row point at `f` of the range. */
function sampleWithWave(params) {
  const opened = openPanel('source.sample', { startPosition: 0.2, endPosition: 0.8, loop: false, ...params });
  const { panel, block } = opened;
  block.PrimaryBuffer = { channels: [Float32Array.from({ length: 48000 }, (_, i) => (i % 2 ? 0.5 : -0.5))], duration: 1 };
  block.WaveForm = Array.from({ length: 200 }, () => 0.5);
  panel.Refresh();
  const row = rowOf(panel, 'region');
  const at = (f, dy = 0) => [screenX(panel, f), panel.Position.y + row.Position.y + row.Size.height / 2 + dy];
  return { ...opened, at };
}

test('wave wheel: sideways or shift pans by delta / width x span; ctrl + shift still zooms', () => {
  const { panel, at } = sampleWithWave();
  for (let i = 0; i < 20; i++) panel.Wheel(at(0.5), { deltaY: -25 });
  const start = panel.WaveWindow();
  const span = start.end - start.start;
  const near = (a, b) => Math.abs(a - b) < 1e-12;
  const cases = [
    [{ deltaX: panel.Range / 4, deltaY: 1 }, span / 4],
    [{ deltaY: -panel.Range / 2, shift: true }, -span / 2],
    [{ deltaX: -3, deltaY: -panel.Range / 8, shift: true }, -span / 8],
  ];
  for (const [wheel, moved] of cases) {
    const before = panel.WaveWindow();
    assert.equal(panel.Wheel(at(0.5), wheel), true);
    const after = panel.WaveWindow();
    assert.ok(near(after.start - before.start, moved) && near(after.end - after.start, span), JSON.stringify(wheel));
  }
  // Pans stop at the sample's ends.
  panel.Wheel(at(0.5), { deltaX: -100 * panel.Range });
  assert.equal(panel.WaveWindow().start, 0);
  panel.Wheel(at(0.5), { deltaX: 100 * panel.Range });
  assert.ok(near(panel.WaveWindow().end, 1));
  // Shift with control is not a pan: the span changes.
  panel.Wheel(at(0.5), { deltaY: -25, shift: true, ctrl: true });
  assert.ok(panel.WaveWindow().end - panel.WaveWindow().start < span - 1e-9);
});

test('wave wheel: a sample known only by its 100-point overview still zooms to a tenth', () => {
  const { panel, block, at } = sampleWithWave();
  block.PrimaryBuffer = overviewFromStatus({ preview: Array.from({ length: 100 }, () => 0.5), duration: 4 });
  panel.Refresh();
  for (let i = 0; i < 100; i++) panel.Wheel(at(0.5), { deltaY: -25 });
  const view = panel.WaveWindow();
  assert.ok(Math.abs(view.end - view.start - 0.1) < 1e-12, JSON.stringify(view));
});

test('wave pinch: fingers apart zoom about their midpoint and the handle drag in progress is undone', () => {
  const { panel, block, sent, at } = sampleWithWave();
  const row = rowOf(panel, 'region');
  const startHandle = row.Handles[0];
  const before = [startHandle.XValue, row.Handles[1].XValue];
  // The first finger takes the start handle and drags it; the second finger turns it into a pinch.
  panel.MouseDown(at(startHandle.Position.x / panel.Range));
  panel.MouseMove(at(0.5));
  assert.ok(Math.abs(rowOf(panel, 'region').Handles[0].XValue - before[0]) > 0.1, 'the drag moved the handle');
  const sentBefore = sent.length;
  assert.equal(panel.WavePinchStart(at(0.5), at(0.7)), true);
  const restored = rowOf(panel, 'region').Handles;
  assert.deepEqual([restored[0].XValue, restored[1].XValue], before);
  assert.ok(sent.slice(sentBefore).some(([, value]) => value === before[0]), 'the old start was sent back');
  assert.equal(block.num('startPosition'), 0.2);
  // Fingers 0.2 apart spread to 0.8 of the range: a quarter of the span, the midpoint (0.6) kept.
  panel.WavePinchMove(at(0.2), at(1.0));
  const view = panel.WaveWindow();
  assert.ok(Math.abs(view.end - view.start - 0.25) < 1e-12);
  assert.ok(Math.abs(view.start + 0.6 * 0.25 - 0.6) < 1e-12);
  panel.WavePinchEnd();
  assert.equal(panel.Dragging, false);
  // From the whole sample, a press on the row's background: the fingers zoom in all the same.
  for (let i = 0; i < 400; i++) panel.Wheel(at(0.5), { deltaY: 25 });
  panel.MouseDown(at(0.9));
  assert.equal(panel.WavePinchStart(at(0.9), at(0.95)), true);
  panel.WavePinchMove(at(0.8), at(0.9));
  assert.ok(Math.abs(panel.WaveWindow().end - panel.WaveWindow().start - 0.5) < 1e-12);
  panel.WavePinchEnd();
  // A pinch on a slider row is not the wave's.
  panel.MouseDown(at(0.5, 1e6));
  assert.equal(panel.WavePinchStart(at(0.5, 1e6), at(0.7, 1e6)), false);
});

test('sliders follow an LFO aimed at the open block and return to the stored value when it stops', () => {
  let monitors = new Map();
  const { panel, block } = openPanel('source.tone', { fine: 0.1 }, { monitors: () => monitors, blockType: (id) => (id === 5 ? 'fx.lfo' : 'source.tone') });
  const fineIndex = block.def.params.findIndex((p) => p.key === 'fine');
  monitors = new Map([[5, [1, fineIndex, 0.75, 0]], [6, [2, fineIndex, -0.5, 0]]]);
  panel.Update(800);
  assert.equal(rowOf(panel, 'fine').Value, 0.75);
  assert.equal(rowOf(panel, 'fine').Position.x, panel.Range * 0.875);
  monitors = new Map();
  panel.Update(900);
  assert.equal(rowOf(panel, 'fine').Value, 0.1);
});

test('the touchpad panel sits midway between its limits and its pads fill the room', () => {
  let room = null;
  const context = {};
  const { panel } = openPanel('input.touchpad', {}, {
    headerBottom: () => 60,
    setTouchpadRoom: (units) => { room = units; context.touchpadRoomUnits = units; },
  }, context);
  // Limits 90 and 728: centre 409, room 319 units -> m = min(598, 440) = 440, pads 264 units;
  // the rows are not shrunk to 240 units: the panel is their sum + 40.
  assert.equal(panel.Position.y, 409);
  assert.equal(room, 319);
  assert.deepEqual(panel.Options.map((r) => r.Size.height), [40, 40, 56, 40, 264]);
  assert.equal(panel.Size.height, 480);
});

test('choosers step with wrap-around, switches refresh the form, rotate sticks at zero, note range ends follow', () => {
  const arp = openPanel('fx.arpeggiator', { pattern: 0 });
  const pattern = rowOf(arp.panel, 'pattern');
  const y = arp.panel.Position.y + pattern.Position.y + pattern.Size.height / 2;
  arp.panel.MouseDown([screenX(arp.panel, 0) + 5, y]); // the left arrow from the first entry
  assert.deepEqual(arp.sent.at(-1), ['pattern', 3]);
  assert.equal(rowOf(arp.panel, 'pattern').Value, 3);
  arp.panel.MouseDown([screenX(arp.panel, 1) - 5, y]);
  assert.deepEqual(arp.sent.at(-1), ['pattern', 0]);

  const laser = openPanel('power.laser', { sync: false });
  const switchRow = laser.panel.Options[1];
  const sync = switchRow.Switches[0];
  laser.panel.MouseDown([screenX(laser.panel, 0) + sync.X + 5, laser.panel.Position.y + switchRow.Position.y + 5]);
  assert.deepEqual(laser.sent.at(-1), ['sync', 1]);
  assert.deepEqual(laser.panel.Options.map((r) => r.Name), ['Angle', '', 'Turn', 'Range']);

  const prism = openPanel('power.prism');
  const rotate = rowOf(prism.panel, 'rotate');
  prism.tweens.now = 1000;
  prism.panel.SliderSet(rotate, screenX(prism.panel, 0.52)); // 20: inside 5 % of the range
  assert.deepEqual(prism.sent.at(-1), ['rotate', 0]);
  prism.tweens.now = 1600;
  prism.panel.SliderSet(rotate, screenX(prism.panel, 0.52));
  assert.deepEqual(prism.sent.at(-1), ['rotate', 20]);

  const notes = openPanel('fx.random-note', { low: 48, high: 72 });
  const range = rowOf(notes.panel, 'noteRange');
  const ry = notes.panel.Position.y + range.Position.y + range.Size.height / 2;
  const xOf = (n) => screenX(notes.panel, (n - 24) / 83);
  notes.panel.MouseDown([xOf(49), ry]);
  notes.panel.MouseMove([xOf(80), ry]); // the low end stops at the high end
  assert.deepEqual(notes.sent.at(-1), ['low', 72]);
  notes.panel.MouseUp();
});

test('the frame that finishes scaling in or out is asked for', () => {
  const { panel, tweens } = openPanel('fx.reverb', {}, { createCanvas: () => null });
  assert.equal(panel.Scale, 1);
  assert.equal(panel.Update(700), true, 'the last scale step has not been drawn yet');
  panel.Draw({ save() {}, restore() {}, translate() {}, scale() {}, drawImage() {} });
  assert.equal(panel.Update(710), false);
  panel.Close();
  tweens.update(1000);
  assert.equal(panel.Scale, 0);
  assert.equal(panel.Update(1000), true);
});
