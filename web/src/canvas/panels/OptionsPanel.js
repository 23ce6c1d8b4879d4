// OptionsPanel: the floating panel in which the user edits the open block's parameters. The
// block supplies its form (forms/UiBlock.js); the panel lays it out (optionsLayout.js), turns
// pointer input into values handed to the block's SetParam, and draws the rows into its own
// canvas, which is repainted only when something changed and blitted scaled every frame.
// Points are device pixels; u is the canvas unit (state.Unit).
import { Easing } from '../tween.js';
import { paletteRoles } from '../shapes/palettes.js';
import { linPosition, linValue, logValue, ValueInRange } from '../forms/sliderMapping.js';
import { counterCells, noteBarSetting, noteBarValue, toggleCounterCell } from '../forms/noteGrids.js';
import {
  bufferGain, channelsOf, envelopeTime, filterHasQ, mirrorView, noteRangeEnd, panView, waveSource, windowPeaks, zoomView,
} from '../forms/specialRows.js';
import { padRects, padAt, padNote } from '../../app/input/touchpad.js';
import { drawRow, drawPanelFrame } from '../forms/rowDrawing.js';
import { toSliderValue } from '../forms/UiBlock.js';
import { writesParam } from '../forms/lfoTargets.js';
import { labelFont, layoutForm, optionsPoint, sliderPosition, waveRegionCorrections } from './optionsLayout.js';

const populateDelay = 400;
const scaleTime = 200;
const sliderTypes = new Set(['slider', 'waveslider', 'selector']);
const waveTypes = new Set(['waveregion', 'waveslider', 'waveimage']);
const isZoomableWave = (row) => !!row && waveTypes.has(row.Type) && row.Waveform?.length > 0;

/** Frames of a block's decoded audio, 0 when only an overview exists. */
const waveFrames = (block) => {
  const buffer = block.PrimaryBuffer;
  return buffer && !buffer.overview ? (channelsOf(buffer)[0]?.length ?? 0) : 0;
};
const stickyTypes = new Set(['power.laser', 'power.prism']);
const stickyTime = 500;
const animatedTypes = new Set(['power.prism', 'power.emitter', 'input.touchpad']);

/** Settings whose row shows another parameter (for the engine's LFO values and automation). */
const settingParams = { ...writesParam, polyphonic: 'isPolyphonic' };

export class OptionsPanel {
  /**
   * ui: CanvasUiState; tweens: the tween engine; host: uiBlock(id) -> UiBlock or null,
   * glideTo(block, [fx, fy]) (the scene dragger's jump), stopGlide(), headerBottom(),
   * setTouchpadRoom(units) (the room the touchpad's pads row may fill), measure(text, font), monitors() (Map of
   * block id -> four values), mobile(), redraw(), createCanvas(width, height), now(),
   * openSamples?(block), openUrl?(url), loadSample?(block), beginParamEdit?(id) and endParamEdit?()
   * (around each press, so that what it changes is one undo step).
   */
  constructor({ ui, tweens, host }) {
    this.Name = 'OptionsPanel';
    this.ui = ui;
    this.tweens = tweens;
    this.host = host;
    this.Position = { x: 0, y: 0 };
    this.Size = { width: 0, height: 0 };
    this.Scale = 0;
    this.Margin = 0;
    this.Range = 0;
    this.SelectedBlock = null;
    this.Options = [];
    this.SliderColours = [];
    this.Outline = [];
    this.Title = '';
    this.Hover = false;
    this.Opening = false;
    this.Animating = false;
    this.dirty = true;
    this.pending = null;
    this.scaleTween = null;
    this.canvas = null;
    this.drag = null;
    this.following = false;
    this.views = new Map(); // block id -> {f0, f1, reverse, source}: the zoomed part of its wave
    this.drawnScale = 0;
    this.heldNotes = new Set(); // touchpad notes held by the pointers
  }

  get u() { return this.ui.Unit || 1; }

  /** Open while opening, scaling or shown. */
  get Open() { return this.Opening || this.Scale > 0; }

  Init() { this.Resize(); }

  Resize() {
    const w = this.ui.Width;
    const h = this.ui.Height;
    if (this.host.mobile?.()) this.Position = { x: -44 * this.u, y: Math.round(0.65 * h) };
    else {
      const [fx, fy] = optionsPoint(w, h);
      this.Position = { x: Math.round(w * fx), y: Math.round(h * fy) };
    }
    this.dirty = true;
  }

  /** A click on a block: opens its panel (MainScene calls this with the block id). */
  OpenPanel(id) {
    const block = this.host.uiBlock(id);
    if (block) this.OpenBlock(block);
  }

  OpenBlock(block) {
    const touchpad = block.def.id === 'input.touchpad' ? this.touchpadPlacement() : null;
    if (touchpad) this.host.setTouchpadRoom?.(touchpad.roomUnits);
    const form = block.UpdateOptionsForm();
    if (!form) return;
    if (this.Scale > 0 && this.SelectedBlock !== block) this.Close();
    this.pending = null;
    this.Opening = true;
    this.SelectedBlock = block;
    this.Resize();
    let fraction = optionsPoint(this.ui.Width, this.ui.Height);
    if (touchpad) {
      this.Position.y = Math.round(touchpad.centre);
      fraction = [fraction[0], touchpad.blockY / this.ui.Height];
    }
    this.host.glideTo?.(block, fraction);
    this.pending = { block, at: this.now() + populateDelay };
  }

