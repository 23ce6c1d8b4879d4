// The stage renderer: what is on the stage (blocks in draw order, connections, power, beams,
// particles, interaction marks), drawn onto one 2-D canvas only when something marked it dirty.
import { blockById } from '../../generated/blocks.gen-1IsnkuPv.js';
import { outlineHits } from '../shapes/blockShape.js';
import { drawStage, selectionGrowth } from './drawPass.js';
import { grownOutline } from './drawBlock.js';
import { cssToGrid, screenMetrics } from './screenMetrics.js';
import { drawThumbnail } from './thumbnail.js';

/**
 * How to group fills for the browser engine at hand; the two the page meets differ in opposite
 * directions. Chromium's rasteriser slows down with many contours in one path (4,000 diamonds:
 * 90 ms in one path, 13 ms in paths of 64) and gains from drawing blocks that stand alone
 * together (busy world 22 -> 15 ms). The embedded browser (WebKitGTK, cairo) pays per fill in
 * proportion to the area the path spans: particles are cheapest in one path (15 ms, one each:
 * 56 ms) and blocks one by one (grouped across the stage: about 10 % slower).
 */
export function drawTuningFor(userAgent = '') {
  const chromium = /Chrome\//.test(userAgent);
  return { particleBatch: chromium ? 64 : Infinity, batchBlocks: chromium };
}

function sameIds(set, ids) {
  if (set.size !== ids.length) return false;
  for (const id of ids) if (!set.has(id)) return false;
  return true;
}

function samePairs(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i][0] !== b[i][0] || a[i][1] !== b[i][1]) return false;
  return true;
}

