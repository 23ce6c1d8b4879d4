// Value-to-text conversions of the option rows.

export const noteNames = Object.freeze(['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']);

const signedFixed = (v, digits, plusFromZero) => `${(plusFromZero ? v >= 0 : v > 0) ? '+' : ''}${v.toFixed(digits)}`;

/** One decimal and " dB", "+" in front above 0. */
export const dbText = (v) => `${signedFixed(v, 1, false)} dB`;

/** Whole milliseconds below 1 s, else seconds with two decimals. `seconds` is in seconds. */
export const timeText = (seconds) => (seconds < 1 ? `${Math.round(seconds * 1000)} ms` : `${seconds.toFixed(2)} s`);

export const percentText = (v) => `${Math.round(v * 100)}%`;

/** A transpose value as a note name: 0 is "C4", -1 "B3". */
export function DisplayNote(n) {
  const rounded = Math.round(n);
  return `${noteNames[((rounded % 12) + 12) % 12]}${Math.floor(rounded / 12) + 4}`;
}

/** A MIDI note as a name with its octave: 60 is "C4". */
export const midiNoteName = (n) => `${noteNames[((n % 12) + 12) % 12]}${Math.floor(n / 12) - 1}`;

/** The gain form's text: "OFF" at -40 dB or less, else dB with "+" from 0 up. */
export const gainDbText = (db) => (db <= -40 ? 'OFF' : `${signedFixed(db, 1, true)} dB`);

/** What a slider shows without a conversion of its own: two decimals at most, thousands commas. */
export function plainValueText(v) {
  return (Math.round(v * 100) / 100).toLocaleString('en-US', { maximumFractionDigits: 2 });
}