  /**
   * The touchpad's panel sits midway between the header (+ 30u) and 72u above the window's
   * bottom (35u lower on a mobile-shaped window); its room is the smaller distance to either
   * limit. The block sits at the panel's height, or above the panel on a mobile-shaped window.
   */
  touchpadPlacement() {
    const u = this.u;
    const top = (this.host.headerBottom?.() ?? 0) + 30 * u;
    const bottom = this.ui.Height - 72 * u;
    const mobile = !!this.host.mobile?.();
    const centre = (top + bottom) / 2 + (mobile ? 35 * u : 0);
    const room = Math.max(60 * u, Math.min(centre - top, bottom - centre));
    const blockY = mobile ? Math.max(0.16 * this.ui.Height, centre - room - 40 * u) : centre;
    return { centre, roomUnits: room / u, blockY };
  }

  // A cancelled open also stops the stage's glide towards it: the scene may have changed under it
  // (a Stage opened by the same double click, a new view).
  CancelOpen() {
    if (this.pending) this.host.stopGlide?.();
    this.pending = null;
    this.Opening = false;
  }

  now() { return this.host.now?.() ?? this.tweens.now; }

  Close() {
    this.CancelOpen();
    this.drag = null;
    this.scaleTween?.stop();
    if (this.Scale === 0) return;
    this.scaleTween = this.tweens.tween(this).to({ Scale: 0 }, scaleTime).easing(Easing.Quintic.InOut)
      .onComplete(() => { this.SelectedBlock = null; this.Options = []; }).start();
    this.host.redraw?.();
  }

  ClosePanel() { this.Close(); }

  /** When fully open: the selected block's form built and laid out again. */
  Refresh() {
    if (this.Scale < 1 || !this.SelectedBlock) return;
    const form = this.SelectedBlock.UpdateOptionsForm();
    if (form) this.Populate(form);
  }

  Populate(form) {
    const layout = layoutForm(form, {
      unit: this.u,
      measure: (text, font) => this.host.measure(text, font),
      mobile: !!this.host.mobile?.(),
      windowWidth: this.ui.Width,
      warn: (text) => console.warn(text),
      capped: this.SelectedBlock?.def.id !== 'input.touchpad',
    });
    this.Size = { width: layout.width, height: layout.height };
    this.Margin = layout.margin;
    this.Range = layout.range;
    this.Outline = layout.outline;
    this.Title = layout.title;
    this.Options = layout.rows;
    this.applyWaveView();
    this.SliderColours = paletteRoles.options.map((i) => this.ui.Palette[i]);
    this.dirty = true;
    this.host.redraw?.();
  }

  /** The form rebuilt; only slider values and positions and the wave's spread and mode copied. */
  UpdateOptions() {
    const form = this.SelectedBlock?.UpdateOptionsForm();
    if (!form) return;
    form.parameters.forEach((def, i) => this.RefreshOption(i, form, def));
    this.dirty = true;
  }

  RefreshOption(index, form, def = form.parameters[index]) {
    const row = this.Options.find((r) => r.Index === index && r.Setting === def.setting);
    if (!row) return;
    if (sliderTypes.has(row.Type) || row.Live) {
      row.Value = def.props?.value;
      row.Position.x = sliderPosition(row, this.Range);
    }
    if (row.Type === 'waveslider') row.Spread = def.props?.spread;
    if (def.props?.mode !== undefined) row.Mode = def.props.mode;
    if (row.Type === 'switches') row.Switches.forEach((s, i) => { s.Selected = !!def.switches[i]?.value; });
  }

  /** A row's refresh asked by the block (after switch changes, target changes, chooser steps). */
  RefreshFromBlock(block, mode) {
    if (this.Scale > 0 && block === this.SelectedBlock) {
      this.Refresh();
      this.Animating = mode === 'animate';
    }
  }

  // --- the wave view --------------------------------------------------------------------------

  /** The open block's wave view, dropped when made for other audio and mirrored on reverse. */
  waveView() {
    const block = this.SelectedBlock;
    const view = block && this.views.get(block.Id);
    if (!view) return null;
    if (view.source !== waveSource(block)) {
      this.views.delete(block.Id);
      return null;
    }
    if (view.reverse !== block.flag('reverse')) {
      const mirrored = mirrorView(view);
      this.views.set(block.Id, mirrored);
      return mirrored;
    }
    return view;
  }