export class StageRenderer {
  /**
   * @param canvas the 2-D canvas the stage is drawn on (sized here in device pixels)
   * @param palette one of the 13 palettes
   * @param viewport () => {cssWidth, cssHeight, pixelRatio}
   * @param createCanvas (width, height) => a fresh 2-D canvas, for snapshots and thumbnails
   * @param random () => [0, 1), the beams' flicker
   */
  constructor({ canvas, palette, viewport, createCanvas, random = Math.random,
    tuning = drawTuningFor(globalThis.navigator?.userAgent) }) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.viewport = viewport;
    this.createCanvas = createCanvas;
    this.zoom = 1;
    this.pan = { x: 0, y: 0 };
    this.state = {
      palette,
      entries: new Map(),
      connections: [],
      powered: new Set(),
      beams: [],
      particles: [],
      openGates: new Set(),
      pressedId: null,
      placingIds: new Set(),
      heldIds: new Set(),
      selectedIds: new Set(),
      dropTargetId: null,
      selectionBox: null,
      overlayDrawer: null,
      skipOverlays: new Set(['recordButton']),
      random,
      particleBatch: tuning.particleBatch,
      batchBlocks: tuning.batchBlocks,
    };
    this.dirty = true;
    this.drawCount = 0;
    this.resize();
  }

  get palette() { return this.state.palette; }

  /** Current metrics (device pixels) for the window and view. */
  metrics() {
    const { cssWidth, cssHeight, pixelRatio } = this.viewport();
    return screenMetrics(cssWidth, cssHeight, pixelRatio, this.zoom, this.pan.x, this.pan.y);
  }

  resize() {
    this.m = this.metrics();
    const width = Math.max(1, Math.round(this.m.width));
    const height = Math.max(1, Math.round(this.m.height));
    if (this.canvas.width !== width) this.canvas.width = width;
    if (this.canvas.height !== height) this.canvas.height = height;
    this.redraw();
  }

  setTheme(palette) {
    this.state.palette = palette;
    this.resize();
  }

  setView(zoom, pan) {
    this.zoom = zoom;
    this.pan = { x: pan.x, y: pan.y };
    this.resize();
  }

  /** Adds or updates a block: {id, type, x, y, star?}. Unknown types are ignored. */
  upsertBlock(block) {
    const def = blockById.get(block.type);
    if (!def) return;
    const entry = this.state.entries.get(block.id);
    if (entry && entry.def === def) entry.block = { ...block };
    else this.state.entries.set(block.id, { block: { ...block }, def });
    this.dirty = true;
  }

  removeBlock(id) {
    if (this.state.entries.delete(id)) this.dirty = true;
    this.state.selectedIds.delete(id);
    this.state.heldIds.delete(id);
    this.state.placingIds.delete(id);
    if (this.state.pressedId === id) this.state.pressedId = null;
    if (this.state.dropTargetId === id) this.state.dropTargetId = null;
  }

  block(id) { return this.state.entries.get(id) ?? null; }

  allBlocks() { return [...this.state.entries.values()]; }

  toFront(id) {
    const entry = this.state.entries.get(id);
    if (!entry) return;
    this.state.entries.delete(id);
    this.state.entries.set(id, entry);
    this.dirty = true;
  }

  /** The front-most block whose outline holds the CSS point, skipping ids for which skip is true. */
  hitTest(cssX, cssY, skip) {
    const [gx, gy] = cssToGrid(this.m, cssX, cssY);
    const entries = [...this.state.entries.values()];
    for (let i = entries.length - 1; i >= 0; i--) {
      const { block, def } = entries[i];
      if (skip?.(block.id)) continue;
      if (outlineHits(def.geometry, block.x, block.y, gx, gy)) return block.id;
    }
    return null;
  }

  cssToGrid(cssX, cssY) { return cssToGrid(this.m, cssX, cssY); }

  /** Bounding box (device pixels) of the selected blocks' grown outlines, or null. */
  selectedBounds() {
    let box = null;
    for (const id of this.state.selectedIds) {
      const entry = this.state.entries.get(id);
      if (!entry) continue;
      for (const [x, y] of grownOutline(this.m, entry, selectionGrowth * this.m.scaledUnit)) {
        box = box
          ? { x0: Math.min(box.x0, x), y0: Math.min(box.y0, y), x1: Math.max(box.x1, x), y1: Math.max(box.y1, y) }
          : { x0: x, y0: y, x1: x, y1: y };
      }
    }
    return box;
  }

  /** Connections as [[a, b], ...] or as a flat id list a0, b0, a1, b1 ... (as snapshots carry them). */
  setConnections(pairs) {
    const next = [];
    if (pairs.length > 0 && Array.isArray(pairs[0])) for (const [a, b] of pairs) next.push([a, b]);
    else for (let i = 0; i + 1 < pairs.length; i += 2) next.push([pairs[i], pairs[i + 1]]);
    if (samePairs(this.state.connections, next)) return;
    this.state.connections = next;
    this.dirty = true;
  }

  setPowered(ids) {
    if (sameIds(this.state.powered, ids)) return;
    this.state.powered = new Set(ids);
    this.dirty = true;
  }

  setOpenGates(ids) {
    if (sameIds(this.state.openGates, ids)) return;
    this.state.openGates = new Set(ids);
    this.dirty = true;
  }

  setBeams(beams) {
    if (this.state.beams.length > 0 || beams.length > 0) this.dirty = true;
    this.state.beams = beams;
  }

  setParticles(particles) {
    if (this.state.particles.length > 0 || particles.length > 0) this.dirty = true;
    this.state.particles = particles;
  }

  /** Interaction marks: {pressedId, placingIds, heldIds, selectedIds, dropTargetId, selectionBox}. */
  setMarks(marks) {
    const s = this.state;
    if ('pressedId' in marks) s.pressedId = marks.pressedId;
    if ('dropTargetId' in marks) s.dropTargetId = marks.dropTargetId;
    if ('selectionBox' in marks) s.selectionBox = marks.selectionBox;
    for (const key of ['placingIds', 'heldIds', 'selectedIds']) {
      if (key in marks) s[key] = new Set(marks[key]);
    }
    this.dirty = true;
  }

  setOverlayDrawer(drawer) {
    this.state.overlayDrawer = drawer;
    this.dirty = true;
  }

  redraw() {
    this.dirty = true;
    this.update();
  }

  update() {
    if (!this.dirty) return false;
    this.dirty = false;
    this.drawCount++;
    drawStage(this.context, this.m, this.state);
    return true;
  }

  /** A copy of the stage drawn without the user interface. */
  snapshot() {
    const copy = this.createCanvas(this.canvas.width, this.canvas.height);
    drawStage(copy.getContext('2d'), this.m, this.state, { withUi: false });
    return copy;
  }

  /** A picture of the blocks' area with an optional caption {title, author}. */
  thumbnail(width, height, caption) {
    const out = this.createCanvas(width, height);
    drawThumbnail(out, this.snapshot(), this.m, this.allBlocks().map((e) => e.block), this.state.palette, caption);
    return out;
  }
}
