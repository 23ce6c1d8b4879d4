// UiBlock: the canvas UI's object for one block: its parameter values, name and option form, and
// the path from an edited form value to engine parameter values.
import { blockById } from '../../generated/blocks.gen-1IsnkuPv.js';
import { targetText } from '../../app/scene/keys.js';
import { blockName, tableName } from './blockName.js';
import { DisplayNote } from './displayTexts.js';
import { buildForm } from './formBuilder.js';
import { lfoTargetCandidates } from './lfoTargets.js';
import { choice } from './rows.js';
import { searchLengthLimit, searchResult } from '../../app/samples/searchTexts.js';
import { nearestStep, stepChoosers, stepLists } from './stepLists.js';

const defaultConvolverTrack = blockById.get('fx.convolver').params.find((p) => p.key === 'track').default;

/** Settings that run a scene operation instead of setting a parameter. */
const actionOperations = Object.freeze({
  download: 'downloadRecording', generate: 'generateSample', openStage: 'openStage', resetCounter: 'resetCounter',
});

/** Settings whose value converts into another parameter: setting -> [parameter, conversion]. */
const convertedSettings = Object.freeze({
  attackMs: ['attack', (ms) => ms / 1000],
  releaseMs: ['release', (ms) => ms / 1000],
  glidePct: ['glide', (v) => v / 100],
  compMeter: ['threshold', (v) => v],
  soundMeter: ['threshold', (v) => v],
  angle90: ['angle', (v) => v - 90],
  whenQuieter: ['invert', (v) => (v >= 0.5 ? 1 : 0)],
  inKey: ['chromatic', (v) => (v >= 0.5 ? 0 : 1)],
});

const counterSettings = new Set(['steps', 'hits', 'rotate']);

/** A catalogue transform from slider value to engine value, and back. */
export function toEngineValue(def, x) {
  const { transform, k } = def.ui;
  if (transform === 'SubtractFrom') return k - x;
  if (transform === 'Minus') return x - k;
  if (transform === 'Divide') return x / k;
  return x;
}

export function toSliderValue(def, e) {
  const { transform, k } = def.ui;
  if (transform === 'SubtractFrom') return k - e;
  if (transform === 'Minus') return e + k;
  if (transform === 'Divide') return e * k;
  return e;
}

const asNumber = (v) => (typeof v === 'boolean' ? (v ? 1 : 0) : typeof v === 'number' && Number.isFinite(v) ? v : null);

export class UiBlock {
  TranspositionRange = 3;
  GrainsAmount = 10;
  OptionsForm = null;
  WaveForm = [];
  _WaveForm = [];
  PrimaryBuffer = null;
  LfoTargets = [];
  IsRecording = false;
  SearchResults = [];
  Searching = false;
  SearchString = '';
  ResultsPage = 1;
  /** Numbers the block's searches: only the answer to the latest one is shown. */
  SearchNumber = 0;

  /**
   * type: catalogue id; id: engine id; key: block key; params: the stored parameters.
   * context: host (the scene operations: setParam, setSound, reverseSample, setTarget and the
   * action operations), insideDeliverables, texts (the text table of canvas/texts.js), midiInputs,
   * connections(block) (connected UiBlocks in connection order), blockByKey(key),
   * refreshOptionsPanel(block, mode), mobile, touchpadRoomUnits.
   */
  constructor({ type, id, key = `b${id}`, position = { x: 0, y: 0 }, params = {}, context = {} }) {
    this.def = blockById.get(type);
    if (!this.def) throw new Error(`unknown block type ${type}`);
    this.Id = id;
    this.key = key;
    this.Position = { ...position };
    this.context = context;
    this.Params = {};
    for (const p of this.def.params) this.Params[p.key] = structuredClone(p.default);
    for (const [k, v] of Object.entries(params ?? {})) this.Params[k] = structuredClone(v);
    if (this.def.id === 'fx.convolver' && this.Params.track === defaultConvolverTrack) {
      this.Params.trackName = 'BUILT-IN HALL';
      this.Params.user = 'VeskMurl';
    }
    this.BlockName = blockName(this.def, context.texts);
  }

  get host() {
    return this.context.host ?? {};
  }

  get Connections() {
    return this.context.connections?.(this) ?? [];
  }

  /** The catalogue parameter `key` of the block's type, or undefined. */
  paramDef(key) {
    return this.def.params.find((p) => p.key === key);
  }

  hasParam(key) {
    return this.paramDef(key) !== undefined;
  }

  /** A parameter as a number (booleans as 1 and 0, anything else the catalogue default or 0). */
  num(key) {
    const v = asNumber(this.Params[key]);
    if (v !== null) return v;
    return asNumber(this.paramDef(key)?.default) ?? 0;
  }

  /** A parameter as a switch: booleans as they are, numbers on from 0.5. */
  flag(key) {
    const v = this.Params[key];
    return typeof v === 'number' ? v >= 0.5 : Boolean(v);
  }

  /** A parameter in slider terms: the catalogue transform undone. */
  sv(key) {
    const def = this.paramDef(key);
    return def ? toSliderValue(def, this.num(key)) : this.num(key);
  }

  /** A form name as the block text table spells it. */
  textName(name) {
    return tableName(this.def, this.context.texts, name);
  }

  /** A chooser over one of the step lists, showing the step nearest to the stored beats. */
  stepChooser(name, setting, options) {
    const { list, param } = stepChoosers[setting];
    const steps = stepLists[list];
    return choice(name, setting, nearestStep(steps, this.num(param)), steps.map((s) => s.label), options);
  }

  /** The LFO's Target chooser; fills `LfoTargets`. */
  lfoTargetRow() {
    const { candidates, current } = lfoTargetCandidates(this);
    this.LfoTargets = candidates;
    return choice('Target', 'lfoTarget', current + 1, ['NONE', ...candidates.map((c) => c.label)]);
  }

