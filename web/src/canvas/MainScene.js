// MainScene: the root of the canvas user interface. It owns the panels (by the member names that
// the automation probe and the support smoke script read), routes pointer input to them, and is
// driven by the page through its SceneHost. The panels are filled in by their own modules; until a
// panel is installed its member is a Panel that is closed, takes no input and draws nothing.
import { CanvasUiState } from './state.js';
import { tweens } from './tween.js';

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

// The order in which draw() paints the panels.
const drawOrder = ['ToolTip', 'AnimationsLayer', 'RecorderPanel', 'ZoomButtons', 'MainSceneDragger', 'TrashCan',
  'Tutorial', 'OptionsPanel', 'Header', 'CreateNew', 'TutorialHotspots', 'SharePanel', 'SettingsPanel',
  'SoundcloudPanel', 'PatchesPanel', 'MessagePanel'];

export class MainScene {
  constructor(host, state = CanvasUiState) {
    this.host = host;
    this.state = state;
    for (const name of panelMembers) this[name] = name === 'SettingsPanel' ? new SettingsPanelShell() : new Panel(name);
    this.hostPower = true;
    this.powerMode = 1;
    this.hostPlaying = false;
    this.worldPowered = true;
    this.blocks = [];
    this.selectedIds = new Set();
    this.playheads = new Float32Array(0);
    this.levelDb = -100;
    this.midiDevices = [];
    this.synced = false;
    this.zoom = 1;
    this.pan = { x: 0, y: 0 };
    state.MainScene = this;
    state.Metrics = this.Metrics;
  }

  // Installs a panel module's object under its member name.
  install(name, panel) {
    if (!panelMembers.includes(name)) throw new Error(`VeskMurl: MainScene has no member ${name}`);
    this[name] = panel;
    if (name === 'Metrics') this.state.Metrics = panel;
  }

  sync(ctx, palette, zoom, pan, blocks) {
    Object.assign(this.state, { Palette: palette ?? this.state.Palette, ZoomLevel: zoom });
    this.state.Canvas.Ctx = ctx;
    this.state.Audio.Master.onMaster = (db) => this.host?.setMasterDb?.(db);
    this.setView(zoom, pan);
    this.setBlocks(blocks ?? this.blocks);
    for (const name of panelMembers) {
      if (!this.synced) this[name].Init?.(this);
      this[name].Resize?.(this);
    }
    this.synced = true;
  }

  // Advances the tweens and panels; reports whether anything still moves.
  update(now) {
    const tweening = tweens.update(now);
    if (!this.synced) return tweening;
    let active = tweening;
    for (const name of panelMembers) if (this[name].Update?.(now)) active = true;
    return active || this.playheads.length > 0;
  }

  draw() {
    for (const name of drawOrder) this[name].Draw?.(this.state.Canvas.Ctx);
  }

  // The first open or hit panel takes the press; the result says whether the interface took it.
  pointerDown(point, blockUnderPoint) {
    for (const name of ['MessagePanel', 'SharePanel', 'SettingsPanel', 'PatchesPanel', 'SoundcloudPanel', 'Header',
      'CreateNew', 'ZoomButtons', 'OptionsPanel', 'RecorderPanel']) {
      if (this[name].PointerDown?.(point, blockUnderPoint)) return true;
    }
    return false;
  }

  pointerMove(point, dragging, blockUnderPoint, closeOptions) {
    for (const name of panelMembers) this[name].PointerMove?.(point, dragging, blockUnderPoint, closeOptions);
  }

  pointerUp(point, moved) {
    for (const name of panelMembers) if (this[name].PointerUp?.(point, moved)) return true;
    return false;
  }

  wheel() { return false; }
  uiAt(point) {
    return ['SharePanel', 'SettingsPanel', 'PatchesPanel', 'SoundcloudPanel'].some((n) => this[n].Open)
      || ['Header', 'OptionsPanel'].some((n) => this[n].Hit?.(point));
  }

  optionsPanelAt(point) { return this.OptionsPanel.Open && !!this.OptionsPanel.Hit?.(point); }
  sliderIndexAt() { return -1; }
  setSlider() {}
  sliderAt() { return null; }
  pinchView() {}
  pinchEnd() {}
  endStageDrag() {}

  setView(zoom, pan) {
    this.zoom = zoom;
    this.pan = { x: pan?.x ?? 0, y: pan?.y ?? 0 };
    this.state.ZoomLevel = zoom;
    this.state.DragOffset = { ...this.pan };
  }

  setBlocks(blocks) {
    this.blocks = blocks;
    this.state.Blocks = blocks;
  }

  select(ids) { this.selectedIds = new Set(ids ?? []); }
  setParam(id, key, value) { this.host?.setParam?.(id, key, value); }
  message(text) { this.lastMessage = String(text); }
  setLevelDb(db) { this.levelDb = db; this.state.Audio.Level = db; }
  setPlayheads(playheads) { this.playheads = playheads; }
  setMidiDevices(devices) { this.midiDevices = devices; }

  // Mode 2 (follow the host) and 0 (off) are kept, anything else is on; in mode 2 the world power
  // shown follows the host transport.
  setHostState(mode, playing) {
    this.powerMode = mode === 2 ? 2 : mode === 0 ? 0 : 1;
    this.hostPlaying = !!playing;
    if (this.powerMode === 2) this.worldPowered = this.hostPlaying;
    else this.worldPowered = this.powerMode === 1;
  }

  setWorldPower(on) { this.worldPowered = !!on; }
  setPowerMode(mode) { this.setHostState(mode, this.hostPlaying); }

  CreateBlockFromType(menuId, x, y) { return this.host?.createBlock?.(menuId, x, y) ?? null; }
  DeleteSelectedBlock() {
    for (const id of this.selectedIds) this.host?.deleteBlock?.(id);
    this.selectedIds.clear();
  }

  ResetScene() {
    this.host?.resetScene?.();
    this.selectedIds.clear();
    this.setView(1, { x: 0, y: 0 });
    this.OptionsPanel.Close?.();
    this.state.CompositionId = null;
    this.state.SessionId = null;
  }
}
