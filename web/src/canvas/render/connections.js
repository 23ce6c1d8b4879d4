// How a connection line runs on the stage and which of its two blocks drives it.

const drivingKinds = new Set(['audio-source', 'power-source', 'gate']);

/** The driving block of a pair: the first when it sources audio or power or is a gate, else the second. */
export function drivingIndex(firstKind) {
  return drivingKinds.has(firstKind) ? 0 : 1;
}

/**
 * The corners of a connection from grid point a to b: straight (horizontal or vertical, whole
 * cells) until the rest of the offset is diagonal, then diagonally to b.
 */
export function connectionRoute([ax, ay], [bx, by]) {
  const dx = bx - ax;
  const dy = by - ay;
  const straight = Math.round(Math.abs(Math.abs(dx) - Math.abs(dy)));
  if (dx === 0 || dy === 0 || straight === 0) return [[ax, ay], [bx, by]];
  const bend = Math.abs(dx) > Math.abs(dy)
    ? [ax + Math.sign(dx) * straight, ay]
    : [ax, ay + Math.sign(dy) * straight];
  return [[ax, ay], bend, [bx, by]];
}
