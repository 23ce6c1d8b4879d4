// A block type's geometry from the catalogue: which layers are drawn, their points in grid units,
// the hit test and the outline used for selection and drop marks.
import { convexHull, oriented, pointInPolygon, pointOnEdge, polygonTolerance } from './polygon.js';
import { isUnitLayer } from './visibleParts.js';

/** The layers drawn for a type: its open layers while a gate is open, else its layers. */
export function layersOf(geometry, open) {
  return open && geometry.openLayers ? geometry.openLayers : geometry.layers;
}

/**
 * A layer's points in grid units relative to the block: "unit" layers are divided by the units
 * per grid cell, after moving them by the star position when anchored to it.
 */
export function layerGridPoints(geometry, layer, star) {
  if (!isUnitLayer(layer)) return layer.points;
  const sx = layer.anchor === 'randomStar' && star ? star.x : 0;
  const sy = layer.anchor === 'randomStar' && star ? star.y : 0;
  return layer.points.map(([x, y]) => [(x + sx) / geometry.unitsPerGrid, (y + sy) / geometry.unitsPerGrid]);
}

/** Whether grid point (gx, gy) lies inside the type's outline placed at (bx, by). */
export function outlineHits(geometry, bx, by, gx, gy) {
  return pointInPolygon(gx - bx, gy - by, geometry.outline);
}

function insideOrOn(point, polygon) {
  return pointInPolygon(point[0], point[1], polygon) || pointOnEdge(point[0], point[1], polygon, polygonTolerance);
}

const markOutlineCache = new WeakMap();

/**
 * The polygon (grid units) for selection and drop marks: the outline when every drawn point lies
 * in it, else the convex hull of the outline and those points. "pixel" specks are left out.
 */
export function markOutline(geometry) {
  let outline = markOutlineCache.get(geometry);
  if (outline) return outline;
  const points = [];
  for (const layer of geometry.layers) {
    if (layer.kind === 'pixel') continue;
    points.push(...layerGridPoints(geometry, layer, null));
  }
  const fits = points.every((p) => insideOrOn(p, geometry.outline));
  outline = oriented(fits ? geometry.outline : convexHull([...geometry.outline, ...points]));
  markOutlineCache.set(geometry, outline);
  return outline;
}

// Corners closer than this (screen pixels) are one corner when growing an outline.
const mergeDistance = 1e-6;

/**
 * Grows a polygon (any units, y down) outward by t. Each corner moves along the sum of its two
 * outward edge normals far enough to keep both edges t away, but at most 3t (sharp corners).
 */
export function growPolygon(points, t) {
  const merged = [];
  for (const p of oriented(points)) {
    const last = merged[merged.length - 1];
    if (!last || Math.hypot(p[0] - last[0], p[1] - last[1]) >= mergeDistance) merged.push(p);
  }
  while (merged.length > 1
    && Math.hypot(merged[0][0] - merged[merged.length - 1][0], merged[0][1] - merged[merged.length - 1][1]) < mergeDistance) {
    merged.pop();
  }
  const n = merged.length;
  if (n < 3) return merged;
  const normal = (a, b) => {
    const length = Math.hypot(b[0] - a[0], b[1] - a[1]);
    return [(b[1] - a[1]) / length, -(b[0] - a[0]) / length];
  };
  return merged.map((p, i) => {
    const c = normal(merged[(i + n - 1) % n], p);
    const l = normal(p, merged[(i + 1) % n]);
    const dot = c[0] * l[0] + c[1] * l[1];
    if (1 + dot < 1e-6) return [p[0] + c[0] * t, p[1] + c[1] * t];
    const sum = [c[0] + l[0], c[1] + l[1]];
    const scale = Math.min(t / (1 + dot), (3 * t) / Math.hypot(sum[0], sum[1]));
    return [p[0] + sum[0] * scale, p[1] + sum[1] * scale];
  });
}
