// MainScene: the root of the canvas user interface. It owns the panels (by the member names that
// the automation probe and the support smoke script read), routes pointer input to them, and is
// driven by the page through its SceneHost. The panels are filled in by their own modules; until a
// panel is installed its member is a Panel that is closed, takes no input and draws nothing.
import { CanvasUiState } from './state.js';
import { tweens } from './tween.js';
import { blockById } from '../generated/blocks.gen-1IsnkuPv.js';
import { Metrics } from './render/Metrics.js';
import { AnimationsLayer } from './panels/AnimationsLayer.js';
import { MainSceneDragger } from './panels/MainSceneDragger.js';
import { MessagePanel } from './panels/MessagePanel.js';
import { PowerButton, normalisePowerMode } from './panels/PowerButton.js';
import { ToolTip } from './panels/ToolTip.js';
import { TrashCan } from './panels/TrashCan.js';
import { ZoomButtons } from './panels/ZoomButtons.js';
import {
  largePanelOpen, routePointerDown, routePointerMove, routePointerUp, routeUiAt,
} from './sceneRouting.js';

// A panel that is never open: what every member holds until its module installs the real one.
export class Panel {
  constructor(name) { this.Name = name; this.Open = false; }
  Init() {}
  Resize() {}
  Update() { return false; }
  Draw() {}
  Hit() { return false; }
  PointerDown() { return false; }
  PointerMove() {}
  PointerUp() { return false; }
  Close() { this.Open = false; }
}

// The settings panel's shape as the support smoke script uses it: a list of tabs and an opener.
export class SettingsPanelShell extends Panel {
  constructor() {
    super('SettingsPanel');
    this.MenuItems = [];
    this._OpenTab = 0;
  }

  OpenPanel() { this.Open = true; }
}

export const panelMembers = Object.freeze(['Metrics', 'ToolTip', 'ZoomButtons', 'TrashCan', 'MainSceneDragger',
  'AnimationsLayer', 'MessagePanel', 'OptionsPanel', 'Header', 'CreateNew', 'SettingsPanel', 'RecorderPanel',
  'SoundcloudPanel', 'PatchesPanel', 'SharePanel', 'Tutorial', 'TutorialHotspots']);

// The order in which draw() paints the panels (the power button follows the trash can, the
// options panel has its backdrop before and the playheads after it).
const drawOrder = ['ToolTip', 'AnimationsLayer', 'RecorderPanel', 'ZoomButtons', 'MainSceneDragger', 'TrashCan',
  'PowerButton', 'Tutorial', 'OptionsPanel', 'Header', 'CreateNew', 'TutorialHotspots', 'SharePanel',
  'SettingsPanel', 'SoundcloudPanel', 'PatchesPanel', 'MessagePanel'];

const zoomEpsilon = 1e-9;
const playheadOpacity = 0.85;

export class MainScene {
  /**
   * host: the SceneHost (scene operations and the rest of the page); the stage parts used here
   * are setView(zoom, pan) (renderer and model), setWorldPower(on), setPowerMode(mode),
   * openOptions(id), blockName(id), blockPosition(id), viewport() {cssWidth, cssHeight,
   * pixelRatio}, select(ids), now().
   */
  constructor(host, state = CanvasUiState) {
    this.host = host;
    this.state = state;
    for (const name of panelMembers) this[name] = name === 'SettingsPanel' ? new SettingsPanelShell() : new Panel(name);
    this.blocks = [];
    this.selectedIds = new Set();
    this.playheads = new Float32Array(0);
    this.levelDb = -100;
    this.midiDevices = [];
    this.synced = false;
    this.zoom = 1;
    this.pan = { x: 0, y: 0 };
    this.pressed = null;
    this.lastZoom = 1;
    this.lastPan = { x: 0, y: 0 };
    this.installStageParts();
    state.MainScene = this;
    state.Metrics = this.Metrics;
  }

