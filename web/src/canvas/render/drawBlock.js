// Drawing one block: its visible layer parts in their palette colours, or in the pressed look
// every layer whole at half opacity; and the polygons of marks around blocks.
import { growPolygon, layerGridPoints, layersOf, markOutline } from '../shapes/blockShape.js';
import { visibleParts } from '../shapes/visibleParts.js';
import { gridToDevice } from './screenMetrics.js';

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

// Room around the "unit" specks anchored to the star position, which moves them by up to ten
// units either way.
const starReach = 10;
const boundsCache = new WeakMap();

/** The box (grid units, relative to the block) that holds everything a type may draw. */
export function drawnBounds(geometry) {
  let box = boundsCache.get(geometry);
  if (box) return box;
  box = { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity };
  for (const layer of [...geometry.layers, ...(geometry.openLayers ?? [])]) {
    const reach = layer.anchor === 'randomStar' ? starReach : 0;
    for (const [x, y] of layer.points) {
      const scale = layer.units === 'unit' ? 1 / geometry.unitsPerGrid : 1;
      box.x0 = Math.min(box.x0, (x - reach) * scale);
      box.y0 = Math.min(box.y0, (y - reach) * scale);
      box.x1 = Math.max(box.x1, (x + reach) * scale);
      box.y1 = Math.max(box.y1, (y + reach) * scale);
    }
  }
  boundsCache.set(geometry, box);
  return box;
}

/** Per entry, whether what it draws may touch what another entry draws. */
export function overlapFlags(entries) {
  const boxes = entries.map(({ block, def }) => {
    const b = drawnBounds(def.geometry);
    return { x0: block.x + b.x0, y0: block.y + b.y0, x1: block.x + b.x1, y1: block.y + b.y1 };
  });
  const flags = new Array(entries.length).fill(false);
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const a = boxes[i];
      const b = boxes[j];
      if (a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1) {
        flags[i] = true;
        flags[j] = true;
      }
    }
  }
  return flags;
}

/**
 * Draws blocks that overlap nothing else in their normal look, together: the k-th layers of all
 * of them go into one path per colour, in layer order, so each block still shows its layers in
 * order while a hundred blocks cost a few dozen fills (the embedded browser pays about 0.2 ms
 * per fill call). items: [{entry, open}].
 */
export function drawSeparateBlocks(context, m, palette, items) {
  const groups = new Map();
  for (const { entry, open } of items) {
    const { block, def } = entry;
    const layers = layersOf(def.geometry, open);
    const parts = visibleParts(layers);
    layers.forEach((layer, k) => {
      const key = `${k}|${layer.palette}|${layer.alpha ?? 1}`;
      let group = groups.get(key);
      if (!group) {
        group = { k, colour: palette.colors[layer.palette], alpha: layer.alpha ?? 1, shapes: [], cut: false };
        groups.set(key, group);
      }
      const own = parts[k];
      group.shapes.push({ block, polygons: own ?? [layerGridPoints(def.geometry, layer, block.star)] });
      if (own && own.length > 1) group.cut = true;
    });
  }
  for (const group of [...groups.values()].sort((a, b) => a.k - b.k)) {
    context.globalAlpha = group.alpha;
    context.fillStyle = group.colour;
    context.beginPath();
    for (const { block, polygons } of group.shapes) {
      for (const polygon of polygons) tracePolygon(context, m, block.x, block.y, polygon);
    }
    context.fill();
    if (group.cut) context.fill(); // closes the cut lines, as in drawBlock
  }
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
