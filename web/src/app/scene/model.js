// The page's model of the patch shown: blocks by numeric id (in creation order), keys, params,
// the connection order, sample refs, labels, Stage contents and sources, with undo and redo.
// Every edit goes through the operations below; each one writes only what changes, bumps
// `version` and tells the subscribers what changed, and sends the matching engine commands
// through the scene command path. The native side mirrors those commands into its document.
import { blockById, blockCatalogue } from '../../generated/blocks.gen-1IsnkuPv.js';
import { CommandType, resetCommand, tempoCommand } from '../../engine/commands.js';
import { lfoTargetCommands, paramIndex } from '../../engine/compiler.js';
import { defaultKey, splitTarget, starPosition, targetText, uniqueKey } from './keys.js';
import {
  paramNumber, readMacros, readSources, readView, roundThousandth, sampleCapableTypes, sampleRefKeys, sanitizeDocument,
} from './document.js';
import { History } from './history.js';
import { undoMethods } from './undo.js';

export const macrosSyncMs = 50;
const notParamCommands = new Set(['targetBlock', 'targetParam']);
const syncedTypes = new Set(['power.emitter', 'power.pulse', 'fx.stereo-delay']);

const copy = (value) => structuredClone(value);

// Commands that create a block: AddBlock, then a SetParam for each catalogue parameter whose
// value is a finite number or a boolean, in catalogue order. `withSampleRef` adds the block's
// sample texts to the AddBlock so the native side restores that sample.
export function creationCommands(id, record, withSampleRef = false) {
  const row = blockById.get(record.type);
  const add = { type: CommandType.AddBlock, id, blockType: row.index, x: record.x, y: record.y, key: record.key };
  if (withSampleRef) {
    for (const key of sampleRefKeys) if (typeof record.params[key] === 'string') add[key] = record.params[key];
  }
  const commands = [add];
  row.params.forEach((p, index) => {
    if (notParamCommands.has(p.key)) return;
    const value = paramNumber(record.params[p.key]);
    if (value !== null) commands.push({ type: CommandType.SetParam, id, param: index, value });
  });
  return commands;
}

/*
 * Options (all optional):
 *   sink       {scene(commands), direct(commands), emit(name, payload)}: the bridge's two paths
 *   timers     setTimeout/clearTimeout/queueMicrotask (tests pass their own)
 *   random     () -> [0, 1)
 *   makeUiBlock(id, row, record) -> the canvas layer's object for a block
 *   placed(id, record)  type-specific start of a block placed in the scene (pictures, sample generator)
 *   fillStage(id, record) fills a top-level Stage's inner engine
 *   viewPort   {get() -> {x, y, zoom}, set(view)}: where the view is kept
 *   createLabel(x, y), wrapSelection(x, y), storeOpenStage(): the labels' and Stages' own code
 */
export class SceneModel {
  constructor(options = {}) {
    this.sink = options.sink ?? { scene() {}, direct() {}, emit() {} };
    this.timers = options.timers ?? globalThis;
    this.random = options.random ?? Math.random;
    this.makeUiBlock = options.makeUiBlock ?? ((id, row, record) => ({ Id: id, Type: row.id, Position: { x: record.x, y: record.y }, Params: record.params }));
    this.placed = options.placed ?? (() => {});
    this.fillStage = options.fillStage ?? (() => {});
    this.createLabel = options.createLabel ?? (() => {});
    this.wrapSelection = options.wrapSelection ?? (() => {});
    this.storeOpenStage = options.storeOpenStage ?? (() => {});
    // The view {x, y, zoom} lives with whoever draws it; without a view port the model keeps it.
    this.viewPort = options.viewPort ?? null;
    this.ownView = { x: 0, y: 0, zoom: 1 };
    this.listeners = new Set();
    this.version = 0;
    this.history = new History();
    this.macrosTimer = null;
    this.targetsQueued = false;
    this.lastMacrosText = '[]';
    this.openStageId = 0;
    this.clear();
    this.seed = 1;
  }

  clear() {
    this.blocks = new Map();
    this.uiBlocks = new Map();
    this.stars = new Map();
    this.counter = 1;
    this.reservedKeys = new Set();
    this.connectionOrder = [];
    this.lastConnections = new Uint32Array(0);
    this.refs = new Map();
    this.labels = [];
    this.macros = new Map();
    this.stageIds = new Map();
    this.stageAudio = new Map();
    this.audio = new Map();
    this.missingSamples = new Set();
    this.sources = [];
    this.tempo = undefined;
    this.selection = new Set();
    this.held = new Set();
  }

  get view() { return this.viewPort ? this.viewPort.get() : this.ownView; }
  set view(view) {
    if (this.viewPort) this.viewPort.set(view);
    else this.ownView = view;
  }