  /** With a view the wave rows show the visible window: its peaks, its bounds, its handles. */
  applyWaveView() {
    const view = this.waveView();
    if (!view) return;
    const block = this.SelectedBlock;
    for (const row of this.Options) {
      if (!waveTypes.has(row.Type)) continue;
      const duration = block.GetDuration();
      const reversed = row.Type === 'waveregion' && view.reverse;
      const [w0, w1] = reversed ? [1 - view.f1, 1 - view.f0] : [view.f0, view.f1];
      const buffer = block.PrimaryBuffer;
      const channels = buffer ? channelsOf(buffer) : [];
      const source = channels.length ? { channels, gain: bufferGain(buffer) } : row.Waveform;
      const peaks = windowPeaks(source, w0, w1);
      row.Waveform = reversed ? peaks.reverse() : peaks;
      row.Zoom = { f0: view.f0, f1: view.f1 };
      if (row.Type === 'waveimage') continue;
      row.Min = view.f0 * duration;
      row.Max = view.f1 * duration;
      if (row.Type === 'waveslider') row.Position.x = sliderPosition(row, this.Range);
      for (const h of row.Handles) {
        h.XMin = row.Min;
        h.XMax = row.Max;
        h.Position.x = linPosition(0, this.Range, row.Min, row.Max, h.XValue);
        h.Hidden = h.Position.x < 0 || h.Position.x > this.Range;
      }
    }
  }

  /**
   * The wheel over a wave row: a mostly sideways wheel, or shift without control, pans the view;
   * otherwise it zooms about the pointer (faster with control). True when taken.
   */
  Wheel(point, { deltaX = 0, deltaY = 0, shift = false, ctrl = false } = {}) {
    if (this.Scale < 1 || !this.SelectedBlock) return false;
    const row = this.rowAt(point);
    if (!isZoomableWave(row)) return false;
    const rx = this.local(point)[0] - this.Margin;
    if (rx < -10 * this.u || rx > this.Range + 10 * this.u) return false;
    const sideways = Math.abs(deltaX) > Math.abs(deltaY);
    if (sideways || (shift && !ctrl)) {
      // Shift turns a vertical wheel into a sideways one (some browsers already swap the axes).
      const view = this.waveView();
      if (view) this.setWaveView(panView(view, sideways ? deltaX : deltaY, this.Range));
      return true;
    }
    const d = Math.min(25, Math.max(-25, deltaY));
    const factor = 1 / Math.exp(-d * (ctrl ? 0.01 : 0.005));
    const block = this.SelectedBlock;
    this.setWaveView(zoomView(this.waveView(), factor, this.rowFraction(point[0]), waveFrames(block)));
    return true;
  }

  /** Stores the open block's view (null: the whole sample) and lays the rows out from it. */
  setWaveView(view) {
    const block = this.SelectedBlock;
    if (view) this.views.set(block.Id, { ...view, reverse: block.flag('reverse'), source: waveSource(block) });
    else this.views.delete(block.Id);
    this.Refresh();
  }

  /** Where a screen x lies along the rows' range, 0..1. */
  rowFraction(screenX) {
    return Math.min(1, Math.max(0, (screenX - this.Position.x - this.Margin) / this.Range));
  }

  // Dragging a zoomed wave row's background pans its view.
  startWavePan(row, point) {
    const view = this.waveView();
    if (!view) return false;
    this.drag = { kind: 'pan', row, x: point[0], view };
    return true;
  }

  panWave(drag, screenX) {
    this.setWaveView(panView(drag.view, -(screenX - drag.x), this.Range));
    this.drag = { ...drag, row: this.Options[drag.row.Index] ?? drag.row };
  }

  /**
   * A second finger while the first holds a wave row: the first finger's edit is undone and the
   * two fingers zoom the row. Points are the fingers' screen positions; true when the row takes it.
   */
  WavePinchStart(a, b) {
    if (this.Scale < 1 || !this.SelectedBlock) return false;
    // A press on the background of a wave row seen whole starts no drag, but the row still zooms.
    const drag = this.drag;
    const row = drag ? drag.row : this.rowAt(a);
    if (!isZoomableWave(row)) return false;
    if (drag) this.undoDrag(drag);
    this.drag = {
      kind: 'wavepinch',
      row,
      d0: Math.max(1, Math.hypot(b[0] - a[0], b[1] - a[1])),
      at: this.rowFraction((a[0] + b[0]) / 2),
      view: this.waveView(),
    };
    return true;
  }

  /** The span scales by the start distance over the current one around the point between the fingers. */
  WavePinchMove(a, b) {
    const pinch = this.drag;
    if (pinch?.kind !== 'wavepinch') return;
    const d = Math.max(1, Math.hypot(b[0] - a[0], b[1] - a[1]));
    const to = this.rowFraction((a[0] + b[0]) / 2);
    this.setWaveView(zoomView(pinch.view, pinch.d0 / d, pinch.at, waveFrames(this.SelectedBlock), to));
  }

  WavePinchEnd() {
    if (this.drag?.kind === 'wavepinch') this.MouseUp();
  }

  /** The settings a drag on the row may change, with their values now. */
  rowSettings(row) {
    const settings = sliderTypes.has(row.Type) ? [[row.Setting, row.Value]] : [];
    for (const h of row.Handles) {
      if (h.XSetting) settings.push([h.XSetting, h.XValue]);
      if (h.YSetting) settings.push([h.YSetting, h.YValue]);
    }
    return settings;
  }

  /** A drag taken back: its settings sent back to their values at the press, a pan's view restored. */
  undoDrag(drag) {
    const block = this.SelectedBlock;
    if (drag.kind === 'pan') {
      this.setWaveView(drag.view);
      return;
    }
    const now = new Map(this.rowSettings(this.Options[drag.row.Index] ?? drag.row));
    for (const [setting, value] of drag.before ?? []) {
      if (now.get(setting) !== value) block.SetParam(setting, value);
    }
    this.Refresh();
  }