  // The small panels of the stage: they talk back through these few calls.
  installStageParts() {
    const ui = this.state;
    const panelHost = {
      setZoom: (zoom) => { ui.ZoomLevel = zoom; },
      setDrag: (offset) => { ui.DragOffset = { x: offset.x, y: offset.y }; },
      closeOptions: () => this.closeOptions(),
      closeTooltip: () => this.ToolTip.Close(),
    };
    this.Metrics = new Metrics(this.viewport());
    this.ToolTip = new ToolTip({ ui, tweens });
    this.ZoomButtons = new ZoomButtons({ ui, tweens, host: panelHost });
    this.TrashCan = new TrashCan({ ui });
    this.MainSceneDragger = new MainSceneDragger({ ui, tweens, host: panelHost });
    this.AnimationsLayer = new AnimationsLayer({ ui });
    this.MessagePanel = new MessagePanel({ ui, tweens });
    this.PowerButton = new PowerButton({
      ui,
      hostPower: true,
      host: {
        setWorldPower: (on) => this.host?.setWorldPower?.(on),
        setPowerMode: (mode) => this.host?.setPowerMode?.(mode),
      },
    });
  }

  // Installs a panel module's object under its member name.
  install(name, panel) {
    if (!panelMembers.includes(name)) throw new Error(`VeskMurl: MainScene has no member ${name}`);
    this[name] = panel;
    if (name === 'Metrics') this.state.Metrics = panel;
  }

  clock() { return this.host?.now?.() ?? globalThis.performance?.now?.() ?? Date.now(); }

  viewport() {
    return this.host?.viewport?.() ?? { cssWidth: 1, cssHeight: 1, pixelRatio: 1 };
  }

  // --- the power button's state, as the bridge reads and writes it ----------------------------

  get hostPower() { return this.PowerButton.hostPower; }
  set hostPower(on) { this.PowerButton.hostPower = !!on; }
  get powerMode() { return this.PowerButton.Mode; }
  get hostPlaying() { return this.PowerButton.HostPlaying; }
  get worldPowered() { return this.PowerButton.WorldPowered; }

  /** Mode 2 stays 2, 0 stays 0, anything else is 1; in mode 2 the world power shown follows the host. */
  setHostState(mode, playing) { this.PowerButton.setHostState(mode, playing); }
  setWorldPower(on) { this.PowerButton.setWorldPower(on); }
  setPowerMode(mode) { this.PowerButton.setHostState(normalisePowerMode(mode), this.PowerButton.HostPlaying); }

  // --- frame ----------------------------------------------------------------------------------

  /**
   * Publishes what the panels draw with and lays them out again: after a document load, a theme
   * change, a resize, entering or leaving a Stage. The first call initialises every panel.
   */
  sync(ctx, palette, zoom, pan, blocks) {
    if (palette) this.state.Palette = [...(palette.colors ?? palette)];
    this.state.Canvas.Ctx = ctx;
    this.state.Audio.Master.onMaster = (db) => this.host?.setMasterDb?.(db);
    this.setView(zoom, pan);
    this.setBlocks(blocks ?? this.blocks);
    this.host?.colourTextInputs?.(this.state.Palette[16]);
    this.Metrics.Compute({ ...this.viewport(), zoom, panX: pan?.x ?? 0, panY: pan?.y ?? 0 });
    Object.assign(this.state, {
      Unit: this.Metrics.Unit, GridSize: this.Metrics.GridSize, ScaledUnit: this.Metrics.ScaledUnit,
      ScaledGridSize: this.Metrics.ScaledGridSize, Width: this.Metrics.Width, Height: this.Metrics.Height,
    });
    this.state.Metrics = this.Metrics;
    for (const name of panelMembers) {
      if (name === 'Metrics') continue;
      if (!this.synced) this[name].Init?.(this);
      this[name].Resize?.(this);
    }
    this.closeOptions();
    this.Header.Populate?.();
    this.SettingsPanel.Populate?.();
    this.CreateNew.CheckState?.();
    this.synced = true;
  }

