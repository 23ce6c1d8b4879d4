// The touchpad's pads: which note each pad plays, and the touches that play them (a press plays
// the pad's note, sliding onto another pad bends that note, a release ends it).
import { blockById } from '../../generated/blocks.gen-1IsnkuPv.js';

export const touchpadType = blockById.get('input.touchpad').index;

/** Scale steps of the touchpad's "scale" parameter, in its chooser order. */
export const touchpadScales = Object.freeze([
  { name: 'MAJOR', steps: Object.freeze([0, 2, 4, 5, 7, 9, 11]) },
  { name: 'MINOR', steps: Object.freeze([0, 2, 3, 5, 7, 8, 10]) },
  { name: 'DORIAN', steps: Object.freeze([0, 2, 3, 5, 7, 9, 10]) },
  { name: 'LYDIAN', steps: Object.freeze([0, 2, 4, 6, 7, 9, 11]) },
  { name: 'MIXOLYDIAN', steps: Object.freeze([0, 2, 4, 5, 7, 9, 10]) },
  { name: 'PENTATONIC', steps: Object.freeze([0, 2, 4, 7, 9]) },
]);

/** The lowest pad's note before the key is added (C3). */
const baseNote = 48;
/** Chromatic pads rise by a fourth per row, scale pads by three degrees. */
const chromaticRowStep = 5;
const scaleRowStep = 3;

/** Pad columns and rows: 8 by 4, or 6 by 5 on a mobile-shaped window; row 0 is the bottom. */
export const padGrid = (mobile) => (mobile ? { columns: 6, rows: 5 } : { columns: 8, rows: 4 });

/** Semitones above the key of the pad at `column`, `row` (key, scale and chromatic as the block's). */
export function padSemitone(column, row, { scale = 0, chromatic = false } = {}) {
  if (chromatic) return column + chromaticRowStep * row;
  const steps = (touchpadScales[scale] ?? touchpadScales[0]).steps;
  const degree = column + scaleRowStep * row;
  return 12 * Math.floor(degree / steps.length) + steps[degree % steps.length];
}

/** The note of a pad for a touchpad's params ({key, scale, chromatic}). */
export function padNote(column, row, params = {}) {
  const key = Number.isFinite(params.key) ? Math.round(params.key) : 0;
  return baseNote + key + padSemitone(column, row, { scale: Math.round(params.scale ?? 0), chromatic: Boolean(params.chromatic) });
}

/** True for a root pad (its note a whole number of octaves above the key). */
export const isRootPad = (column, row, params) => padSemitone(column, row, params) % 12 === 0;

/**
 * The touches on one touchpad block: each remembers the note it started. Commands go on the
 * scene path, so inside a Stage they carry its id.
 */
export class TouchpadTouches {
  #touches = new Map();

  constructor(blockId) {
    this.blockId = blockId;
  }

  press(touchId, note) {
    this.#touches.set(touchId, { base: note, current: note });
    return [this.#command(4, note, 0, 1)];
  }

  /** The touch moved onto the pad playing `note`: a bend of the held note, once per new pad. */
  move(touchId, note) {
    const touch = this.#touches.get(touchId);
    if (!touch || touch.current === note) return [];
    touch.current = note;
    return [{ ...this.#command(8, touch.base, 0, note - touch.base), y: 0 }];
  }

  release(touchId) {
    const touch = this.#touches.get(touchId);
    if (!touch) return [];
    this.#touches.delete(touchId);
    return [this.#command(5, touch.base, 0, 0)];
  }

  /** The notes of the pads under the touches, for drawing the held pads. */
  heldNotes() {
    return new Set([...this.#touches.values()].map((t) => t.current));
  }

  #command(type, note, x, value) {
    return { type, id: this.blockId, blockType: touchpadType, param: note, x, value };
  }
}

/**
 * The pads' rectangles in a pad area {x, y, width, height} (pixels), `gap` pixels apart, row 0 at
 * the bottom: [{column, row, x, y, width, height}].
 */
export function padRects(area, gap, mobile = false) {
  const { columns, rows } = padGrid(mobile);
  const width = (area.width - gap * (columns - 1)) / columns;
  const height = (area.height - gap * (rows - 1)) / rows;
  const rects = [];
  for (let row = 0; row < rows; row++) {
    for (let column = 0; column < columns; column++) {
      rects.push({ column, row, x: area.x + column * (width + gap), y: area.y + (rows - 1 - row) * (height + gap), width, height });
    }
  }
  return rects;
}

/** The pad a press at (x, y) takes: the nearest by distance to its rectangle, or null outside them all. */
export function padAt(rects, x, y) {
  if (rects.length === 0) return null;
  const left = Math.min(...rects.map((r) => r.x));
  const top = Math.min(...rects.map((r) => r.y));
  const right = Math.max(...rects.map((r) => r.x + r.width));
  const bottom = Math.max(...rects.map((r) => r.y + r.height));
  if (x < left || x > right || y < top || y > bottom) return null;
  let best = null;
  let bestDistance = Infinity;
  for (const r of rects) {
    const dx = Math.max(r.x - x, 0, x - (r.x + r.width));
    const dy = Math.max(r.y - y, 0, y - (r.y + r.height));
    const distance = dx * dx + dy * dy;
    if (distance < bestDistance) {
      best = r;
      bestDistance = distance;
    }
  }
  return best;
}
