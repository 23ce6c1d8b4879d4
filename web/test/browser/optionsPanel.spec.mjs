// The options panel on the built page with the fake bridge: opened by a real click on a block,
// sliders dragged with the real mouse sending their engine values, native value changes shown
// unless a control is held, meters following the engine's monitors, and pictures of the special
// rows (kept as artefacts) with pixel checks of the filter curve and the envelope's handles.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { chromiumPath, openPage, sharedBrowser } from './harness.mjs';
import { block, engineCommands, eventsNamed, openWithPatch, probe } from './patchPage.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const artefacts = process.env.VESKMURL_ARTEFACT_DIR ?? path.resolve(here, '../../../build/tests/page/options-panel');
const SetParam = 3;
const shared = sharedBrowser();

const gridPixels = (page) => probe(page, () => window.__vm_probe.renderer.m.scaledGridSize / window.__vm_probe.renderer.m.pixelRatio);

/** Clicks block `id` (just below its centre) and lets the panel open. */
async function clickBlock(page, id, settle = 700) {
  const g = await gridPixels(page);
  const at = await probe(page, (i) => window.__vm_probe.blockScreen(i), id);
  await page.mouse.move(at.x, at.y + 0.3 * g);
  await page.mouse.down();
  await page.clock.runFor(40);
  await page.mouse.up();
  await page.clock.runFor(settle);
}

/** The open panel as the probe sees it: title, rows and geometry in CSS pixels. */
const panelState = (page) => probe(page, () => {
  const p = window.__vm_probe.scene.OptionsPanel;
  const r = window.devicePixelRatio || 1;
  return {
    scale: p.Scale, title: p.Title, blockId: p.SelectedBlock?.Id ?? null,
    x: p.Position.x / r, y: p.Position.y / r, margin: p.Margin / r, range: p.Range / r,
    rows: p.Options.map((o) => ({ type: o.Type, name: o.Name, setting: o.Setting, value: o.Value, top: o.Position.y / r, height: o.Size.height / r, shown: o.Shown })),
  };
});

/** The CSS point of a slider row at fraction f of its range. */
function sliderPoint(state, setting, f) {
  const row = state.rows.find((r) => r.setting === setting);
  return { x: state.x + state.margin + f * state.range, y: state.y + row.top + row.height / 2 };
}

const setParamsOf = async (page, id, param) => (await engineCommands(page))
  .filter((c) => c.type === SetParam && c.id === id && (param === undefined || c.param === param));