  /** Advances tweens, panels and the pan; true while anything still moves. */
  update(now) {
    const tweening = tweens.update(now);
    if (!this.synced) return tweening;
    let active = tweening;
    for (const name of panelMembers) {
      if (name === 'MainSceneDragger' || name === 'AnimationsLayer' || name === 'Metrics') continue;
      if (this[name].Update?.(now)) active = true;
    }
    if (this.MainSceneDragger.Update()) active = true;
    if (this.AnimationsLayer.Update()) active = true;
    if (this.PowerButton.Update(now)) active = true;
    const zoom = this.state.ZoomLevel;
    const offset = this.state.DragOffset;
    const zoomChanged = Math.abs(zoom - this.lastZoom) > zoomEpsilon;
    const panChanged = offset.x !== this.lastPan.x || offset.y !== this.lastPan.y;
    if (zoomChanged || panChanged) {
      this.lastZoom = zoom;
      this.lastPan = { x: offset.x, y: offset.y };
      this.host?.setView?.(zoom, { x: offset.x, y: offset.y });
    }
    if (this.playheads.length > 0) active = true;
    return active;
  }

  draw() {
    const ctx = this.state.Canvas.Ctx;
    if (!ctx) return;
    for (const name of drawOrder) {
      if (name === 'AnimationsLayer') this.AnimationsLayer.Draw(ctx, (block) => this.blockScreenOf(block));
      else this[name].Draw?.(ctx);
      if (name === 'OptionsPanel') this.drawPlayheads(ctx);
    }
    if (this.SoundcloudPanel.Open) this.SoundcloudPanel.DrawFileButton?.(ctx);
  }

  blockScreenOf(block) {
    const id = block?.Id ?? block;
    const at = this.host?.blockPosition?.(id);
    if (!at) return null;
    const s = this.state;
    const grid = s.GridSize * s.ZoomLevel;
    return [s.Width / 2 + s.DragOffset.x * s.ZoomLevel * s.Unit + at.x * grid, s.Height / 2 + s.DragOffset.y * s.ZoomLevel * s.Unit + at.y * grid];
  }

  /** The selected block's playheads (seconds / sample duration) over the options panel's wave row. */
  drawPlayheads(ctx) {
    const options = this.OptionsPanel;
    if (!options.Open || this.playheads.length === 0) return;
    const row = options.WaveRowRect?.();
    const duration = options.SampleDuration?.();
    if (!row || !(duration > 0)) return;
    const window = options.WaveWindow?.() ?? { start: 0, end: 1 };
    ctx.save();
    ctx.strokeStyle = this.state.Palette[16];
    ctx.globalAlpha = playheadOpacity;
    ctx.lineWidth = Math.max(1, this.state.Unit);
    ctx.beginPath();
    for (const seconds of this.playheads) {
      const f = (seconds / duration - window.start) / (window.end - window.start);
      if (f < 0 || f > 1) continue;
      const x = row.x + f * row.width;
      ctx.moveTo(x, row.y);
      ctx.lineTo(x, row.y + row.height);
    }
    ctx.stroke();
    ctx.restore();
  }

  // --- pointer routing (device pixels) ------------------------------------------------------

  /** The first open or hit panel takes the press; the result says whether the interface took it. */
  pointerDown(point, blockUnderPoint) {
    this.catchUpClock();
    return routePointerDown(this, point, blockUnderPoint);
  }

  pointerMove(point, dragging, blockUnderPoint, closeOptions) {
    this.catchUpClock();
    routePointerMove(this, point, dragging, blockUnderPoint, closeOptions);
  }

  /** "delete" when a dragged block was released over the trash can. */
  pointerUp(point, moved) {
    this.catchUpClock();
    return routePointerUp(this, point, moved);
  }

  // Input arrives between frames: animations it starts begin at its own time, not the last frame's.
  catchUpClock() {
    const now = this.clock();
    if (now > tweens.now) tweens.now = now;
  }

  uiAt(point) { return routeUiAt(this, point); }

  // The patches panel scrolls under the wheel, anywhere else the zoom buttons step.
  wheel(point, deltaY) {
    if (this.PatchesPanel.Open) {
      this.PatchesPanel.Wheel?.(point, deltaY);
      return true;
    }
    if (largePanelOpen(this)) return true;
    if (deltaY < 0) this.ZoomButtons.ZoomIn();
    else if (deltaY > 0) this.ZoomButtons.ZoomOut();
    return true;
  }

