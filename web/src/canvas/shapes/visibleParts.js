// The parts of a block's layers that are actually drawn: each grid layer is cut where an opaque
// grid layer above covers it, and keeps a thin strip under the border of that upper layer so no
// hairline of background shows between adjacent layers at any zoom.
import {
  clipToConvex, convexPieces, oriented, pointInPolygon, subtractConvex,
} from './polygon.js';

// How far (grid units) a lower layer reaches under the border of an upper one.
export const underlapDepth = 0.04;
// Borders are probed in steps of at most this length (grid units) to find where the lower layer is.
const probeStep = 0.125;
// The probe point sits this far outside the upper layer's border.
const probeOffset = 0.01;
const minEdgeLength = 1e-9;
const minStripArea = 1e-9;

export function isUnitLayer(layer) {
  return layer.units === 'unit';
}

export function isOpaque(layer) {
  return (layer.alpha ?? 1) >= 1;
}

/** Underlap strips of an upper polygon's border over the lower polygon, clipped to the upper pieces. */
function underlapStrips(upper, upperPieces, lower) {
  const strips = [];
  for (let i = 0; i < upper.length; i++) {
    const a = upper[i];
    const b = upper[(i + 1) % upper.length];
    const length = Math.hypot(b[0] - a[0], b[1] - a[1]);
    if (length < minEdgeLength) continue;
    const d = [(b[0] - a[0]) / length, (b[1] - a[1]) / length];
    const n = [d[1], -d[0]];
    const steps = Math.max(1, Math.ceil(length / probeStep));
    const at = (k) => [a[0] + (b[0] - a[0]) * (k / steps), a[1] + (b[1] - a[1]) * (k / steps)];
    let runStart = -1;
    for (let k = 0; k <= steps; k++) {
      let counts = false;
      if (k < steps) {
        const t = (k + 0.5) / steps;
        const mx = a[0] + (b[0] - a[0]) * t + n[0] * probeOffset;
        const my = a[1] + (b[1] - a[1]) * t + n[1] * probeOffset;
        counts = pointInPolygon(mx, my, lower);
      }
      if (counts && runStart < 0) runStart = k;
      if (!counts && runStart >= 0) {
        const p = at(runStart);
        const q = at(k);
        const quad = [
          p, q,
          [q[0] - underlapDepth * n[0] - underlapDepth * d[0], q[1] - underlapDepth * n[1] - underlapDepth * d[1]],
          [p[0] - underlapDepth * n[0] + underlapDepth * d[0], p[1] - underlapDepth * n[1] + underlapDepth * d[1]],
        ];
        for (const piece of upperPieces) {
          const clipped = clipToConvex(quad, piece, minStripArea);
          if (clipped) strips.push(oriented(clipped));
        }
        runStart = -1;
      }
    }
  }
  return strips;
}

function computeVisibleParts(layers) {
  const polygons = layers.map((layer) => (isUnitLayer(layer) ? null : oriented(layer.points)));
  const piecesOf = polygons.map((polygon) => (polygon ? convexPieces(polygon) : null));
  return layers.map((layer, index) => {
    const own = polygons[index];
    if (!own) return null;
    let parts = [own];
    const strips = [];
    for (let above = index + 1; above < layers.length; above++) {
      const upper = polygons[above];
      if (!upper || !isOpaque(layers[above])) continue;
      for (const piece of piecesOf[above]) {
        parts = parts.flatMap((part) => subtractConvex(part, piece));
      }
      strips.push(...underlapStrips(upper, piecesOf[above], own));
    }
    return parts.concat(strips);
  });
}

const visiblePartsCache = new WeakMap();

/**
 * Per layer of the list, the polygons (grid units, relative to the block) to fill in its colour;
 * null for a "unit" layer, which is drawn whole. Computed once per layers list.
 */
export function visibleParts(layers) {
  let parts = visiblePartsCache.get(layers);
  if (!parts) {
    parts = computeVisibleParts(layers);
    visiblePartsCache.set(layers, parts);
  }
  return parts;
}