describe('the options panel', () => {
  test('a click opens the block\'s panel; dragging a slider sends its engine values', async () => {
    const page = await openWithPatch(shared, { blocks: [block('e', 'power.emitter', 0, 0)] });
    await clickBlock(page, 1);
    const state = await panelState(page);
    assert.equal(state.scale, 1);
    assert.equal(state.title, 'Particle Emitter');
    assert.deepEqual(state.rows.map((r) => r.name), ['Angle', '', 'Fire Rate', 'Offset', 'P. Speed', 'Range']);
    const paramIndex = await probe(page, () => window.__vm_probe.scene.OptionsPanel.SelectedBlock.def.params.map((p) => p.key));
    // Fire Rate (quantised, 1..500, sent as 510 - rate): dragged to the right end sends 10.
    const start = sliderPoint(state, 'rate', 0.5);
    const end = sliderPoint(state, 'rate', 1.02);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(end.x, end.y, { steps: 6 });
    await page.mouse.up();
    await page.clock.runFor(50);
    const rates = (await setParamsOf(page, 1, paramIndex.indexOf('rate'))).map((c) => c.value);
    assert.ok(rates.length >= 2, 'the drag sent values on the way');
    assert.ok(rates.every(Number.isInteger), 'a quantised slider sends whole numbers');
    assert.equal(rates.at(-1), 10);
    // Angle at its middle (0 shown) is sent as -90.
    const angle = sliderPoint(state, 'angle', 0.5);
    await page.mouse.move(angle.x, angle.y);
    await page.mouse.down();
    await page.mouse.up();
    assert.equal((await setParamsOf(page, 1, paramIndex.indexOf('angle'))).at(-1).value, -90);
    // The close box closes it.
    const p = await panelState(page);
    const box = await probe(page, () => {
      const o = window.__vm_probe.scene.OptionsPanel;
      const r = window.devicePixelRatio || 1;
      return { x: (o.Position.x + o.Size.width - 30 * o.u) / r, y: (o.Position.y - o.Size.height / 2 - 10 * o.u) / r };
    });
    assert.equal(p.scale, 1);
    await page.mouse.click(box.x, box.y);
    await page.clock.runFor(300);
    assert.equal((await panelState(page)).scale, 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a second block opened within 400 ms is the only one shown', async () => {
    const page = await openWithPatch(shared, { blocks: [block('a', 'fx.reverb', 0, 0), block('b', 'fx.chorus', 3, 0)] });
    await clickBlock(page, 1, 150);
    // The second open comes while the stage still glides to the first (what a click on it runs).
    await probe(page, () => window.__vm_probe.scene.openOptions(2));
    await page.clock.runFor(700);
    const state = await panelState(page);
    assert.equal(state.blockId, 2);
    assert.equal(state.title, 'Chorus');
    assert.equal(state.scale, 1);
    await page.close();
  });

  test('native value changes refresh the open panel unless a slider is held', async () => {
    const page = await openWithPatch(shared, { blocks: [block('t', 'source.tone', 0, 0)] });
    await clickBlock(page, 1);
    const fine = () => panelState(page).then((s) => s.rows.find((r) => r.setting === 'fine').value);
    await probe(page, () => window.__fakeBridge.send('vm_paramValues', { values: [{ id: 1, param: 'fine', value: 0.5 }] }));
    assert.equal(await fine(), 0.5);
    // Held at the left end: a native value does not pull the handle away from the pointer.
    const state = await panelState(page);
    const left = sliderPoint(state, 'fine', -0.02);
    await page.mouse.move(left.x, left.y);
    await page.mouse.down();
    await probe(page, () => window.__fakeBridge.send('vm_paramValues', { values: [{ id: 1, param: 'fine', value: 0.25 }] }));
    assert.equal(await fine(), -1);
    await page.mouse.up();
    await probe(page, () => window.__fakeBridge.send('vm_paramValues', { values: [{ id: 1, param: 'fine', value: 0.25 }] }));
    assert.equal(await fine(), 0.25);
    // Another block's values leave the panel alone.
    await probe(page, () => window.__fakeBridge.send('vm_paramValues', { values: [{ id: 7, param: 'fine', value: 0.75 }] }));
    assert.equal(await fine(), 0.25);
    await page.close();
  });

  test('the Sound slider stores every number it crosses and makes the wave once, on release', async () => {
    const page = await openWithPatch(shared, { blocks: [block('g', 'source.sample-gen', 0, 0, { sound: 1 })] });
    await clickBlock(page, 1);
    // The block's wave was made when it was loaded.
    const loaded = (await eventsNamed(page, 'vm_sampleData')).length;
    assert.equal(loaded, 1);
    const keys = await probe(page, () => window.__vm_probe.scene.OptionsPanel.SelectedBlock.def.params.map((p) => p.key));
    const state = await panelState(page);
    const from = sliderPoint(state, 'sound', 0);
    const to = sliderPoint(state, 'sound', 0.01);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 4 });
    await page.clock.runFor(100);
    const sounds = (await setParamsOf(page, 1, keys.indexOf('sound'))).map((c) => c.value);
    assert.ok(sounds.length >= 2 && sounds.every((v, i) => i === 0 || v > sounds[i - 1]), `numbers crossed: ${sounds}`);
    assert.equal((await eventsNamed(page, 'vm_sampleData')).length, loaded, 'nothing generated while dragging');
    await page.mouse.up();
    await page.clock.runFor(100);
    const made = (await eventsNamed(page, 'vm_sampleData')).slice(loaded);
    assert.equal(made.length, 1);
    assert.equal(made[0].id, 1);
    assert.ok(made[0].data.length > 4800 && made[0].sampleRate === 48000);
    const wave = await probe(page, () => window.__vm_probe.scene.OptionsPanel.Options[0].Waveform.length);
    assert.equal(wave, 200);
    await page.close();
  });

  test('a right click on a slider opens its automation menu', async () => {
    const page = await openWithPatch(shared, { blocks: [block('t', 'source.tone', 0, 0)] });
    await clickBlock(page, 1);
    const at = sliderPoint(await panelState(page), 'fine', 0.5);
    await page.mouse.click(at.x, at.y, { button: 'right' });
    const text = await probe(page, () => document.getElementById('murl-menu')?.textContent ?? null);
    assert.ok(text?.toUpperCase().includes('TONE › FINE'), text);
    await page.close();
  });

  test('a meter row follows the engine\'s monitors', async () => {
    const page = await openWithPatch(shared, { blocks: [block('c', 'fx.compressor', 0, 0)] });
    await clickBlock(page, 1);
    const meter = async () => (await panelState(page)).rows.find((r) => r.setting === 'compMeter').shown;
    const snapshot = (monitors) => probe(page, (m) => window.__fakeBridge.send('vm_snapshot', { view: 0, monitors: m }), monitors);
    await snapshot([1, -30, -6, 0, 0]);
    await page.clock.runFor(50);
    assert.deepEqual(await meter(), { level: 0.5, reduction: 0.25, beam: false });
    await snapshot([1, -6, -12, 0, 0]);
    await page.clock.runFor(50);
    assert.deepEqual(await meter(), { level: 0.9, reduction: 0.5, beam: false });
    await snapshot([]);
    await page.clock.runFor(50);
    assert.deepEqual(await meter(), { level: 0, reduction: 0, beam: false });
    await page.close();
  });
});

