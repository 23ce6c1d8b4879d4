// The values behind the grid rows of the option forms: the counter's pattern cells and the
// twelve note bars of the chord and random-note blocks.

const clampRound = (v, lo, hi) => Math.min(hi, Math.max(lo, Math.round(Number.isFinite(v) ? v : lo)));

/**
 * The counter's cells (true: on): the drawn bit mask "pattern" when it is 0 or more, else the
 * pattern generated from steps, hits and rotation.
 */
export function counterCells({ steps = 8, hits = 3, rotate = 0, pattern = -1 } = {}) {
  const s = clampRound(steps, 1, 16);
  if (Number.isFinite(pattern) && pattern >= 0) return Array.from({ length: s }, (_, i) => ((pattern >> i) & 1) === 1);
  const k = clampRound(hits, 0, s);
  const r = clampRound(rotate, 0, 15);
  return Array.from({ length: s }, (_, i) => ((((i + r) % s) * k) % s) < k);
}

/** The bit mask after a click on cell `index`: the shown pattern with that cell flipped. */
export function toggleCounterCell(params, index) {
  const cells = counterCells(params);
  cells[index] = !cells[index];
  return cells.reduce((mask, on, i) => (on ? mask | (1 << i) : mask), 0);
}

export const chordShortNames = Object.freeze(['–', 'SUS2', 'MIN', 'MAJ', 'SUS4', 'MIN7', '7', 'MAJ7']);
export const chordFullNames = Object.freeze(['NONE', 'SUS2', 'MINOR', 'MAJOR', 'SUS4', 'MINOR 7TH', '7TH', 'MAJOR 7TH']);
const defaultWeights = Object.freeze([1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1]);
const defaultChordTypes = Object.freeze([3, 7, 5, 3, 2, 7, 7, 6, 7, 5, 3, 2]);

/** The parameter a note bar shows: bar `pitchClass` (C = 0) is scale degree (pitchClass - key) mod 12. */
export function noteBarSetting(type, pitchClass, key) {
  const degree = (((pitchClass - Math.round(key)) % 12) + 12) % 12;
  return `${type === 'fx.chord' ? 'q' : 'w'}${degree}`;
}

/** A bar's height from 0 to 1: the weight, or the chord type / 7 (missing values by default). */
export function noteBarHeight(type, params, setting) {
  const degree = Number(setting.slice(1));
  const stored = params[setting];
  if (type === 'fx.chord') return (Number.isFinite(stored) ? stored : defaultChordTypes[degree]) / 7;
  return Number.isFinite(stored) ? stored : defaultWeights[degree];
}

/** The value a bar takes from the pointer's height `s` (0 bottom .. 1 top). */
export function noteBarValue(type, s) {
  const h = Math.min(1, Math.max(0, s));
  return type === 'fx.chord' ? Math.round(7 * h) : Math.round(100 * h) / 100;
}

/** The note under x of the note range row: 24 to 107 across the range. */
export const noteRangeNoteAt = (x, margin, range) => Math.round(24 + Math.min(1, Math.max(0, (x - margin) / range)) * 83);
