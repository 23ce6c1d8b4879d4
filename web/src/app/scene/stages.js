// Stages: a Stage block holds a nested patch (its contents, kept in the model's "macros" by the
// Stage's key). Blocks are wrapped into a new Stage or dropped onto one; opening a Stage shows
// its contents as the scene (the top scene is put aside with its undo lists) and every scene
// command then names the Stage; closing stores the contents back.
import { SceneModel } from './model.js';
import { History } from './history.js';
import { uniqueKey } from './keys.js';
import { blockById } from '../../generated/blocks.gen-1IsnkuPv.js';
import { readView } from './document.js';

export const stageType = 'source.stage';
const droppedParams = ['targetBlock', 'targetParam'];
const newcomerGap = 4;

const copy = (value) => structuredClone(value);
const mean = (values) => values.reduce((s, v) => s + v, 0) / values.length;

function contentParams(params) {
  const out = copy(params ?? {});
  for (const key of droppedParams) delete out[key];
  return out;
}

// A "target" text "key:param" whose key was renamed gets the new key.
function retarget(params, renamed) {
  if (typeof params.target !== 'string') return params;
  const colon = params.target.lastIndexOf(':');
  if (colon < 0) return params;
  const key = params.target.slice(0, colon);
  if (renamed.has(key)) params.target = `${renamed.get(key)}${params.target.slice(colon)}`;
  return params;
}

// The parts of the model a Stage opening puts aside and gives back.
const sceneParts = ['blocks', 'uiBlocks', 'stars', 'audio', 'missingSamples', 'labels', 'connectionOrder',
  'lastConnections', 'counter', 'history', 'selection', 'held', 'reservedKeys'];

/*
 * host (the page): emit(name, payload), selectedLabels() -> ids,
 * clearSelection(), beforeOpen() (commit the label editor, end placing, close the options panel),
 * picture() -> the stage drawn without the user interface (or null), blockScreen(id) -> {x, y},
 * gridSize() -> the scaled grid in device pixels, fitContents(view) (the view of the contents),
 * restoreView(view), changed() (redraw and re-sync the panels).
 */
export class Stages {
  constructor(scene, host) {
    this.scene = scene;
    this.host = host;
    this.open = null;
    this.topMacros = null;
    scene.wrapSelection = (x, y) => this.wrap([...scene.selection], { x, y });
    // A document exported while a Stage is open is the top document with that Stage's contents.
    scene.exportDocument = () => this.exportDocument();
    // While the Stage is open the shown blocks are its own: the top scene's contents are those of the opening.
    scene.exportMacros = () => (scene.openStageId ? copy(this.topMacros) : SceneModel.prototype.exportMacros.call(scene));
    scene.storeOpenStage = () => {};
    // Loading a document or resetting the scene drops an open Stage without storing it.
    scene.subscribe((change) => {
      if ((change.kind === 'load' || change.kind === 'reset') && this.open) this.discard();
    });
  }

  get openId() { return this.open?.stageId ?? 0; }

  /** Wraps blocks into a new Stage at `at` (default: their rounded mean); false when refused. */
  wrap(ids, at = null, starts = null) {
    const scene = this.scene;
    const present = ids.filter((id) => scene.blockById(id));
    if (this.open || present.length === 0 || present.some((id) => scene.blockById(id).type === stageType)) return false;
    const records = present.map((id) => scene.blockById(id));
    const cx = Math.round(mean(records.map((r) => r.x)));
    const cy = Math.round(mean(records.map((r) => r.y)));
    const keys = new Set(records.map((r) => r.key));
    const labelIds = this.host.selectedLabels?.() ?? [];
    const labels = scene.labelCopies(labelIds);
    const contents = {
      blocks: records.map((r) => ({ id: r.key, type: r.type, x: r.x - cx, y: r.y - cy, params: contentParams(r.params) })),
      connectionOrder: scene.connectionOrder.filter(([a, b]) => keys.has(a) && keys.has(b)).map((p) => [...p]),
      labels: labels.map((l) => ({ ...l, x: l.x - cx, y: l.y - cy })),
    };
    const gone = present.map((id, i) => scene.snapshot(id, starts?.[i] ?? null));
    for (const id of present) scene.removeBlock(id);
    scene.removeLabels(labelIds);
    const key = uniqueKey(`stage${scene.counter}`, (k) => scene.keyTaken(k) || scene.macros.has(k));
    scene.macros.set(key, { block: key, ...contents });
    this.host.clearSelection?.();
    const point = at ?? { x: cx, y: cy };
    const stageId = scene.createBlock(stageType, Math.round(point.x), Math.round(point.y), {}, key);
    scene.recordStage(gone, labels, null, scene.stageSnapshot(stageId));
    return true;
  }