  /** The visible part of the wave for the playheads: {start, end} fractions. */
  WaveWindow() {
    const view = this.waveView();
    return view ? { start: view.f0, end: view.f1 } : { start: 0, end: 1 };
  }

  // --- geometry ------------------------------------------------------------------------------

  local(point) { return [point[0] - this.Position.x, point[1] - this.Position.y]; }

  /** Whether the point is inside the panel's outline (tab included). */
  OutlineTest(point) {
    if (this.Outline.length === 0) return false;
    const [x, y] = this.local(point);
    let inside = false;
    const o = this.Outline;
    for (let i = 0, j = o.length - 1; i < o.length; j = i++) {
      const [xi, yi] = o[i];
      const [xj, yj] = o[j];
      if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
  }

  Contains(point) { return this.Scale > 0 && this.OutlineTest(point); }

  rowAt(point) {
    const [x, y] = this.local(point);
    return this.Options.find((r) => y >= r.Position.y && y < r.Position.y + r.Size.height && x >= 0 && x <= this.Size.width) ?? null;
  }

  sliderHit(row, [x]) {
    return sliderTypes.has(row.Type) && x >= this.Margin - 10 * this.u && x <= this.Margin + this.Range + 10 * this.u;
  }

  // --- pointer -------------------------------------------------------------------------------

  MouseDown(point, { shift = false } = {}) {
    if (this.Scale < 1 || !this.SelectedBlock) return this.Contains(point);
    const lp = this.local(point);
    const row = this.rowAt(point);
    // Everything the press changes until its release is one undo step.
    if (row) this.host.beginParamEdit?.(this.SelectedBlock.Id);
    if (row && this.pressRow(row, lp, point, shift)) {
      this.dirty = true;
      this.host.redraw?.();
      return true;
    }
    const u = this.u;
    const cx = this.Size.width - 30 * u;
    const cy = -this.Size.height / 2 - 10 * u;
    if (Math.abs(lp[0] - cx) <= 10 * u && Math.abs(lp[1] - cy) <= 10 * u) {
      this.Close();
      return true;
    }
    return this.Contains(point);
  }

  pressRow(row, lp, point, shift) {
    const [x, y] = lp;
    const u = this.u;
    const rx = x - this.Margin;
    const top = row.Position.y;
    const height = row.Size.height;
    const block = this.SelectedBlock;
    if (row.Type === 'selector' && this.sliderHit(row, lp)) {
      if (rx < 40 * u || rx > this.Range - 40 * u) {
        const count = row.Max - row.Min + 1;
        const step = rx < 40 * u ? -1 : 1;
        const value = row.Min + ((((Math.round(row.Value) - row.Min + step) % count) + count) % count);
        block.SetParam(row.Setting, value);
        this.Refresh();
        return true;
      }
    }
    if (sliderTypes.has(row.Type) && this.sliderHit(row, lp)) {
      row.Selected = true;
      this.drag = { kind: 'slider', row, before: this.rowSettings(row) };
      this.SliderSet(row, point[0]);
      return true;
    }
    if (row.Type === 'ADSR') {
      const h = this.adsrHandleAt(row, rx, y - top);
      if (h) {
        h.Selected = true;
        row.Selected = true;
        this.drag = { kind: 'adsr', row, handle: h, last: null, shift };
        return true;
      }
      return false;
    }
    if (row.Type === 'waveregion') {
      for (let i = row.Handles.length - 1; i >= 0; i--) {
        if (!this.waveHandleGrabbable(row, i)) continue;
        if (Math.abs(rx - row.Handles[i].Position.x) <= 10 * u) {
          row.Handles[i].Selected = true;
          row.Selected = true;
          this.drag = { kind: 'handle', row, handle: row.Handles[i], offsetX: 0, offsetY: height, before: this.rowSettings(row) };
          return true;
        }
      }
      return this.startWavePan(row, point);
    }
    if (row.Type === 'waveimage') return this.startWavePan(row, point);
    if (row.Type === 'switches') {
      if (y - top > 0.7 * height) return false;
      const s = row.Switches.find((sw) => rx >= sw.X && rx <= sw.X + sw.Size);
      if (s) { this.SwitchValue(s); return true; }
      return false;
    }
    if (row.Type === 'buttons') {
      const b = row.Buttons.find((btn) => rx >= btn.X && rx <= btn.X + btn.Width);
      if (b) { this.PushValue(row, b.Value); return true; }
      return false;
    }
    if (row.Type === 'parametric') return this.pressParametric(row, rx, y - top);
    if (row.Type === 'sample') {
      const f = rx / this.Range;
      if (f >= 0.65 && f <= 1) {
        if (String(block.Params.trackName ?? '').startsWith('MISSING · ')) this.host.loadSample?.(block);
        else this.host.openSamples?.(block);
        return true;
      }
      if (f >= 0.5 && f < 0.65 && row.Permalink) { this.host.openUrl?.(row.Permalink); return true; }
      return false;
    }
    if (row.Type === 'actionbutton') {
      const f = rx / this.Range;
      if (f >= 0.25 && f <= 0.75) { block.SetParam(row.Setting, 0); return true; }
      return false;
    }
    if (row.Type === 'live') return this.pressLive(row, rx, y - top, height);
    if (row.Type === 'keys') {
      if (rx < 0 || rx > this.Range) return false;
      const key = Math.min(11, Math.max(0, Math.floor(rx / (this.Range / 12))));
      block.SetParam('key', key);
      this.Refresh();
      return true;
    }
    if (row.Type === 'pads') return true; // notes are played through PadAt
    return false;
  }

  pressParametric(row, rx, ry) {
    const u = this.u;
    const filter = this.SelectedBlock.def.id === 'fx.filter';
    const visible = filter ? [1] : row.Handles.map((_, i) => i);
    for (const i of visible) {
      const h = row.Handles[i];
      if (Math.abs(rx - h.Position.x) <= 10 * u && Math.abs(ry - (0.8 * row.Size.height - h.Position.y)) <= 10 * u) {
        h.Selected = true;
        row.Selected = true;
        this.drag = { kind: 'handle', row, handle: h, offsetX: 0, offsetY: 0.8 * row.Size.height };
        return true;
      }
    }
    for (const i of this.qHandleIndices(row)) {
      const q = row.SubHandles[i];
      const hx = row.Handles[i].Position.x;
      const qy = 0.9 * row.Size.height;
      if (rx >= hx - q.Position - 10 * u && rx <= hx + q.Position + 10 * u && Math.abs(ry - qy) <= 10 * u) {
        q.Selected = true;
        row.Selected = true;
        this.drag = { kind: 'q', row, q, band: i };
        return true;
      }
    }
    return false;
  }

  /** The bands whose width can be pulled: the inner EQ bands, the filter's peak and band pass. */
  qHandleIndices(row) {
    const block = this.SelectedBlock;
    if (block.def.id === 'fx.filter') return filterHasQ(Math.round(block.num('type'))) ? [1] : [];
    return row.SubHandles.map((_, i) => i).filter((i) => i > 0 && i < row.SubHandles.length - 1);
  }

  pressLive(row, rx, ry, height) {
    const block = this.SelectedBlock;
    const type = block.def.id;
    if (row.Setting === 'noteBars') {
      const cell = this.Range / 12;
      const c = Math.round((rx - cell / 2) / cell);
      if (c < 0 || c > 11 || Math.abs(rx - (c + 0.5) * cell) > cell / 2) return false;
      this.drag = { kind: 'bar', row, setting: noteBarSetting(type, c, block.num('key')), pitchClass: c };
      row.Selected = true;
      this.moveBar(ry);
      return true;
    }
    if (row.Setting === 'noteRange') {
      if (rx < -10 * this.u || rx > this.Range + 10 * this.u) return false;
      const end = noteRangeEnd(rx, block.num('low'), block.num('high'), this.Range, this.u);
      this.drag = { kind: 'range', row, end: end === 'either' ? null : end, startX: rx };
      row.Selected = true;
      return true;
    }
    if (row.Setting === 'counterPattern') {
      const cells = counterCells(this.counterParams());
      const cell = this.Range / 16;
      const left = (this.Range - cells.length * cell) / 2;
      const i = Math.floor((rx - left) / cell);
      if (i < 0 || i >= cells.length || Math.abs(rx - (left + (i + 0.5) * cell)) > cell / 2) return false;
      block.SetParam('pattern', toggleCounterCell(this.counterParams(), i));
      this.Refresh();
      return true;
    }
    return false;
  }

  counterParams() {
    const b = this.SelectedBlock;
    return { steps: b.num('steps'), hits: b.num('hits'), rotate: b.num('rotate'), pattern: b.num('pattern') };
  }

  adsrHandleAt(row, rx, ry) {
    const u = this.u;
    const points = this.adsrPoints(row);
    let best = null;
    let bestDistance = Infinity;
    points.forEach((p, i) => {
      const dx = rx - p[0];
      const dy = ry - p[1];
      if (Math.abs(dx) <= 10 * u && Math.abs(dy) <= 10 * u && dx * dx + dy * dy < bestDistance) {
        best = row.Handles[i];
        bestDistance = dx * dx + dy * dy;
      }
    });
    return best;
  }

  /** The envelope's three handle points in row pixels (x from the range start, y from the row top). */
  adsrPoints(row) {
    const [a, d, r] = row.Handles;
    const h = row.Size.height;
    return [[a.Position.x, 0.1 * h], [a.Position.x + d.Position.x, 0.9 * h - d.Position.y], [0.6 * this.Range + r.Position.x, 0.9 * h]];
  }

  waveHandleGrabbable(row, i) {
    const h = row.Handles[i];
    if (h.Hidden || !(row.Max > row.Min)) return false;
    if (row.Mode) return i !== 1;
    return i < 2;
  }

  MouseMove(point, { shift = false } = {}) {
    this.Hover = this.Contains(point);
    const drag = this.drag;
    if (!drag || this.Scale < 1) return;
    const block = this.SelectedBlock;
    if (drag.kind === 'slider') this.SliderSet(drag.row, point[0]);
    else if (drag.kind === 'handle') this.HandleSet(drag.row, drag.handle, drag.offsetX, drag.offsetY, point[0], point[1]);
    else if (drag.kind === 'q') this.SubHandleSet(drag.q, drag.row.Handles[drag.band].Position.x, point[0]);
    else if (drag.kind === 'adsr') this.moveEnvelope(drag, point, shift);
    else if (drag.kind === 'pan') this.panWave(drag, point[0]);
    else if (drag.kind === 'bar') this.moveBar(point[1] - this.Position.y - drag.row.Position.y);
    else if (drag.kind === 'range') {
      const rx = point[0] - this.Position.x - this.Margin;
      if (!drag.end) {
        if (rx === drag.startX) return;
        drag.end = rx < drag.startX ? 'low' : 'high';
      }
      const note = Math.round(24 + Math.min(1, Math.max(0, rx / this.Range)) * 83);
      const low = block.num('low');
      const high = block.num('high');
      if (drag.end === 'low' && Math.min(note, high) !== low) block.SetParam('low', Math.min(note, high));
      if (drag.end === 'high' && Math.max(note, low) !== high) block.SetParam('high', Math.max(note, low));
    }
    this.dirty = true;
    this.host.redraw?.();
  }

  MouseUp() {
    for (const row of this.Options) {
      row.Selected = false;
      for (const h of row.Handles) h.Selected = false;
      for (const q of row.SubHandles) q.Selected = false;
    }
    const wasSound = this.drag?.row?.Setting === 'sound';
    this.drag = null;
    this.host.endParamEdit?.();
    if (wasSound) this.host.soundReleased?.(this.SelectedBlock);
    this.dirty = true;
    this.host.redraw?.();
  }

  RolloverCheck(point) { this.Hover = this.Contains(point); }

  /** Whether a slider of the open block is being dragged. */
  get Dragging() { return this.drag !== null; }

  // --- input to value ------------------------------------------------------------------------

  SliderSet(row, screenX) {
    const x = ValueInRange(screenX - (this.Position.x + this.Margin), 0, this.Range);
    this.UpdateValue(row, x);
  }

  UpdateValue(row, x) {
    let value = row.Log ? logValue(0, this.Range, row.Min, row.Max, x) : linValue(0, this.Range, row.Min, row.Max, x);
    let pos = x;
    if (row.Quantised) {
      value = Math.round(value);
      pos = sliderPosition({ ...row, Value: value }, this.Range);
    }
    if (stickyTypes.has(this.SelectedBlock.def.id) && row.Setting === 'rotate') ({ value, pos } = this.stickyZero(row, value, pos));
    row.Value = value;
    row.Position.x = pos;
    this.SelectedBlock.SetParam(row.Setting, value);
    if (this.Title.toUpperCase() === 'GRANULAR' && row.Setting === 'spread') this.UpdateOptions();
    this.dirty = true;
  }

  // The rotate sliders stick at 0 for a moment when they reach its neighbourhood.
  stickyZero(row, value, pos) {
    if (Math.abs(value) > 0.05 * (row.Max - row.Min)) {
      row.stickySince = null;
      return { value, pos };
    }
    row.stickySince ??= this.now();
    if (value !== 0 && this.now() - row.stickySince < stickyTime) return { value: 0, pos: sliderPosition({ ...row, Value: 0 }, this.Range) };
    return { value, pos };
  }

  HandleSet(row, handle, offsetX, offsetY, px, py) {
    const x = ValueInRange(px - (this.Position.x + this.Margin + offsetX), 0, handle.XRange);
    const y = ValueInRange(-(py - (this.Position.y + row.Position.y + offsetY)), 0, handle.YRange);
    this.placeHandle(row, handle, x, y);
    if (row.Type === 'waveregion') {
      const xs = row.Handles.map((h) => h.Position.x);
      for (const [i, nx] of waveRegionCorrections(xs)) this.placeHandle(row, row.Handles[i], nx, 0);
    }
  }

  placeHandle(row, handle, x, y) {
    handle.Position.x = x;
    const xValue = handle.XLog ? logValue(0, handle.XRange, handle.XMin, handle.XMax, x) : linValue(0, handle.XRange, handle.XMin, handle.XMax, x);
    if (xValue !== handle.XValue) {
      handle.XValue = xValue;
      this.SelectedBlock.SetParam(handle.XSetting, xValue);
    }
    if (handle.YSetting) {
      handle.Position.y = y;
      const yValue = linValue(0, handle.YRange, handle.YMin, handle.YMax, y);
      if (yValue !== handle.YValue) {
        handle.YValue = yValue;
        this.SelectedBlock.SetParam(handle.YSetting, yValue);
      }
    }
  }

  SubHandleSet(q, handleX, screenX) {
    const d = ValueInRange(Math.abs(screenX - (this.Position.x + this.Margin + handleX)), q.RangeMin, q.RangeMax);
    q.Position = d;
    q.Value = logValue(q.RangeMin, q.RangeMax, q.Min, q.Max, d);
    this.SelectedBlock.SetParam(q.Setting, q.Value);
  }

  // Envelope handles move by the pointer's motion (a tenth of it with shift), not to the pointer.
  moveEnvelope(drag, point, shift) {
    if (!drag.last) {
      drag.last = point;
      return;
    }
    const k = shift ? 0.1 : 1;
    const dx = (point[0] - drag.last[0]) * k;
    const dy = -(point[1] - drag.last[1]) * k;
    drag.last = point;
    drag.axis = Math.abs(dy) > Math.abs(dx) ? 'y' : 'x';
    const h = drag.handle;
    h.Position.x = ValueInRange(h.Position.x + dx, 0, h.XRange);
    const time = envelopeTime(h.Position.x, h.XRange, h.XMin, h.XMax);
    if (time !== h.XValue) {
      h.XValue = time;
      this.SelectedBlock.SetParam(h.XSetting, time);
    }
    if (h.YSetting) {
      h.Position.y = ValueInRange(h.Position.y + dy, 0, h.YRange);
      const sustain = linValue(0, h.YRange, h.YMin, h.YMax, h.Position.y);
      if (sustain !== h.YValue) {
        h.YValue = sustain;
        this.SelectedBlock.SetParam(h.YSetting, sustain);
      }
    }
  }

  moveBar(rowY) {
    const { row, setting } = this.drag;
    const top = 0.1 * row.Size.height;
    const bottom = 0.75 * row.Size.height;
    const type = this.SelectedBlock.def.id;
    const value = noteBarValue(type, (bottom - rowY) / (bottom - top));
    if (this.SelectedBlock.Params[setting] !== value) this.SelectedBlock.SetParam(setting, value);
  }

  SwitchValue(s) {
    s.Selected = !s.Selected;
    this.SelectedBlock.SetParam(s.Setting, s.Selected ? 1 : 0);
  }

  PushValue(row, index) {
    for (const b of row.Buttons) b.Selected = b.Value === index;
    this.SelectedBlock.SetParam(row.Setting, index);
    if (this.SelectedBlock.def.id === 'fx.filter') this.Refresh();
  }

  // --- the stage input's slider hooks (second fingers, automation) ------------------------------

  SliderIndexAt(point) {
    if (this.Scale < 1) return -1;
    const row = this.rowAt(point);
    return row && sliderTypes.has(row.Type) && this.sliderHit(row, this.local(point)) ? this.Options.indexOf(row) : -1;
  }

  SetSlider(index, point) {
    const row = this.Options[index];
    if (row) this.SliderSet(row, point[0]);
    this.host.redraw?.();
  }

  /** The automation target under a point: {id, param, paramName, blockName} or null. */
  SliderAt(point) {
    const index = this.SliderIndexAt(point);
    if (index < 0) return null;
    const row = this.Options[index];
    const param = settingParams[row.Setting] ?? row.Setting;
    if (!this.SelectedBlock.hasParam(param)) return null;
    return { id: this.SelectedBlock.Id, param, paramName: row.Name, blockName: this.SelectedBlock.BlockName };
  }

  /** The touchpad pad under a point: {blockId, note} or null. */
  PadAt(point) {
    if (this.Scale < 1 || this.SelectedBlock?.def.id !== 'input.touchpad') return null;
    const row = this.Options.find((r) => r.Type === 'pads');
    if (!row) return null;
    const [x, y] = this.local(point);
    const hit = padAt(this.padRects(row), x, y);
    if (!hit) return null;
    return { blockId: this.SelectedBlock.Id, note: padNote(hit.column, hit.row, this.padParams()) };
  }

  padParams() {
    const b = this.SelectedBlock;
    return { key: b.num('key'), scale: b.num('scale'), chromatic: b.flag('chromatic') };
  }

  /** The pads' rectangles in panel pixels. */
  padRects(row) {
    const u = this.u;
    const area = { x: 58 * u, y: row.Position.y, width: this.Size.width - 14 * u - 58 * u, height: row.Size.height };
    return padRects(area, 4 * u, !!this.host.mobile?.());
  }

  /** The first wave row on screen, for the playheads: {x, y, width, height} or null. */
  WaveRowRect() {
    const row = this.Options.find((r) => r.Type === 'waveregion' || r.Type === 'waveslider' || r.Type === 'waveimage');
    if (!row || this.Scale < 1) return null;
    return { x: this.Position.x + this.Margin, y: this.Position.y + row.Position.y, width: this.Range, height: row.Size.height };
  }

  SampleDuration() { return this.SelectedBlock?.GetDuration() ?? 0; }

  // --- frame ---------------------------------------------------------------------------------

  Update(now) {
    if (this.pending && now >= this.pending.at) {
      const { block } = this.pending;
      this.pending = null;
      this.Opening = false;
      const form = block.currentForm() ?? block.UpdateOptionsForm();
      if (form) {
        this.Populate(form);
        this.scaleTween?.stop();
        this.scaleTween = this.tweens.tween(this).to({ Scale: 1 }, scaleTime).easing(Easing.Quintic.InOut).start(now);
      }
    }
    if (this.Scale >= 1) this.followLfos();
    const live = this.Scale > 0 && (this.Options.some((r) => r.Live) || animatedTypes.has(this.SelectedBlock?.def.id));
    if (live || this.Animating) this.dirty = true;
    // The frame that ends a scale tween must be drawn too: it is the first at exactly 0 or 1.
    const unshown = this.Scale !== this.drawnScale;
    return !!this.pending || unshown || (this.Scale > 0 && this.Scale < 1) || (this.Scale > 0 && (live || this.Animating));
  }

  // Sliders whose parameter an LFO moves show the moving value while it runs.
  followLfos() {
    const block = this.SelectedBlock;
    const monitors = this.host.monitors?.();
    if (!block || !monitors) return;
    let followed = false;
    for (const [id, values] of monitors) {
      if (values[0] !== block.Id || this.host.blockType?.(id) !== 'fx.lfo') continue;
      const def = block.def.params[Math.round(values[1])];
      if (!def) continue;
      for (const row of this.Options) {
        if (!sliderTypes.has(row.Type) || row.Selected) continue;
        if ((settingParams[row.Setting] ?? row.Setting) !== def.key) continue;
        row.Value = ValueInRange(sliderValueOfEngine(row.Setting, def, values[2]), row.Min, row.Max);
        row.Position.x = sliderPosition(row, this.Range);
        row.Followed = true;
        followed = true;
      }
    }
    if (this.following && !followed) this.Refresh();
    this.following = followed;
    if (followed) this.dirty = true;
  }

  Draw(ctx) {
    this.drawnScale = this.Scale;
    if (this.Scale <= 0 || !this.SelectedBlock) return;
    this.drawGuides(ctx);
    if (this.dirty || !this.canvas) this.paint();
    if (!this.canvas) return;
    const u = this.u;
    const s = this.Scale;
    const top = this.Size.height / 2 + 20 * u;
    const x = this.Position.x + (this.host.mobile?.() ? 44 * u : 0);
    ctx.save();
    ctx.translate(x, this.Position.y);
    ctx.scale(s, s);
    ctx.drawImage(this.canvas, 0, -top, this.canvas.width, this.canvas.height);
    ctx.restore();
  }

  paint() {
    const u = this.u;
    const width = Math.ceil(this.Size.width + 2);
    const height = Math.ceil(this.Size.height + 20 * u + 6 * u);
    if (!this.canvas || this.canvas.width !== width || this.canvas.height !== height) this.canvas = this.host.createCanvas(width, height);
    const ctx = this.canvas?.getContext('2d');
    if (!ctx) return;
    ctx.clearRect(0, 0, width, height);
    ctx.save();
    ctx.translate(0, this.Size.height / 2 + 20 * u);
    const palette = this.ui.Palette;
    drawPanelFrame(ctx, this, palette);
    const env = this.drawEnv(palette);
    this.Options.forEach((row, i) => drawRow(ctx, row, { ...env, colour: this.SliderColours[i % 5] ?? palette[16] }));
    ctx.restore();
    this.dirty = false;
  }

  drawEnv(palette) {
    const block = this.SelectedBlock;
    return {
      u: this.u, margin: this.Margin, range: this.Range, width: this.Size.width, palette, block,
      text: palette[paletteRoles.txt], panelColour: palette[2], font: labelFont(this.u),
      monitor: this.host.monitors?.()?.get(block.Id) ?? null, now: this.now(), drag: this.drag,
      padRects: (row) => this.padRects(row), padParams: this.padParams(), colours: this.SliderColours, heldNotes: this.heldNotes,
      qHandles: (row) => this.qHandleIndices(row), adsrPoints: (row) => this.adsrPoints(row),
      picture: (table, position) => this.host.wavePicture?.(table, position) ?? null,
    };
  }

  // Dashed exit lines of an open prism or emitter on the stage, 6 cells long.
  drawGuides(ctx) {
    const block = this.SelectedBlock;
    const type = block.def.id;
    if (type !== 'power.prism' && type !== 'power.emitter') return;
    const at = this.host.blockScreen?.(block.Id);
    if (!at) return;
    const length = 6 * this.ui.GridSize * this.ui.ZoomLevel;
    let angles = [block.num('angle')];
    if (type === 'power.prism') {
      const monitor = this.host.monitors?.()?.get(block.Id);
      const angle = monitor ? monitor[0] : block.num('angle');
      const n = Math.min(4, Math.max(1, Math.round(block.num('streams'))));
      const spread = block.num('spread');
      angles = Array.from({ length: n }, (_, i) => (n === 1 ? angle : angle + spread * (i / (n - 1) - 0.5)));
    }
    ctx.save();
    ctx.strokeStyle = this.ui.Palette[16];
    ctx.globalAlpha = 0.6;
    ctx.lineWidth = Math.max(1, this.u);
    ctx.setLineDash([4 * this.u, 4 * this.u]);
    ctx.beginPath();
    for (const a of angles) {
      const r = (a * Math.PI) / 180;
      ctx.moveTo(at[0], at[1]);
      ctx.lineTo(at[0] + Math.cos(r) * length, at[1] + Math.sin(r) * length);
    }
    ctx.stroke();
    ctx.restore();
  }
}

/** An engine value shown in a slider's terms: the setting's conversion undone, else the transform. */
function sliderValueOfEngine(setting, def, value) {
  if (setting === 'attackMs' || setting === 'releaseMs') return value * 1000;
  if (setting === 'glidePct') return value * 100;
  if (setting === 'angle90') return value + 90;
  return toSliderValue(def, value);
}
