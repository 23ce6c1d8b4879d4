// CanvasUiState: the one state object of the canvas layer, created with this module and read by
// every panel. Loading this module also installs the small helpers the canvas code uses on
// built-in objects (only where the name is still free, and never enumerable).
import { makeBlockMenu, makeTextTable } from './texts.js';

function defineFree(target, name, value) {
  if (Object.prototype.hasOwnProperty.call(target, name) || name in target) return;
  Object.defineProperty(target, name, { value, writable: true, configurable: true, enumerable: false });
}

export function installExtensions() {
  defineFree(String, 'format', (text, ...args) => String(text).replace(/\{(\d+)\}/g, (whole, n) => (n < args.length ? String(args[n]) : whole)));
  defineFree(Array.prototype, 'remove', function remove(item) {
    const at = this.indexOf(item);
    if (at >= 0) this.splice(at, 1);
    return this;
  });
  defineFree(Array.prototype, 'contains', function contains(item) { return this.includes(item); });
  defineFree(Array.prototype, 'last', function last() { return this[this.length - 1]; });
  const clamp = (value, min, max) => Math.min(Math.max(value, Math.min(min, max)), Math.max(min, max));
  const helpers = {
    TAU: Math.PI * 2,
    clamp,
    constrain: clamp,
    lerp: (a, b, t) => a + (b - a) * t,
    map: (value, inMin, inMax, outMin, outMax) => outMin + ((value - inMin) * (outMax - outMin)) / (inMax - inMin),
    normalise: (value, min, max) => (value - min) / (max - min),
    roundToDecimalPlace: (value, places) => {
      const f = 10 ** places;
      return Math.round(value * f) / f;
    },
    sq: (v) => v * v,
    distanceBetween: (a, b) => Math.hypot(b.x - a.x, b.y - a.y),
    degreesToRadians: (deg) => (deg * Math.PI) / 180,
    radiansToDegrees: (rad) => (rad * 180) / Math.PI,
  };
  for (const [name, value] of Object.entries(helpers)) defineFree(Math, name, value);
}

installExtensions();

/*
 * SceneHost: what MainScene and its panels call on the page application (built at start-up).
 * Scene part: setParam(id, key, value), setTarget(id, {id, param} | null), targetOf(id),
 * connectedIds(id), createBlock(menuId, x, y) -> id | null, deleteBlock(id), resetCounter(id),
 * resetScene(). The sample, settings, patch library, account and share parts add their members
 * to the same object.
 */

// -10 dB of attenuation in sixths of a doubling: 20·log10(2^(-10/6)), about -10.03 dB.
export const defaultMasterDb = 20 * Math.log10(2 ** (-10 / 6));

function makeMaster(state) {
  let volume = defaultMasterDb;
  return {
    onMaster: null,
    get volume() { return volume; },
    set volume(db) {
      volume = db;
      this.onMaster?.(db);
    },
  };
}

function matchesTouch() {
  return typeof matchMedia === 'function' && matchMedia('(hover: none)').matches;
}

// A new state object with every default; the page uses the one `CanvasUiState` below.
export function makeCanvasUiState() {
  const texts = makeTextTable();
  const state = {
    L10n: texts,
    Config: { PlaybackRange: 24, ScrollSpeed: 1.5, ScrollEasing: 25, SingleClickTime: 140 },
    BlockCreator: { MenuJson: makeBlockMenu(texts) },
    Palette: [],
    Unit: 1,
    GridSize: 15,
    ScaledUnit: 1,
    ScaledGridSize: 15,
    Width: 0,
    Height: 0,
    ZoomLevel: 1,
    DragOffset: { x: 0, y: 0 },
    ScaledDragOffset: { x: 0, y: 0 },
    MaxAspect: 2,
    IsPlugin: false,
    NoLinks: false,
    Blocks: [],
    SubCanvas: [],
    CompositionId: null,
    SessionId: null,
    ThemeManager: {
      Txt: 16,
      MenuOrder: [17, 18, 19, 20, 21],
      OptionsOrder: [22, 23, 24, 25, 26],
      CurrentThemeNo: 0,
      CurrentTheme: { Name: '' },
      // Each theme is {Name, Colours: the 28 palette colours}; the palette module fills the list.
      Themes: [],
      // Makes theme `n` (clamped to the list) current and copies its colours into Palette.
      LoadTheme(n) {
        const last = this.Themes.length - 1;
        const index = Math.max(0, Math.min(Number.isInteger(n) ? n : 0, Math.max(last, 0)));
        this.CurrentThemeNo = index;
        const theme = this.Themes[index];
        if (theme) {
          this.CurrentTheme = theme;
          state.Palette = [...(theme.Colours ?? [])];
        }
        return index;
      },
    },
    Audio: {
      Master: null,
      sampleRate: 48000,
      Level: -100,
      Peak: -100,
      NoteIndex: ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'],
    },
    PointerInputManager: { TouchAssumed: matchesTouch() },
    FocusManager: { IsActive: true },
    IsLoadingComposition: false,
    CommandManager: { ExecuteCommand: null },
    Canvas: { Ctx: null, Style: { cursor: 'default' } },
    MainScene: null,
    Metrics: null,
    Stage: null,
  };
  state.L = texts;
  state.Audio.Master = makeMaster(state);
  return state;
}

// Re-evaluated on every pointer press (touch layouts follow the device in use).
export function updateTouchAssumed(state = CanvasUiState) {
  state.PointerInputManager.TouchAssumed = matchesTouch();
}

export const CanvasUiState = makeCanvasUiState();
