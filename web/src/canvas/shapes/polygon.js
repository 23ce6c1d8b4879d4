// Plain polygon maths on [x, y] point lists: orientation, convexity, ear clipping, half-plane
// clipping, point containment, convex hull. No DOM; every function returns new arrays.

// Turns and clip sides within this of zero count as straight / on the line.
export const polygonTolerance = 1e-9;

/** Signed area (shoelace sum / 2); positive for the orientation every layer is brought to. */
export function signedArea(points) {
  let sum = 0;
  for (let i = 0; i < points.length; i++) {
    const [x0, y0] = points[i];
    const [x1, y1] = points[(i + 1) % points.length];
    sum += x0 * y1 - x1 * y0;
  }
  return sum / 2;
}

/** The polygon with a non-negative signed area (reversed when its area is negative). */
export function oriented(points) {
  return signedArea(points) < 0 ? [...points].reverse() : points.slice();
}

function cross(o, a, b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

/** Convex when no turn of three consecutive corners bends the wrong way (of an oriented polygon). */
export function isConvex(points) {
  const n = points.length;
  for (let i = 0; i < n; i++) {
    if (cross(points[i], points[(i + 1) % n], points[(i + 2) % n]) < -polygonTolerance) return false;
  }
  return true;
}

const samePoint = (p, q) => p[0] === q[0] && p[1] === q[1];

// A corner on an ear's edge blocks the ear too: cutting it would leave the rest self-touching
// and the pieces would overlap (an L shape's reflex corner lies on its diagonal).
function insideOrOnTriangle(p, a, b, c) {
  if (samePoint(p, a) || samePoint(p, b) || samePoint(p, c)) return false;
  return cross(a, b, p) >= -polygonTolerance && cross(b, c, p) >= -polygonTolerance
    && cross(c, a, p) >= -polygonTolerance;
}

// Ear clipping gives up after this many passes over the corners (a degenerate polygon).
const maxEarPasses = 1000;

/** Convex pieces of an oriented polygon: itself when convex, else triangles cut by ear clipping. */
export function convexPieces(points) {
  if (points.length < 3) return [];
  if (isConvex(points)) return [points.slice()];
  const rest = points.slice();
  const pieces = [];
  for (let pass = 0; pass < maxEarPasses && rest.length > 3; pass++) {
    let cut = false;
    for (let i = 0; i < rest.length; i++) {
      const a = rest[(i + rest.length - 1) % rest.length];
      const b = rest[i];
      const c = rest[(i + 1) % rest.length];
      if (cross(a, b, c) <= polygonTolerance) continue;
      const blocked = rest.some((p) => insideOrOnTriangle(p, a, b, c));
      if (blocked) continue;
      pieces.push([a, b, c]);
      rest.splice(i, 1);
      cut = true;
      break;
    }
    if (!cut) break;
  }
  if (rest.length >= 3) pieces.push(rest.slice(0, 3));
  return pieces;
}

/**
 * Splits a polygon by the line through a -> b: [outside, inside], where inside is the left side
 * (the interior side of an edge of a positively oriented convex piece). Points within the
 * tolerance of the line belong to both; crossings are cut on the line.
 */
export function splitByLine(points, a, b) {
  const outside = [];
  const inside = [];
  const n = points.length;
  for (let i = 0; i < n; i++) {
    const p = points[i];
    const q = points[(i + 1) % n];
    const sp = cross(a, b, p);
    const sq = cross(a, b, q);
    if (sp >= -polygonTolerance) inside.push(p);
    if (sp <= polygonTolerance) outside.push(p);
    if ((sp > polygonTolerance && sq < -polygonTolerance) || (sp < -polygonTolerance && sq > polygonTolerance)) {
      const t = sp / (sp - sq);
      const hit = [p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t];
      inside.push(hit);
      outside.push(hit);
    }
  }
  return [outside, inside];
}

/** Area below which a cut result is dropped as a sliver. */
export const minPieceArea = 1e-7;

function keepable(points, minArea) {
  return points.length >= 3 && Math.abs(signedArea(points)) > minArea;
}

/** The parts of a polygon outside one convex piece (a list of polygons). */
export function subtractConvex(polygon, piece) {
  const results = [];
  let current = polygon;
  for (let i = 0; i < piece.length && current.length >= 3; i++) {
    const [outside, inside] = splitByLine(current, piece[i], piece[(i + 1) % piece.length]);
    if (keepable(outside, minPieceArea)) results.push(outside);
    current = inside;
  }
  return results;
}

/** The intersection of a polygon with a convex piece, or null when nothing worth drawing is left. */
export function clipToConvex(polygon, piece, minArea) {
  let current = polygon;
  for (let i = 0; i < piece.length && current.length >= 3; i++) {
    current = splitByLine(current, piece[i], piece[(i + 1) % piece.length])[1];
  }
  return keepable(current, minArea) ? current : null;
}

/** Even-odd crossing test. */
export function pointInPolygon(x, y, points) {
  let inside = false;
  for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
    const [xi, yi] = points[i];
    const [xj, yj] = points[j];
    if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

/** True when the point lies on an edge of the polygon (within the tolerance). */
export function pointOnEdge(x, y, points, tolerance = polygonTolerance) {
  for (let i = 0; i < points.length; i++) {
    const [ax, ay] = points[i];
    const [bx, by] = points[(i + 1) % points.length];
    const dx = bx - ax;
    const dy = by - ay;
    const lengthSq = dx * dx + dy * dy;
    const t = lengthSq > 0 ? Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / lengthSq)) : 0;
    if (Math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= tolerance) return true;
  }
  return false;
}

/** Convex hull by the monotone chain, counter-clockwise in maths axes, without collinear corners. */
export function convexHull(points) {
  const sorted = [...points].sort((p, q) => p[0] - q[0] || p[1] - q[1]);
  if (sorted.length < 3) return sorted;
  const lower = [];
  for (const p of sorted) {
    while (lower.length >= 2 && cross(lower[lower.length - 2], lower[lower.length - 1], p) <= 0) lower.pop();
    lower.push(p);
  }
  const upper = [];
  for (let i = sorted.length - 1; i >= 0; i--) {
    const p = sorted[i];
    while (upper.length >= 2 && cross(upper[upper.length - 2], upper[upper.length - 1], p) <= 0) upper.pop();
    upper.push(p);
  }
  return lower.slice(0, -1).concat(upper.slice(0, -1));
}
