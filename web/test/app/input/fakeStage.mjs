// A stage for input tests: a real renderer (hit tests, metrics) on a fake canvas, a tiny block
// model, and a log of what the input asked for.
import { StageRenderer } from '../../../src/canvas/render/StageRenderer.js';
import { palettes } from '../../../src/canvas/shapes/palettes.js';
import { screenMetrics } from '../../../src/canvas/render/screenMetrics.js';
import { fakeCanvas } from '../../canvas/render/fakeCanvas.mjs';

export function fakeStage({ cssWidth = 800, cssHeight = 600, pixelRatio = 1 } = {}) {
  const renderer = new StageRenderer({
    canvas: fakeCanvas(),
    palette: palettes[0],
    viewport: () => ({ cssWidth, cssHeight, pixelRatio }),
    createCanvas: fakeCanvas,
  });
  const blocks = new Map();
  let nextId = 1;
  let selection = [];
  const log = [];
  const undo = [];
  const timers = {
    queue: [],
    setTimeout(fn, ms) { this.queue.push({ fn, ms }); return this.queue.length; },
    clearTimeout(handle) { if (this.queue[handle - 1]) this.queue[handle - 1].fn = null; },
    runAll() { for (const t of this.queue.splice(0)) t.fn?.(); },
  };
  const ui = {
    pointerDown: () => false,
    pointerMove: () => {},
    pointerUp: () => undefined,
    uiAt: () => false,
    optionsPanelAt: () => false,
    wheel: () => {},
    endStageDrag: () => log.push(['endStageDrag']),
  };
  const stage = {
    renderer, blocks, log, undo, timers, ui,
    add(type, x, y) {
      const id = nextId++;
      blocks.set(id, { id, type, x, y });
      renderer.upsertBlock({ id, type, x, y });
      return id;
    },
    /** CSS point of a grid position. */
    css(gx, gy) {
      const m = renderer.m;
      return [(m.originX + gx * m.scaledGridSize) / pixelRatio, (m.originY + gy * m.scaledGridSize) / pixelRatio];
    },
    moves: () => log.filter((e) => e[0] === 'move'),
    presses: () => log.filter((e) => e[0] === 'press').map((e) => [e[1], e[2]]),
  };
  stage.host = {
    ui,
    pixelRatio: () => pixelRatio,
    metrics: () => renderer.m,
    hitTest: (x, y, skip) => renderer.hitTest(x, y, skip),
    cssToGrid: (x, y) => renderer.cssToGrid(x, y),
    typeOf: (id) => blocks.get(id)?.type,
    position: (id) => (blocks.has(id) ? { x: blocks.get(id).x, y: blocks.get(id).y } : null),
    isStageType: (type) => type === 'source.stage',
    stageOpen: () => false,
    allIds: () => [...blocks.keys()],
    selection: () => [...selection],
    select: (ids) => { selection = [...ids]; },
    toFront: (id) => renderer.toFront(id),
    setMarks: (marks) => renderer.setMarks(marks),
    press: (id, on) => log.push(['press', id, on ? 1 : 0]),
    moveBlock: (id, x, y) => {
      Object.assign(blocks.get(id), { x, y });
      renderer.upsertBlock(blocks.get(id));
      log.push(['move', id, x, y]);
    },
    copyBlock: (id, x, y) => stage.add(blocks.get(id).type, x, y),
    duplicate: (ids) => new Map(ids.map((id) => [id, stage.add(blocks.get(id).type, blocks.get(id).x, blocks.get(id).y)])),
    addUndo: (entry) => undo.push(entry),
    recordMoves: (starts) => {
      const moves = [...starts].filter(([id, from]) => blocks.has(id) && (blocks.get(id).x !== from.x || blocks.get(id).y !== from.y))
        .map(([id, from]) => ({ id, from, to: { x: blocks.get(id).x, y: blocks.get(id).y } }));
      if (moves.length) undo.push({ kind: 'move', moves });
    },
    deleteWithUndo: (ids, starts) => {
      const snaps = ids.map((id) => ({ ...blocks.get(id), ...(starts.get(id) ?? {}) }));
      ids.forEach((id) => { blocks.delete(id); renderer.removeBlock(id); });
      undo.push({ kind: 'remove', snaps });
    },
    enterStage: (stageId, ids) => log.push(['enterStage', stageId, ids]),
    openStage: (id) => log.push(['openStage', id]),
    setView: (view) => {
      renderer.setView(view.zoom, { x: view.x, y: view.y });
      log.push(['view', view]);
    },
    snapZoom: () => log.push(['snapZoom']),
    gestureActive: () => false,
  };
  return stage;
}

let pointerClock = 0;
/** A normalised pointer event. */
export function pointer(x, y, extra = {}) {
  pointerClock += 16;
  return { pointerId: 1, pointerType: 'mouse', button: 0, x, y, shiftKey: false, altKey: false, now: pointerClock, ...extra };
}

export { screenMetrics };