// --- pictures ------------------------------------------------------------------------------

/** The panel's own canvas as {width, height, data} (RGBA) and the row geometry in its pixels. */
const panelPixels = (page, setting) => probe(page, (s) => {
  const p = window.__vm_probe.scene.OptionsPanel;
  const c = p.canvas;
  const row = p.Options.find((o) => o.Setting === s);
  const top = p.Size.height / 2 + 20 * p.u;
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  return {
    width: c.width, height: c.height, data: Array.from(data), u: p.u, margin: p.Margin, range: p.Range,
    rowTop: top + row.Position.y, rowHeight: row.Size.height, colour: p.SliderColours[p.Options.indexOf(row) % 5],
    text: window.__vm_probe.scene.state.Palette[16],
    handles: row.Handles.map((h) => ({ x: h.Position.x, y: h.Position.y })),
  };
}, setting);

const rgb = (css) => css.match(/\d+/g).slice(0, 3).map(Number);
function near(pixels, x, y, colour, tolerance = 40) {
  const i = (Math.round(y) * pixels.width + Math.round(x)) * 4;
  const [r, g, b] = rgb(colour);
  const d = pixels.data;
  return Math.abs(d[i] - r) + Math.abs(d[i + 1] - g) + Math.abs(d[i + 2] - b) <= tolerance;
}

/** The topmost y of the row's colour in column x of the row, or null. */
function curveY(pixels, x) {
  for (let y = Math.floor(pixels.rowTop); y < pixels.rowTop + pixels.rowHeight; y++) if (near(pixels, x, y, pixels.colour, 60)) return y;
  return null;
}

async function keepPicture(page, name) {
  fs.mkdirSync(artefacts, { recursive: true });
  const clip = await probe(page, () => {
    const p = window.__vm_probe.scene.OptionsPanel;
    const r = window.devicePixelRatio || 1;
    return { x: p.Position.x / r, y: (p.Position.y - p.Size.height / 2 - 22 * p.u) / r, width: p.Size.width / r + 2, height: (p.Size.height + 30 * p.u) / r };
  });
  await page.screenshot({ path: path.join(artefacts, `${name}.png`), clip });
}