  /** Moves dragged blocks into an existing Stage; false when refused. */
  addTo(stageId, ids) {
    const scene = this.scene;
    const stage = scene.blockById(stageId);
    if (this.open || !stage || stage.type !== stageType) return false;
    const moved = ids.filter((id) => id !== stageId && scene.blockById(id));
    if (moved.length === 0 || moved.some((id) => scene.blockById(id).type === stageType)) return false;
    const old = scene.macros.get(stage.key) ?? { block: stage.key, blocks: [] };
    const taken = new Set((old.blocks ?? []).map((b) => b.id));
    const renamed = new Map();
    const records = moved.map((id) => scene.blockById(id));
    for (const r of records) {
      const key = uniqueKey(r.key, (k) => taken.has(k));
      taken.add(key);
      if (key !== r.key) renamed.set(r.key, key);
    }
    const xs = records.map((r) => r.x);
    const ys = records.map((r) => r.y);
    let dx;
    let dy;
    if ((old.blocks ?? []).length > 0) {
      dx = Math.max(...old.blocks.map((b) => b.x ?? 0)) + newcomerGap - Math.min(...xs);
      dy = Math.round(mean(old.blocks.map((b) => b.y ?? 0))) - Math.round(mean(ys));
    } else {
      dx = -Math.round((Math.min(...xs) + Math.max(...xs)) / 2);
      dy = -Math.round(mean(ys));
    }
    const keyOf = (k) => renamed.get(k) ?? k;
    const movedKeys = new Set(records.map((r) => r.key));
    const labelIds = this.host.selectedLabels?.() ?? [];
    const labels = scene.labelCopies(labelIds);
    const contents = {
      ...copy(old),
      block: stage.key,
      blocks: [...copy(old.blocks ?? []), ...records.map((r) => ({
        id: keyOf(r.key), type: r.type, x: r.x + dx, y: r.y + dy, params: retarget(contentParams(r.params), renamed),
      }))],
      connectionOrder: [...copy(old.connectionOrder ?? []),
        ...scene.connectionOrder.filter(([a, b]) => movedKeys.has(a) && movedKeys.has(b)).map(([a, b]) => [keyOf(a), keyOf(b)])],
      labels: [...copy(old.labels ?? []), ...labels.map((l) => ({ ...l, x: l.x + dx, y: l.y + dy }))],
    };
    const before = scene.stageSnapshot(stageId);
    const gone = moved.map((id) => scene.snapshot(id));
    for (const id of moved) scene.removeBlock(id);
    scene.removeLabels(labelIds);
    scene.removeBlock(stageId);
    scene.stageIds.delete(stage.key);
    scene.macros.set(stage.key, contents);
    const again = scene.createBlock(stageType, stage.x, stage.y, stage.params, stage.key);
    this.host.clearSelection?.();
    scene.recordStage(gone, labels, before, scene.stageSnapshot(again));
    return true;
  }

  // --- opening and closing ---------------------------------------------------------------------

  /** Opens a top-level Stage block; false when refused. */
  openStage(id) {
    const scene = this.scene;
    const record = scene.blockById(id);
    if (this.open || !record || record.type !== stageType) return false;
    this.host.beforeOpen?.();
    this.topMacros = SceneModel.prototype.exportMacros.call(scene);
    const outer = { view: { ...scene.view } };
    for (const part of sceneParts) outer[part] = scene[part];
    this.open = {
      stageId: id, stageUid: record.key, outer,
      image: this.host.picture?.() ?? null,
      blockX: this.host.blockScreen?.(id)?.x ?? 0,
      blockY: this.host.blockScreen?.(id)?.y ?? 0,
      grid: this.host.gridSize?.() ?? 0,
    };
    const shown = [...scene.blocks.keys()];
    this.emptyScene();
    scene.openStageId = id;
    if (shown.length) scene.changed('remove', shown);
    const contents = scene.macros.get(record.key) ?? { block: record.key, blocks: [] };
    const idMap = scene.stageIds.get(record.key);
    let largest = 0;
    for (const b of contents.blocks ?? []) {
      if (!blockById.has(b?.type)) continue;
      const known = idMap?.ids.get(b.id);
      if (Number.isInteger(known)) {
        scene.counter = known;
        largest = Math.max(largest, known);
      }
      scene.createBlock(b.type, b.x ?? 0, b.y ?? 0, b.params ?? {}, b.id, true);
    }
    scene.counter = Math.max(scene.counter, largest + 1, idMap?.nextId ?? 1);
    scene.connectionOrder = copy(contents.connectionOrder ?? []);
    scene.labels = copy(contents.labels ?? []);
    const audio = scene.stageAudio.get(record.key);
    if (audio) for (const [key, kept] of audio) if (scene.idOfKey(key) !== null) scene.audio.set(scene.idOfKey(key), kept);
    this.host.emit('vm_stageView', { stage: id });
    this.host.emit('vm_samplesHello', {});
    scene.changed('stage', [...scene.blocks.keys()]);
    this.host.fitContents?.(readView(contents.view));
    this.host.changed?.();
    return true;
  }

