// Labels: free text markers on the stage ({id "l<n>", text (at most 200 characters), x, y in grid
// units}). Their edits go through the scene model's label operations (which keep undo and
// export); at top level every change is sent to the native side as vm_labels.
import { describe } from './history.js';

export const labelTextLimit = 200;
export const newLabelText = 'LABEL';

const isText = (v) => typeof v === 'string';
const finite = (v) => typeof v === 'number' && Number.isFinite(v);

/** Labels from a document or Stage contents: valid entries, ids given or "l" + position. */
export function sanitizeLabels(list) {
  if (!Array.isArray(list)) return [];
  const out = [];
  list.forEach((l, i) => {
    if (!l || typeof l !== 'object' || !isText(l.text) || !finite(l.x) || !finite(l.y)) return;
    out.push({ id: isText(l.id) ? l.id : `l${i + 1}`, text: l.text.slice(0, labelTextLimit), x: l.x, y: l.y });
  });
  return out;
}

/** A free label id: "l" + (count + k) for the first k = 1, 2, ... not taken. */
export function freeLabelId(labels, taken = new Set(labels.map((l) => l.id))) {
  for (let k = 1; ; k += 1) {
    const id = `l${labels.length + k}`;
    if (!taken.has(id)) return id;
  }
}

/** Labels joining `existing`: each id made free by "l" + (count + k), k = 1, 2, ... */
export function withFreeIds(existing, incoming) {
  const taken = new Set(existing.map((l) => l.id));
  const all = [...existing];
  return incoming.map((label) => {
    const id = taken.has(label.id) ? freeLabelId(all, taken) : label.id;
    taken.add(id);
    const added = { ...label, id };
    all.push(added);
    return added;
  });
}

/*
 * The label operations of the page. emit(name, payload) reaches the native side.
 */
export class Labels {
  constructor(scene, { emit, queue = (fn) => queueMicrotask(fn) } = {}) {
    this.scene = scene;
    this.emit = emit ?? (() => {});
    this.queue = queue;
    this.selected = new Set();
    this.sendQueued = false;
    scene.createLabel = (x, y) => this.create(x, y);
    scene.subscribe((change) => {
      if (change.kind === 'labels' || change.kind === 'history') this.scheduleSend();
      if (change.kind === 'load' || change.kind === 'reset' || change.kind === 'stage') this.selected.clear();
    });
  }

  // One vm_labels per turn of the event loop, and none inside a Stage (its labels travel in its contents).
  scheduleSend() {
    if (this.sendQueued) return;
    this.sendQueued = true;
    this.queue(() => {
      this.sendQueued = false;
      if (!this.scene.openStageId) this.emit('vm_labels', { labels: structuredClone(this.scene.labels) });
    });
  }

  /** A new "LABEL" at a grid point with its undo entry; returns its id. */
  /** Selects the labels whose anchor lies in the grid box, added to the selection when `add`. */
  selectIn(x0, y0, x1, y1, add) {
    if (!add) this.selected.clear();
    for (const l of this.scene.labels) if (l.x >= x0 && l.x <= x1 && l.y >= y0 && l.y <= y1) this.selected.add(l.id);
  }

  create(x, y) {
    const id = freeLabelId(this.scene.labels);
    this.scene.addLabels([{ id, text: newLabelText, x, y }]);
    this.scene.addEntry({ kind: 'add', what: describe('add', [id]), uids: [], labels: [id] });
    this.lastCreated = id;
    return id;
  }

  /**
   * Commits an edited text: trimmed and not empty sets it, empty deletes the label. A label
   * still new (its creation is the last undo entry) is then gone entirely, with that entry.
   */
  commitText(id, text) {
    const scene = this.scene;
    const label = scene.labelById(id);
    if (!label) return;
    const trimmed = String(text ?? '').trim().slice(0, labelTextLimit);
    if (trimmed) {
      if (trimmed === label.text) return;
      label.text = trimmed;
      scene.changed('labels', [id]);
      scene.documentChanged();
      return;
    }
    const undo = scene.history.undoList;
    const last = undo[undo.length - 1];
    const fresh = last?.kind === 'add' && last.uids.length === 0 && last.labels?.length === 1 && last.labels[0] === id;
    if (fresh) {
      undo.pop();
      scene.removeLabels([id]);
    } else {
      scene.deleteWithUndo([], [], [id]);
    }
    this.selected.delete(id);
  }

  deleteSelected() {
    const ids = [...this.selected];
    this.selected.clear();
    return ids.length ? this.scene.deleteWithUndo([], [], ids) : false;
  }

  /** Copies of labels shifted by (dx, dy) with fresh ids; returns the new ids. */
  duplicate(ids, dx, dy) {
    const scene = this.scene;
    const shifted = scene.labelCopies(ids).map((l) => ({ ...l, x: l.x + dx, y: l.y + dy }));
    const copies = withFreeIds(scene.labels, shifted);
    scene.addLabels(copies);
    return copies.map((l) => l.id);
  }
}
