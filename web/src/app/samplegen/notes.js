// Note names and the note sets the generator's arpeggios draw from.
import { semitonePower } from './portableMath.js';

export const scale = Object.freeze(['c', 'd', 'e', 'f', 'g', 'a', 'b']);
export const noteSets = Object.freeze([
  Object.freeze(['c', 'e', 'f', 'a']),
  Object.freeze(['c', 'd#', 'g', 'g#']),
  Object.freeze(['c', 'c#', 'f', 'g', 'a#']),
  Object.freeze(['c', 'f', 'g', 'g#']),
  Object.freeze(['c', 'd', 'd#', 'g', 'a', 'a#']),
]);

const pitchClassOf = { c: 0, d: 2, e: 4, f: 5, g: 7, a: 9, b: 11 };

/** Frequency in Hz of a note name ("c", "d#") in an octave (c4 is middle C, a4 440 Hz). */
export function noteFrequency(name, octave) {
  const pitchClass = pitchClassOf[name[0]] + (name[1] === '#' ? 1 : 0);
  return 440 * semitonePower(pitchClass + 12 * (octave + 1) - 69);
}