  subscribe(listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // Tells the subscribers what changed: {version, kind, ids}.
  changed(kind, ids = []) {
    this.version += 1;
    const change = { version: this.version, kind, ids };
    for (const listener of this.listeners) listener(change);
  }

  get blockCount() { return this.blocks.size; }
  blockById(id) { return this.blocks.get(id) ?? null; }
  idOfKey(key) {
    for (const [id, record] of this.blocks) if (record.key === key) return id;
    return null;
  }

  keyOfId(id) { return this.blocks.get(id)?.key ?? null; }
  keyTaken(key) { return this.reservedKeys.has(key) || this.idOfKey(key) !== null; }
  keyMap() { return new Map([...this.blocks].map(([id, r]) => [r.key, id])); }
  undoDepth() { return this.history.depth; }

  // The one write path for a block record: only real changes count. Returns whether anything changed.
  mutate(id, changes) {
    const record = this.blocks.get(id);
    if (!record) return false;
    let any = false;
    for (const [field, value] of Object.entries(changes)) {
      if (field === 'params') {
        for (const [key, v] of Object.entries(value)) {
          if (Object.is(record.params[key], v) || JSON.stringify(record.params[key]) === JSON.stringify(v)) continue;
          record.params[key] = copy(v);
          any = true;
        }
      } else if (!Object.is(record[field], value)) {
        record[field] = value;
        any = true;
      }
    }
    if (!any) return false;
    const ui = this.uiBlocks.get(id);
    if (ui) {
      if ('x' in changes || 'y' in changes) ui.Position = { x: record.x, y: record.y };
      if (changes.params) ui.Params = record.params;
    }
    this.changed('update', [id]);
    return true;
  }

  // --- block lifecycle ------------------------------------------------------------------------

  createBlock(type, x, y, params = {}, key = null, restore = false, { withSampleRef = false, fill = true } = {}) {
    const row = blockById.get(type);
    if (!row) throw new Error(`VeskMurl: no block type ${type}`);
    const id = this.counter;
    this.counter += 1;
    const values = copy(params ?? {});
    if (type === 'source.sample-gen' && !restore && !values.sound && !(values.seed != null && values.waveVoices != null)) {
      values.sound = 1 + Math.floor(this.random() * 999);
    }
    const record = { key: uniqueKey(typeof key === 'string' && key ? key : defaultKey(id), (k) => this.keyTaken(k)), type, x, y, params: values };
    this.blocks.set(id, record);
    this.uiBlocks.set(id, this.makeUiBlock(id, row, record));
    if (type === 'power.void') this.stars.set(id, starPosition(id));
    this.placed(id, record);
    if (!restore) {
      this.sink.emit('vm_samplesHello', {});
      this.sink.scene(creationCommands(id, record, withSampleRef));
      if (type === 'source.stage' && !this.openStageId && fill) this.fillStage(id, record);
      this.scheduleTargets();
    }
    this.changed('add', [id]);
    if (!restore) this.documentChanged();
    return id;
  }

  removeBlock(id) {
    if (!this.blocks.has(id)) return;
    this.blocks.delete(id);
    this.uiBlocks.delete(id);
    this.stars.delete(id);
    this.selection.delete(id);
    this.held.delete(id);
    this.audio.delete(id);
    this.sink.scene([{ type: CommandType.RemoveBlock, id }]);
    this.scheduleTargets();
    this.changed('remove', [id]);
    this.documentChanged();
  }

  moveBlock(id, x, y) {
    if (!this.mutate(id, { x, y })) return;
    this.sink.scene([{ type: CommandType.MoveBlock, id, x, y }]);
    this.documentChanged();
  }

  setParams(id, values) {
    const record = this.blocks.get(id);
    if (!record || !this.mutate(id, { params: values })) return;
    const row = blockById.get(record.type);
    const commands = [];
    for (const [key, value] of Object.entries(values)) {
      const index = paramIndex(row.index, key);
      const number = paramNumber(value);
      if (index >= 0 && number !== null && !notParamCommands.has(key)) commands.push({ type: CommandType.SetParam, id, param: index, value: number });
    }
    this.sink.scene(commands);
    this.documentChanged();
  }

  // The option forms pass the engine value already transformed.
  setParam(id, key, value) {
    const record = this.blocks.get(id);
    if (!record || !this.mutate(id, { params: { [key]: value } })) return;
    const index = paramIndex(blockById.get(record.type).index, key);
    const number = paramNumber(value);
    if (index >= 0 && number !== null) this.sink.scene([{ type: CommandType.SetParam, id, param: index, value: number }]);
    this.documentChanged();
  }

  // Values the native side changed (automation, toggles): written without sending them back.
  applyParamValues(values) {
    for (const { id, param, value } of values) this.mutate(id, { params: { [param]: value } });
  }

  setTarget(id, target) {
    const targetKey = target ? this.keyOfId(target.id) : null;
    const text = targetKey !== null && target?.param ? targetText(targetKey, target.param) : '';
    if (!this.mutate(id, { params: { target: text } })) return;
    this.scheduleTargets();
    this.documentChanged();
  }

  targetOf(id) {
    const parts = splitTarget(this.blocks.get(id)?.params.target);
    if (!parts) return null;
    const targetId = this.idOfKey(parts.key);
    return targetId === null ? null : { id: targetId, param: parts.param };
  }

  // The LFO target commands go out once per turn of the event loop, however many changes asked.
  scheduleTargets() {
    if (this.targetsQueued) return;
    this.targetsQueued = true;
    (this.timers.queueMicrotask ?? queueMicrotask)(() => {
      this.targetsQueued = false;
      this.sink.scene(this.targetCommands());
    });
  }

  targetCommands() {
    const list = [...this.blocks.values()];
    const commands = lfoTargetCommands(list, this.keyMap());
    const aimed = new Set(commands.map((c) => c.id));
    for (const [id, record] of this.blocks) {
      const index = paramIndex(blockById.get(record.type).index, 'targetBlock');
      if (index >= 0 && !aimed.has(id)) commands.push({ type: CommandType.SetParam, id, param: index, value: 0 });
    }
    return commands;
  }

  setConnections(pairs) { this.lastConnections = pairs; }
  setConnectionOrder(order) { this.connectionOrder = order; }

  connectedIds(id) {
    const out = [];
    const pairs = this.lastConnections;
    for (let i = 0; i + 1 < pairs.length; i += 2) {
      if (pairs[i] === id) out.push(pairs[i + 1]);
      else if (pairs[i + 1] === id) out.push(pairs[i]);
    }
    return out;
  }

  // A block from the header menus: the catalogue row with that menu id, with an undo entry; the
  // page then drags it as a fresh block. Labels and Stage wraps are made by their own code
  // (the `createLabel` and `wrapSelection` options) and give no id.
  createFromMenu(menuId, x, y) {
    if (menuId === 'Label') {
      this.createLabel(x, y);
      return null;
    }
    if (menuId === 'Stage' && this.selection.size > 1) {
      this.wrapSelection(x, y);
      return null;
    }
    const row = blockCatalogue.find((r) => r.menuId === menuId);
    if (!row) return null;
    const id = this.createBlock(row.id, x, y, syncedTypes.has(row.id) ? { sync: true } : {});
    this.addBlockEntry([id]);
    return id;
  }

  // --- labels and Stage contents (kept here for undo and export) ---------------------------------

  labelById(id) { return this.labels.find((l) => l.id === id) ?? null; }
  addLabels(copies) {
    if (copies.length === 0) return;
    this.labels.push(...copies.map(copy));
    this.changed('labels', copies.map((l) => l.id));
    this.documentChanged();
  }

  removeLabels(ids) {
    const gone = new Set(ids);
    const before = this.labels.length;
    this.labels = this.labels.filter((l) => !gone.has(l.id));
    if (this.labels.length === before) return;
    this.changed('labels', ids);
    this.documentChanged();
  }

  moveLabel(id, x, y) {
    const label = this.labelById(id);
    if (!label || (label.x === x && label.y === y)) return;
    Object.assign(label, { x, y });
    this.changed('labels', [id]);
    this.documentChanged();
  }

  setStageIds(stageKey, ids) {
    const values = Object.values(ids);
    this.stageIds.set(stageKey, { ids: new Map(Object.entries(ids)), nextId: Math.max(1, ...values.map((v) => v + 1)) });
  }

  // Copies of blocks at an offset: new ids and keys, deep-copied params (Stage contents too).
  duplicate(ids, dx, dy) {
    const made = new Map();
    for (const id of ids) {
      const r = this.blocks.get(id);
      if (!r) continue;
      // A Stage copy is filled once, after its contents are in place.
      const stage = r.type === 'source.stage';
      const newId = this.createBlock(r.type, r.x + dx, r.y + dy, r.params, null, false,
        { withSampleRef: sampleCapableTypes.has(r.type), fill: !stage });
      if (stage) {
        const newKey = this.keyOfId(newId);
        if (this.macros.has(r.key)) this.macros.set(newKey, { ...copy(this.macros.get(r.key)), block: newKey });
        this.stageAudio.set(newKey, new Map(this.stageAudio.get(r.key) ?? []));
        if (!this.openStageId) this.fillStage(newId, this.blocks.get(newId));
      }
      made.set(id, newId);
    }
    return made;
  }

  // --- documents ---------------------------------------------------------------------------------

  // Rebuilds the model from a document with the native side's key -> id map; sends nothing but
  // the document's tempo.
  loadDocument(document, ids = {}) {
    const doc = sanitizeDocument(document) ?? { blocks: [] };
    this.openStageId = 0;
    const old = [...this.blocks.keys()];
    this.clear();
    this.history.clear();
    if (old.length) this.changed('remove', old);
    this.seed = typeof doc.seed === 'number' ? doc.seed : 1;
    if (typeof doc.tempo === 'number') {
      this.tempo = doc.tempo;
      this.sink.direct([tempoCommand(doc.tempo)]);
    }
    if (doc.refs) for (const [key, ref] of Object.entries(doc.refs)) if (typeof ref.provider === 'string') this.refs.set(key, ref);
    const blocks = doc.blocks ?? [];
    for (const block of blocks) this.reservedKeys.add(block.id);
    for (const block of blocks) {
      if (!blockById.has(block.type)) continue;
      if (Number.isInteger(ids[block.id])) this.counter = ids[block.id];
      this.reservedKeys.delete(block.id);
      this.createBlock(block.type, block.x ?? 0, block.y ?? 0, block.params ?? {}, block.id, true);
    }
    for (const id of Object.values(ids)) this.counter = Math.max(this.counter, id + 1);
    this.connectionOrder = Array.isArray(doc.connectionOrder) ? copy(doc.connectionOrder) : [];
    this.labels = Array.isArray(doc.labels) ? copy(doc.labels) : [];
    for (const macro of readMacros(doc.macros)) this.macros.set(macro.block, macro);
    this.sources = readSources(doc.sources);
    const view = readView(doc.view);
    if (view) this.view = view;
    this.changed('load', [...this.blocks.keys()]);
  }

  exportMacros() {
    const out = [];
    for (const [key, contents] of this.macros) {
      const id = this.idOfKey(key);
      const hasContent = (contents.blocks?.length ?? 0) > 0 || (contents.labels?.length ?? 0) > 0;
      if (id !== null && this.blocks.get(id).type === 'source.stage' && hasContent) out.push(copy(contents));
    }
    return out;
  }

  exportDocument() {
    if (this.openStageId) this.storeOpenStage();
    const blocks = [...this.blocks.values()].map((r) => ({ id: r.key, type: r.type, x: r.x, y: r.y, params: copy(r.params) }));
    const keys = new Set(blocks.map((b) => b.id));
    const macros = this.exportMacros();
    const tracks = new Set();
    for (const b of blocks) if (typeof b.params.track === 'string') tracks.add(b.params.track);
    for (const m of macros) for (const b of m.blocks ?? []) if (typeof b.params?.track === 'string') tracks.add(b.params.track);
    const refs = {};
    for (const [key, ref] of this.refs) if (tracks.has(key)) refs[key] = copy(ref);
    const sources = this.sources.map((s) => ({ ...copy(s), blocks: s.blocks.filter((k) => keys.has(k)) }))
      .filter((s) => s.blocks.length > 0).slice(-32);
    const doc = { format: 'veskmurl.patch', version: 2, seed: this.seed };
    if (this.tempo !== undefined) doc.tempo = this.tempo;
    doc.blocks = blocks;
    if (Object.keys(refs).length) doc.refs = refs;
    doc.connectionOrder = this.connectionOrder.filter(([a, b]) => keys.has(a) && keys.has(b));
    if (this.labels.length) doc.labels = copy(this.labels);
    if (macros.length) doc.macros = macros;
    if (sources.length) doc.sources = sources;
    doc.view = { x: roundThousandth(this.view.x), y: roundThousandth(this.view.y), zoom: roundThousandth(this.view.zoom) };
    return doc;
  }

  // --- the Stage contents sync -------------------------------------------------------------------

  rememberMacrosText(textValue) { this.lastMacrosText = textValue; }

  documentChanged() {
    this.changed('document');
    if (this.macrosTimer !== null) this.timers.clearTimeout(this.macrosTimer);
    this.macrosTimer = this.timers.setTimeout(() => {
      this.macrosTimer = null;
      const macros = this.exportMacros();
      const textValue = JSON.stringify(macros);
      if (textValue === this.lastMacrosText) return;
      this.lastMacrosText = textValue;
      this.sink.emit('vm_macros', { macros });
    }, macrosSyncMs);
  }

  resetScene() {
    for (const id of [...this.blocks.keys()]) this.removeBlock(id);
    this.openStageId = 0;
    this.sink.direct([resetCommand(0)]);
    this.labels = [];
    this.macros.clear();
    this.stageAudio.clear();
    this.sources = [];
    this.reservedKeys.clear();
    this.view = { x: 0, y: 0, zoom: 1 };
    this.history.clear();
    this.changed('reset');
  }
}

Object.assign(SceneModel.prototype, undoMethods);