describe('special rows', () => {
  test('a low-pass filter at 1 kHz: flat well below, falling above, and no width handle', async () => {
    const page = await openWithPatch(shared, { blocks: [block('f', 'fx.filter', 0, 0, { type: 1, frequency: 1000, gain: 0, Q: 1 })] });
    await clickBlock(page, 1);
    await keepPicture(page, 'filter-low-pass');
    const px = await panelPixels(page, 'filter');
    const xOf = (f) => px.margin + (Math.log(f / 20) / Math.log(1000)) * px.range;
    const mid = px.rowTop + 0.8 * px.rowHeight - 0.35 * px.rowHeight;
    const low = curveY(px, xOf(60));
    assert.ok(low !== null && Math.abs(low - mid) <= 3 * px.u, `about 0 dB at 60 Hz (${low} vs ${mid})`);
    const high = [3000, 6000, 12000].map((f) => curveY(px, xOf(f)));
    assert.ok(high.every((y) => y !== null && y > mid + 2 * px.u), `below 0 dB above the cut-off: ${high}`);
    assert.ok(high[0] < high[1] && high[1] < high[2], `falling: ${high}`);
    const qHandles = await probe(page, () => {
      const p = window.__vm_probe.scene.OptionsPanel;
      return p.qHandleIndices(p.Options[0]);
    });
    assert.deepEqual(qHandles, []);
    await page.close();
  });

  test('the envelope\'s handles sit at their values', async () => {
    const params = { attack: 0.1, decay: 0.5, sustain: 0.5, release: 1 };
    const page = await openWithPatch(shared, { blocks: [block('v', 'fx.envelope', 0, 0, params)] });
    await clickBlock(page, 1);
    await keepPicture(page, 'envelope');
    const px = await panelPixels(page, 'adsr');
    const logX = (v, span) => span * (Math.log(v / 0.01) / Math.log(5 / 0.01));
    const a = logX(params.attack, 0.28 * px.range);
    const d = logX(params.decay, 0.28 * px.range);
    const r = logX(params.release, 0.4 * px.range);
    const h = px.rowHeight;
    const points = [
      [px.margin + a, px.rowTop + 0.1 * h],
      [px.margin + a + d, px.rowTop + 0.9 * h - 0.8 * h * params.sustain],
      [px.margin + 0.6 * px.range + r, px.rowTop + 0.9 * h],
    ];
    for (const [x, y] of points) assert.ok(near(px, x, y, px.text, 60), `a handle at (${x.toFixed(1)}, ${y.toFixed(1)})`);
    await page.close();
  });

  test('pictures of the special rows', async () => {
    const cases = [
      ['eq', 'fx.eq', {}],
      ['chord', 'fx.chord', { key: 2 }],
      ['random-note', 'fx.random-note', {}],
      ['counter', 'power.counter', { steps: 8, hits: 3 }],
      ['compressor', 'fx.compressor', {}],
      ['touchpad', 'input.touchpad', {}],
      ['sample', 'source.sample', {}],
      ['lfo', 'fx.lfo', {}],
      ['prism', 'power.prism', { streams: 3, spread: 60 }],
    ];
    for (const [name, type, params] of cases) {
      const page = await openWithPatch(shared, { blocks: [block('x', type, 0, 0, params)] });
      await clickBlock(page, 1);
      assert.equal((await panelState(page)).scale, 1, name);
      await keepPicture(page, name);
      // The prism's exit guides are drawn on the stage, outside the panel.
      if (name === 'prism') await page.screenshot({ path: path.join(artefacts, 'prism-stage-guides.png') });
      assert.deepEqual(page.errors, [], name);
      await page.close();
    }
  });

  test('chord bars, counter cells and touchpad pads answer the pointer', async () => {
    const page = await openWithPatch(shared, { blocks: [block('k', 'power.counter', 0, 0, { steps: 8, hits: 3, rotate: 0 })] });
    await clickBlock(page, 1);
    const state = await panelState(page);
    const row = state.rows.find((r) => r.setting === 'counterPattern');
    assert.deepEqual(row.shown.cells, [true, false, false, true, false, false, true, false]);
    const cell = state.range / 16;
    const left = state.x + state.margin + (state.range - 8 * cell) / 2;
    await page.mouse.click(left + 1.5 * cell, state.y + row.top + row.height / 2);
    const keys = await probe(page, () => window.__vm_probe.scene.OptionsPanel.SelectedBlock.def.params.map((p) => p.key));
    assert.equal((await setParamsOf(page, 1, keys.indexOf('pattern'))).at(-1).value, 75);
    await page.close();

    const pad = await openWithPatch(shared, { blocks: [block('p', 'input.touchpad', 0, 0, { key: 0, scale: 0, chromatic: false })] });
    await clickBlock(pad, 1);
    const notes = await probe(pad, () => {
      const p = window.__vm_probe.scene.OptionsPanel;
      const row = p.Options.find((o) => o.Type === 'pads');
      const rects = p.padRects(row);
      const at = (c, r) => rects.find((x) => x.column === c && x.row === r);
      const centre = (x) => [p.Position.x + x.x + x.width / 2, p.Position.y + x.y + x.height / 2];
      return [p.PadAt(centre(at(0, 1))).note, p.PadAt(centre(at(7, 0))).note];
    });
    assert.deepEqual(notes, [53, 60]);
    // A real press on a pad plays its note and shows it held until the release.
    const at = await probe(pad, () => {
      const p = window.__vm_probe.scene.OptionsPanel;
      const x = p.padRects(p.Options.find((o) => o.Type === 'pads')).find((q) => q.column === 0 && q.row === 1);
      const r = window.devicePixelRatio || 1;
      return { x: (p.Position.x + x.x + x.width / 2) / r, y: (p.Position.y + x.y + x.height / 2) / r };
    });
    await pad.mouse.move(at.x, at.y);
    await pad.mouse.down();
    assert.deepEqual(await probe(pad, () => [...window.__vm_probe.scene.OptionsPanel.heldNotes]), [53]);
    await pad.mouse.up();
    assert.deepEqual(await probe(pad, () => [...window.__vm_probe.scene.OptionsPanel.heldNotes]), []);
    const played = (await engineCommands(pad)).filter((c) => c.type === 4 || c.type === 5).map((c) => [c.type, c.param]);
    assert.deepEqual(played, [[4, 53], [5, 53]]);
    await pad.close();
  });
});

// --- wave zoom -----------------------------------------------------------------------------