  UpdateOptionsForm() {
    this.OptionsForm = null;
    this.OptionsForm = buildForm(this);
    return this.OptionsForm;
  }

  currentForm() {
    return this.OptionsForm;
  }

  RefreshOptionsPanel(mode) {
    this.context.refreshOptionsPanel?.(this, mode);
  }

  DisplayNote(n) {
    return DisplayNote(n);
  }

  /** Seconds of audio in `buffer` or the block's own; without audio 10 for a recorder, else 0. */
  GetDuration(buffer = this.PrimaryBuffer) {
    if (buffer && Number.isFinite(buffer.duration)) return buffer.duration;
    return this.def.id === 'source.recorder' ? 10 : 0;
  }

  /**
   * Searches sounds for the sample row (host.searchSamples(query, maxSeconds)); an answer that a
   * later search overtook is dropped, a failed one shows no results.
   */
  async Search(query) {
    this.Searching = true;
    this.ResultsPage = 1;
    this.SearchResults = [];
    this.SearchNumber += 1;
    const number = this.SearchNumber;
    let results = [];
    try {
      const sounds = await this.host.searchSamples(query, searchLengthLimit(this.def.id));
      results = Array.isArray(sounds) ? sounds.map(searchResult) : [];
    } catch {
      results = [];
    }
    if (number !== this.SearchNumber) return;
    this.SearchResults = results;
    this.Searching = false;
  }

  /** Loads a search result into the block (host.loadFreesound) and shows its names at once. */
  LoadTrack(result) {
    const display = { trackName: result.TitleShort, user: result.UserShort, permalink: result.Permalink };
    Object.assign(this.Params, display);
    if (this.hasParam('reverse')) this.Params.reverse = false;
    this.WaveForm = [];
    this._WaveForm = [];
    this.host.loadFreesound?.(this.Id, result.Sound, display);
    this.RefreshOptionsPanel();
  }

  /** An edited form value: turned into engine parameter values and sent, or the action run. */
  SetParam(setting, value) {
    const host = this.host;
    if (actionOperations[setting]) {
      host[actionOperations[setting]]?.(this.Id);
      return;
    }
    if (setting === 'sound') {
      const sound = Math.min(999, Math.max(1, Math.round(value)));
      if (sound === this.Params.sound) return;
      this.Params.sound = sound;
      host.setSound?.(this.Id, sound, false);
      return;
    }
    if (setting === 'reverse' && this.hasParam('startPosition')) {
      this.Params.reverse = Boolean(value);
      host.reverseSample?.(this.Id, Boolean(value));
      return;
    }
    if (setting === 'deviceIndex') {
      this.#setDevice(Math.round(value));
      return;
    }
    if (stepChoosers[setting]) {
      const { list, param } = stepChoosers[setting];
      const steps = stepLists[list];
      const index = Math.min(steps.length - 1, Math.max(0, Math.round(value)));
      this.Params[setting] = index;
      this.setManifestParam(param, steps[index].beats);
      return;
    }
    if (setting === 'gainDb') {
      this.setManifestParam('gain', value <= -40 ? 0 : 10 ** (value / 20));
      return;
    }
    if (setting === 'lfoTarget') {
      const index = Math.round(value);
      const target = index > 0 ? this.LfoTargets[index - 1] : undefined;
      const text = target ? targetText(target.block.key, target.param) : '';
      this.Params.target = text;
      host.setTarget?.(this.Id, target ? text : null);
      this.RefreshOptionsPanel();
      return;
    }
    if (convertedSettings[setting]) {
      this.setConverted(setting, value);
      return;
    }
    if (setting === 'sync' || (setting === 'mpe' && this.hasParam('mpe'))) {
      this.Params[setting] = Boolean(value);
      host.setParam?.(this.Id, setting, value ? 1 : 0);
      this.RefreshOptionsPanel();
      return;
    }
    if (setting === 'polyphonic') {
      this.Params.isPolyphonic = Boolean(value);
      host.setParam?.(this.Id, 'isPolyphonic', value ? 1 : 0);
      queueMicrotask(() => this.RefreshOptionsPanel());
    }
    if (this.def.id === 'power.counter' && counterSettings.has(setting) && this.num('pattern') >= 0) {
      this.setManifestParam('pattern', -1); // an edit of the generator leaves a drawn pattern
    }
    this.setManifestParam(setting, value);
  }

  /** A converted setting: the converted value is stored and sent as its parameter. */
  setConverted(setting, value) {
    const [param, convert] = convertedSettings[setting];
    this.setManifestParam(param, convert(value));
    if (setting === 'inKey') this.RefreshOptionsPanel();
  }

  /** The general rule: the catalogue transform applied, the engine value stored and sent. */
  setManifestParam(key, value) {
    const def = this.paramDef(key);
    if (!def) return;
    const x = typeof value === 'boolean' ? (value ? 1 : 0) : value;
    const engineValue = toEngineValue(def, x);
    this.Params[key] = typeof value === 'boolean' ? value : engineValue;
    if (Number.isFinite(engineValue)) this.host.setParam?.(this.Id, key, engineValue);
    if (key === 'perHit' || key === 'loop') this.RefreshOptionsPanel();
  }

  #setDevice(index) {
    const inputs = this.context.midiInputs ?? [];
    const chosen = index >= 1 && index <= inputs.length ? inputs[index - 1].name : '';
    this.Params.deviceIndex = chosen ? index : 0;
    this.Params.device = chosen;
    // A text parameter: the scene keeps it in the block's record; it is no engine value.
    this.host.setTextParam?.(this.Id, 'device', chosen);
    this.RefreshOptionsPanel();
  }
}
