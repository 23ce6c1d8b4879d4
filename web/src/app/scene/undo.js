// Undo and redo of the scene model: block and Stage snapshots, the entries each operation adds,
// and applying an entry forwards and back. Installed on SceneModel's prototype, so the model keeps
// one set of operations (scene.undo(), scene.deleteWithUndo(...), ...).
import { blockById } from '../../generated/blocks.gen-1IsnkuPv.js';
import { sampleCapableTypes } from './document.js';
import { describe } from './history.js';

const copy = (value) => structuredClone(value);

export const undoMethods = {
  snapshot(id, start = null) {
    const record = this.blocks.get(id);
    if (!record) return null;
    const snap = copy(record);
    if (start) Object.assign(snap, { x: start.x, y: start.y });
    return { record: snap, audio: this.audio.get(id) ?? null };
  },

  // Recreates a snapshot's block with its old key when free; its sample texts go with the AddBlock.
  recreate(snap) {
    const r = snap.record;
    const id = this.createBlock(r.type, r.x, r.y, r.params, r.key, false, { withSampleRef: sampleCapableTypes.has(r.type) });
    if (snap.audio) this.audio.set(id, snap.audio);
    return id;
  },

  stageSnapshot(id) {
    const snap = this.snapshot(id);
    if (!snap) return null;
    const key = snap.record.key;
    return { snap, contents: copy(this.macros.get(key) ?? { block: key, blocks: [] }), audio: new Map(this.stageAudio.get(key) ?? []) };
  },

  restoreStage(stage) {
    const key = stage.snap.record.key;
    this.macros.set(key, copy(stage.contents));
    this.stageAudio.set(key, new Map(stage.audio));
    return this.recreate(stage.snap);
  },

  removeStage(key) {
    const id = this.idOfKey(key);
    if (id !== null) this.removeBlock(id);
    this.macros.delete(key);
    this.stageAudio.delete(key);
  },

  labelCopies(ids) { return ids.map((id) => this.labelById(id)).filter(Boolean).map(copy); },

  addEntry(entry) { this.history.push(entry); },

  addBlockEntry(ids, labelIds = []) {
    const uids = ids.map((id) => this.keyOfId(id)).filter((k) => k !== null);
    this.addEntry({ kind: 'add', what: describe('add', uids), uids, labels: labelIds });
  },

  deleteWithUndo(ids, starts = [], labelIds = [], labelStarts = []) {
    const snaps = ids.map((id, i) => this.snapshot(id, starts[i] ?? null)).filter(Boolean);
    const labels = this.labelCopies(labelIds).map((l) => {
      const start = labelStarts[labelIds.indexOf(l.id)];
      return start ? { ...l, x: start.x, y: start.y } : l;
    });
    if (snaps.length === 0 && labels.length === 0) return false;
    for (const snap of snaps) this.removeBlock(this.idOfKey(snap.record.key));
    this.removeLabels(labels.map((l) => l.id));
    this.addEntry({ kind: 'remove', what: describe('remove', snaps.map((s) => s.record.key)), snaps, labels });
    return true;
  },

  // Blocks and labels whose position differs from its start become one move entry.
  recordMoves(blockStarts, labelStarts = []) {
    const moves = [];
    for (const { id, x, y } of blockStarts) {
      const r = this.blocks.get(id);
      if (r && (r.x !== x || r.y !== y)) moves.push({ uid: r.key, from: { x, y }, to: { x: r.x, y: r.y } });
    }
    const labelMoves = [];
    for (const { id, x, y } of labelStarts) {
      const l = this.labelById(id);
      if (l && (l.x !== x || l.y !== y)) labelMoves.push({ id, from: { x, y }, to: { x: l.x, y: l.y } });
    }
    if (moves.length === 0 && labelMoves.length === 0) return false;
    this.addEntry({ kind: 'move', what: describe('move', moves.map((m) => m.uid)), moves, labelMoves });
    return true;
  },

  // One press-to-release edit in a block's options (a slider drag, a selector step) is one entry:
  // the parameters it changed, before and after. A parameter the block did not hold before comes
  // back as its catalogue default.
  beginParamEdit(id) {
    const record = this.blocks.get(id);
    this.paramEdit = record ? { id, key: record.key, before: copy(record.params) } : null;
  },

  endParamEdit() {
    const edit = this.paramEdit;
    this.paramEdit = null;
    const record = edit ? this.blocks.get(edit.id) : null;
    if (!record || record.key !== edit.key) return false;
    const from = {};
    const to = {};
    for (const key of new Set([...Object.keys(edit.before), ...Object.keys(record.params)])) {
      if (JSON.stringify(edit.before[key]) === JSON.stringify(record.params[key])) continue;
      from[key] = key in edit.before ? edit.before[key] : null;
      to[key] = copy(record.params[key]);
    }
    if (Object.keys(to).length === 0) return false;
    this.addEntry({ kind: 'params', what: describe('params', [edit.key]), uid: edit.key, from, to });
    return true;
  },

  applyParamEdit(entry, end) {
    const id = this.idOfKey(entry.uid);
    const record = id !== null ? this.blocks.get(id) : null;
    if (!record) return;
    const defs = blockById.get(record.type)?.params ?? [];
    const values = {};
    for (const [key, value] of Object.entries(entry[end])) {
      values[key] = value !== null ? value : copy(defs.find((p) => p.key === key)?.default ?? null);
    }
    this.setParams(id, values);
  },

  // A Stage wrap (built by the Stage code): the blocks moved into the Stage and its snapshots.
  recordStage(gone, labels, before, after) {
    this.addEntry({ kind: 'stage', what: describe('stage', [after.snap.record.key]), gone, labels, before, after });
  },

  applyMoves(entry, end) {
    for (const m of entry.moves) {
      const id = this.idOfKey(m.uid);
      if (id !== null) this.moveBlock(id, m[end].x, m[end].y);
    }
    for (const m of entry.labelMoves ?? []) this.moveLabel(m.id, m[end].x, m[end].y);
  },

  undo() {
    const entry = this.history.takeUndo();
    if (!entry) return false;
    if (entry.kind === 'add') {
      const snaps = entry.uids.map((k) => this.idOfKey(k)).filter((id) => id !== null).map((id) => this.snapshot(id));
      const labelSnaps = this.labelCopies(entry.labels ?? []);
      for (const snap of snaps) this.removeBlock(this.idOfKey(snap.record.key));
      this.removeLabels(labelSnaps.map((l) => l.id));
      this.history.pushRedo({ ...entry, snaps, labelSnaps });
    } else if (entry.kind === 'remove') {
      for (const snap of entry.snaps) this.recreate(snap);
      this.addLabels(entry.labels ?? []);
      this.history.pushRedo(entry);
    } else if (entry.kind === 'move') {
      this.applyMoves(entry, 'from');
      this.history.pushRedo(entry);
    } else if (entry.kind === 'params') {
      this.applyParamEdit(entry, 'from');
      this.history.pushRedo(entry);
    } else if (entry.kind === 'stage') {
      const key = entry.after.snap.record.key;
      const current = this.stageSnapshot(this.idOfKey(key)) ?? entry.after;
      this.removeStage(key);
      if (entry.before) this.restoreStage(entry.before);
      for (const snap of entry.gone) this.recreate(snap);
      this.addLabels(entry.labels);
      this.history.pushRedo({ ...entry, after: current });
    }
    this.selection.clear();
    this.changed('history');
    return true;
  },

  redo() {
    const entry = this.history.takeRedo();
    if (!entry) return false;
    if (entry.kind === 'add') {
      const uids = entry.snaps.map((snap) => this.keyOfId(this.recreate(snap)));
      this.addLabels(entry.labelSnaps ?? []);
      this.history.pushUndo({ kind: 'add', what: entry.what, uids, labels: entry.labels ?? [] });
    } else if (entry.kind === 'remove') {
      const snaps = entry.snaps.map((s) => this.snapshot(this.idOfKey(s.record.key))).filter(Boolean);
      const labels = this.labelCopies((entry.labels ?? []).map((l) => l.id));
      for (const snap of snaps) this.removeBlock(this.idOfKey(snap.record.key));
      this.removeLabels(labels.map((l) => l.id));
      this.history.pushUndo({ kind: 'remove', what: entry.what, snaps, labels });
    } else if (entry.kind === 'move') {
      this.applyMoves(entry, 'to');
      this.history.pushUndo(entry);
    } else if (entry.kind === 'params') {
      this.applyParamEdit(entry, 'to');
      this.history.pushUndo(entry);
    } else if (entry.kind === 'stage') {
      const gone = entry.gone.map((s) => this.snapshot(this.idOfKey(s.record.key))).filter(Boolean);
      const labels = this.labelCopies(entry.labels.map((l) => l.id));
      for (const snap of gone) this.removeBlock(this.idOfKey(snap.record.key));
      this.removeLabels(labels.map((l) => l.id));
      const key = entry.after.snap.record.key;
      const before = this.stageSnapshot(this.idOfKey(key));
      this.removeStage(key);
      this.restoreStage(entry.after);
      this.history.pushUndo({ ...entry, gone, labels, before });
    }
    this.selection.clear();
    this.changed('history');
    return true;
  },
};
