// Drawing one block: its visible layer parts in their palette colours, or in the pressed look
// every layer whole at half opacity; and the polygons of marks around blocks.
import { growPolygon, layerGridPoints, layersOf, markOutline } from '../shapes/blockShape.js';
import { visibleParts } from '../shapes/visibleParts.js';
import { gridToDevice } from './metrics.js';

const pressedOpacity = 0.5;

/** Adds a polygon given in grid units relative to (bx, by) to the current path, in device pixels. */
export function tracePolygon(context, m, bx, by, points) {
  const grid = m.scaledGridSize;
  const ox = m.originX + bx * grid;
  const oy = m.originY + by * grid;
  for (let i = 0; i < points.length; i++) {
    const p = points[i];
    if (i === 0) context.moveTo(ox + p[0] * grid, oy + p[1] * grid);
    else context.lineTo(ox + p[0] * grid, oy + p[1] * grid);
  }
  context.closePath();
}

/** Adds a device pixel polygon to the current path. */
export function traceDevicePolygon(context, points) {
  points.forEach(([x, y], i) => (i === 0 ? context.moveTo(x, y) : context.lineTo(x, y)));
  context.closePath();
}

/**
 * Draws a block entry {block: {id, type, x, y, star}, def}: in the pressed look when `pressed`,
 * with a gate's open layers when `open`.
 */
export function drawBlock(context, m, palette, entry, { pressed = false, open = false } = {}) {
  const { block, def } = entry;
  const geometry = def.geometry;
  const layers = layersOf(geometry, open);
  const parts = pressed ? null : visibleParts(layers);
  layers.forEach((layer, index) => {
    context.globalAlpha = (layer.alpha ?? 1) * (pressed ? pressedOpacity : 1);
    context.fillStyle = palette.colors[layer.palette];
    context.beginPath();
    const own = parts?.[index];
    if (own) {
      for (const polygon of own) tracePolygon(context, m, block.x, block.y, polygon);
      context.fill();
      // The pieces of a cut layer meet along their cut lines, where antialiasing leaves a faint
      // line of what is below; a second fill of the same path closes it.
      if (own.length > 1) context.fill();
    } else {
      tracePolygon(context, m, block.x, block.y, layerGridPoints(geometry, layer, block.star));
      context.fill();
    }
  });
  context.globalAlpha = 1;
}

/** A block's mark outline on screen (device pixels), grown by growth device pixels. */
export function grownOutline(m, entry, growth) {
  const { block, def } = entry;
  const screen = markOutline(def.geometry).map(([x, y]) => gridToDevice(m, block.x + x, block.y + y));
  return growPolygon(screen, growth);
}

/** Draws the overlays of a block type in their idle look, except the named ones. */
export function drawOverlays(context, m, palette, entry, skip) {
  const overlays = entry.def.geometry.overlays;
  if (!overlays) return;
  for (const overlay of overlays) {
    if (skip.has(overlay.name)) continue;
    for (const layer of overlay.states?.idle ?? []) {
      context.globalAlpha = layer.alpha ?? 1;
      context.fillStyle = palette.colors[layer.palette];
      context.beginPath();
      tracePolygon(context, m, entry.block.x, entry.block.y, layer.points);
      context.fill();
    }
  }
  context.globalAlpha = 1;
}