/** A Sample block of 4 s (an overview only) with its panel open; resolves the page and its region row. */
async function openSample(page) {
  await probe(page, () => window.__fakeBridge.send('vm_sampleInfo', {
    id: 1, key: 's', loading: false, missing: false, duration: 4, preview: Array.from({ length: 100 }, (_, i) => 0.2 + (i % 7) / 10),
  }));
  await clickBlock(page, 1);
  const state = await panelState(page);
  const row = state.rows.find((r) => r.setting === 'region');
  return (f) => ({ x: state.x + state.margin + f * state.range, y: state.y + row.top + row.height / 2 });
}

const waveWindow = (page) => probe(page, () => window.__vm_probe.scene.OptionsPanel.WaveWindow());
const sampleBlock = block('s', 'source.sample', 0, 0, { startPosition: 1, endPosition: 3 });

describe('wave zoom', () => {
  test('the wheel zooms a wave row; a sideways or shift wheel pans it by delta / width x span', async () => {
    const page = await openWithPatch(shared, { blocks: [sampleBlock] });
    const at = await openSample(page);
    const range = (await panelState(page)).range;
    const centre = at(0.5);
    await page.mouse.move(centre.x, centre.y);
    for (let i = 0; i < 6; i++) await page.mouse.wheel(0, -100);
    await page.clock.runFor(50);
    const zoomed = await waveWindow(page);
    const span = zoomed.end - zoomed.start;
    assert.ok(Math.abs(span - Math.exp(-6 * 25 * 0.005)) < 1e-9, `span ${span}`);
    assert.equal(await probe(page, () => window.__vm_probe.renderer.zoom), 1, 'the stage did not zoom');

    await page.mouse.wheel(60, 0);
    await page.clock.runFor(50);
    const panned = await waveWindow(page);
    assert.ok(Math.abs(panned.start - zoomed.start - (60 / range) * span) < 1e-9, JSON.stringify([zoomed, panned]));
    await page.keyboard.down('Shift');
    await page.mouse.wheel(0, -40);
    await page.keyboard.up('Shift');
    await page.clock.runFor(50);
    const shifted = await waveWindow(page);
    assert.ok(Math.abs(shifted.start - panned.start + (40 / range) * span) < 1e-9, JSON.stringify([panned, shifted]));
    assert.ok(Math.abs(shifted.end - shifted.start - span) < 1e-9, 'panning keeps the span');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a pinch on a wave row zooms it about the fingers and takes back the start handle it interrupted', async () => {
    const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--headless', '--disable-gpu'] });
    try {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, hasTouch: true });
      const page = await openPage(context, shared.server.url, { bridge: { patch: { version: 2, blocks: [sampleBlock] } } });
      await page.clock.runFor(300);
      const at = await openSample(page);
      const keys = await probe(page, () => window.__vm_probe.scene.OptionsPanel.SelectedBlock.def.params.map((p) => p.key));
      const starts = async () => (await setParamsOf(page, 1, keys.indexOf('startPosition'))).map((c) => c.value);
      const cdp = await context.newCDPSession(page);
      const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p, i) => ({ ...p, id: i + 1 })) });

      // One finger drags the start handle (1 s of 4: a quarter of the row) to the middle.
      await touch('touchStart', [at(0.25)]);
      await touch('touchMove', [at(0.4)]);
      await touch('touchMove', [at(0.5)]);
      await page.clock.runFor(20);
      assert.ok((await starts()).at(-1) > 1.5, `the handle moved: ${await starts()}`);
      // A second finger: the start goes back to 1 s and the fingers zoom the row.
      await touch('touchStart', [at(0.5), at(0.6)]);
      await page.clock.runFor(20);
      assert.equal((await starts()).at(-1), 1);
      await touch('touchMove', [at(0.45), at(0.65)]);
      await touch('touchMove', [at(0.4), at(0.7)]);
      await page.clock.runFor(20);
      const view = await waveWindow(page);
      // Fingers 0.1 apart spread to 0.3: a third of the span, the point between them (0.55) kept.
      assert.ok(Math.abs(view.end - view.start - 1 / 3) < 1e-6, JSON.stringify(view));
      assert.ok(Math.abs(view.start + 0.55 / 3 - 0.55) < 1e-6, JSON.stringify(view));
      await touch('touchEnd', []);
      await page.clock.runFor(50);
      assert.equal((await starts()).at(-1), 1, 'lifting the fingers sends nothing more');
      assert.equal(await probe(page, () => window.__vm_probe.renderer.zoom), 1, 'the stage did not zoom');
      assert.deepEqual(page.errors, []);
    } finally {
      await browser.close();
    }
  });
});