  optionsPanelAt(point) { return !!(this.OptionsPanel.Open && this.OptionsPanel.Contains?.(point)); }
  sliderIndexAt(point) { return this.OptionsPanel.Open ? (this.OptionsPanel.SliderIndexAt?.(point) ?? -1) : -1; }
  setSlider(index, point) { this.OptionsPanel.SetSlider?.(index, point); }
  sliderAt(point) { return this.OptionsPanel.Open ? (this.OptionsPanel.SliderAt?.(point) ?? null) : null; }

  /** A view from a pinch or the wheel: taken at once, the pan does not travel. */
  pinchView(zoom, pan) {
    this.setView(zoom, pan);
    this.MainSceneDragger.SetOffset(pan.x, pan.y);
  }

  /** At the end of a pinch or wheel zoom the zoom buttons take the nearest step. */
  pinchEnd() { this.ZoomButtons.UpdateSlot(this.state.ZoomLevel); }

  /** Stops a stage pan where it is (a second finger turns it into a pinch). */
  endStageDrag() {
    this.MainSceneDragger.MouseUp();
    const o = this.MainSceneDragger.DragOffset;
    this.MainSceneDragger.Destination = { x: o.x, y: o.y };
  }

  /** Publishes the renderer's view to the panels (every draw pass). */
  setView(zoom, pan) {
    this.zoom = zoom;
    this.pan = { x: pan?.x ?? 0, y: pan?.y ?? 0 };
    this.state.ZoomLevel = zoom;
    this.state.DragOffset = { ...this.pan };
    this.state.ScaledDragOffset = { x: this.pan.x * zoom * this.state.Unit, y: this.pan.y * zoom * this.state.Unit };
    this.lastZoom = zoom;
    this.lastPan = { ...this.pan };
  }

  /** A view applied from outside (document, Stage entry): the pan's destination follows it. */
  applyView(zoom, pan) {
    this.setView(zoom, pan);
    this.MainSceneDragger.SetOffset(this.pan.x, this.pan.y);
    this.ZoomButtons.UpdateSlot(zoom);
  }

  setBlocks(blocks) {
    this.blocks = blocks;
    this.state.Blocks = blocks;
  }

  select(ids) { this.selectedIds = new Set(ids ?? []); }
  setParam(id, key, value) { this.host?.setParam?.(id, key, value); }

  message(text, options) {
    this.lastMessage = String(text);
    this.MessagePanel.NewMessage(text, options);
  }

  setLevelDb(db) { this.levelDb = db; this.state.Audio.Level = db; }
  setPlayheads(playheads) { this.playheads = playheads; }
  setMidiDevices(devices) { this.midiDevices = devices; }

  closeOptions() {
    if (this.OptionsPanel.Open) (this.OptionsPanel.ClosePanel ?? this.OptionsPanel.Close)?.call(this.OptionsPanel);
  }

  /** A quick click on a block opens its options. */
  openOptions(id) {
    this.lastOptionsOpened = { id, at: this.clock() };
    this.host?.openOptions?.(id);
    this.OptionsPanel.OpenPanel?.(id);
  }

  /** Tooltip data of a block: {name, x, y}. */
  blockInfo(id) {
    const at = this.host?.blockPosition?.(id);
    if (!at) return null;
    const type = this.host?.blockType?.(id);
    return { name: this.host?.blockName?.(id) ?? blockById.get(type)?.name ?? '', x: at.x, y: at.y };
  }

  CreateBlockFromType(menuId, x, y) { return this.host?.createBlock?.(menuId, x, y) ?? null; }
  DeleteSelectedBlock() {
    for (const id of this.selectedIds) this.host?.deleteBlock?.(id);
    this.selectedIds.clear();
  }

  ResetScene() {
    this.Tutorial.Close?.();
    this.host?.resetScene?.();
    this.CreateNew.CheckState?.();
    this.selectedIds.clear();
    this.host?.select?.([]);
    this.applyView(1, { x: 0, y: 0 });
    this.host?.setView?.(1, { x: 0, y: 0 });
    this.ZoomButtons.Slot = 3;
    this.closeOptions();
    this.state.CompositionId = null;
    this.state.SessionId = null;
  }
}