  /** The open Stage's contents as they are now. */
  currentContents() {
    const scene = this.scene;
    const key = this.open.stageUid;
    const contents = { block: key, blocks: [...scene.blocks.values()].map((r) => ({ id: r.key, type: r.type, x: r.x, y: r.y, params: copy(r.params) })) };
    // Blocks of unknown types were kept in the contents but never shown: they stay.
    const old = scene.macros.get(key);
    for (const b of old?.blocks ?? []) if (!blockById.has(b?.type)) contents.blocks.push(copy(b));
    if (scene.connectionOrder.length) contents.connectionOrder = copy(scene.connectionOrder);
    if (scene.labels.length) contents.labels = copy(scene.labels);
    const view = scene.view;
    contents.view = { x: view.x, y: view.y, zoom: view.zoom };
    return contents;
  }

  /** Closes the open Stage, storing its contents; false when none is open. */
  closeStage() {
    if (!this.open) return false;
    const scene = this.scene;
    const { stageUid: key, outer } = this.open;
    const contents = this.currentContents();
    scene.stageIds.set(key, { ids: scene.keyMap(), nextId: scene.counter });
    scene.stageAudio.set(key, new Map([...scene.audio].map(([id, kept]) => [scene.keyOfId(id), kept]).filter(([k]) => k !== null)));
    const shown = [...scene.blocks.keys()];
    this.emptyScene();
    if (shown.length) scene.changed('remove', shown);
    this.host.emit('vm_stageView', { stage: 0 });
    for (const part of sceneParts) scene[part] = outer[part];
    scene.openStageId = 0;
    this.open = null;
    scene.macros.set(key, contents);
    scene.changed('stage', [...scene.blocks.keys()]);
    this.host.restoreView?.(outer.view);
    scene.documentChanged();
    this.host.changed?.();
    return true;
  }

  // A load or reset replaced the scene: the Stage is gone without being stored.
  discard() {
    this.open = null;
    this.topMacros = null;
    this.host.emit('vm_stageView', { stage: 0 });
    this.host.changed?.();
  }

  emptyScene() {
    const scene = this.scene;
    scene.blocks = new Map();
    scene.uiBlocks = new Map();
    scene.stars = new Map();
    scene.audio = new Map();
    scene.missingSamples = new Set();
    scene.labels = [];
    scene.connectionOrder = [];
    scene.lastConnections = new Uint32Array(0);
    scene.history = new History();
    scene.selection = new Set();
    scene.held = new Set();
    scene.reservedKeys = new Set();
    scene.counter = 1;
  }

  exportDocument() {
    const scene = this.scene;
    if (!this.open) return SceneModel.prototype.exportDocument.call(scene);
    const key = this.open.stageUid;
    const inner = {};
    for (const part of sceneParts) inner[part] = scene[part];
    const contents = this.currentContents();
    const savedMacros = scene.macros.get(key);
    const outer = this.open.outer;
    for (const part of sceneParts) scene[part] = outer[part];
    scene.openStageId = 0;
    scene.macros.set(key, contents);
    const viewPort = scene.viewPort;
    scene.viewPort = { get: () => outer.view, set() {} };
    try {
      return SceneModel.prototype.exportDocument.call(scene);
    } finally {
      scene.viewPort = viewPort;
      if (savedMacros) scene.macros.set(key, savedMacros);
      else scene.macros.delete(key);
      for (const part of sceneParts) scene[part] = inner[part];
      scene.openStageId = this.open.stageId;
    }
  }
}
