// The sample generator's seeded random source (Mulberry32): the same sound number draws the same
// numbers in every browser and every session.

/** A function returning numbers in [0, 1) drawn from the sound number's sequence. */
export function seededRandom(sound) {
  // Knuth's multiplicative hash spreads neighbouring sound numbers; the XOR keeps 0 from being a
  // fixed point of the first step.
  let state = (Math.imul(sound >>> 0, 2654435761) ^ 1540483477) >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
