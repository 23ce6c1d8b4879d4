// The undo and redo lists. Each entry is {kind, what, ...} where `what` says in words what the
// entry changes; the kinds and their fields:
//   add    {uids: block keys, labels?: label ids}
//   remove {snaps: block snapshots, labels?: label copies}
//   move   {moves: [{uid, from: {x, y}, to: {x, y}}], labelMoves?: [{id, from, to}]}
//   params {uid, from: {param: value or null (the default)}, to: {param: value}}
//   stage  {gone: block snapshots, labels: label copies, before: Stage snapshot or null, after: Stage snapshot}
export const historyLimit = 100;

export class History {
  constructor(limit = historyLimit) {
    this.limit = limit;
    this.undoList = [];
    this.redoList = [];
  }

  // A new entry drops the oldest beyond the limit and clears redo.
  push(entry) {
    this.undoList.push(entry);
    if (this.undoList.length > this.limit) this.undoList.shift();
    this.redoList = [];
  }

  // Entries moved by undo and redo do not clear the other list.
  pushUndo(entry) {
    this.undoList.push(entry);
    if (this.undoList.length > this.limit) this.undoList.shift();
  }

  pushRedo(entry) { this.redoList.push(entry); }
  takeUndo() { return this.undoList.pop() ?? null; }
  takeRedo() { return this.redoList.pop() ?? null; }
  clear() { this.undoList = []; this.redoList = []; }
  get depth() { return this.undoList.length; }
  get redoDepth() { return this.redoList.length; }
}

export function describe(kind, keys) {
  const list = keys.slice(0, 4).join(', ') + (keys.length > 4 ? `, … (${keys.length})` : '');
  return `${kind} ${list}`.trim();
}
