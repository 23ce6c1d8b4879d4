// The stage draw pass: background, connections, blocks, selection and drop marks, beams,
// overlays, particles, then the user interface drawn over it.
import { colourSlot, paletteRoles } from '../shapes/palettes.js';
import { connectionRoute, drivingIndex } from './connections.js';
import {
  drawBlock, drawOverlays, drawSeparateBlocks, grownOutline, overlapFlags, traceDevicePolygon,
} from './drawBlock.js';
import { gridToDevice } from './screenMetrics.js';

export const selectionGrowth = 4; // units
export const dropTargetGrowth = 6; // units
const selectionDash = [4, 3]; // units
const selectionOpacity = 0.5;

function drawConnections(context, m, state) {
  const colour = state.palette.colors[colourSlot.connection];
  const unpowered = [];
  const powered = [];
  for (const [a, b] of state.connections) {
    const first = state.entries.get(a);
    const second = state.entries.get(b);
    if (!first || !second) continue;
    const [from, to] = drivingIndex(first.def.kind) === 0 ? [first, second] : [second, first];
    (state.powered.has(from.block.id) ? powered : unpowered).push([from.block, to.block]);
  }
  context.strokeStyle = colour;
  for (const [pairs, width] of [[unpowered, 1], [powered, 2]]) {
    if (pairs.length === 0) continue;
    context.lineWidth = width;
    context.beginPath();
    for (const [from, to] of pairs) {
      connectionRoute([from.x, from.y], [to.x, to.y]).forEach(([gx, gy], i) => {
        const [x, y] = gridToDevice(m, gx, gy);
        if (i === 0) context.moveTo(x, y);
        else context.lineTo(x, y);
      });
    }
    context.stroke();
  }
}

// Blocks that overlap nothing are drawn together first; the others (and every block in the
// pressed look) one by one in draw order, so overlaps keep their order.
function drawBlocks(context, m, state) {
  const entries = [...state.entries.values()];
  const overlapping = state.batchBlocks ? overlapFlags(entries) : [];
  const separate = [];
  const single = [];
  entries.forEach((entry, i) => {
    const id = entry.block.id;
    const pressed = state.pressedId === id || state.placingIds.has(id) || state.heldIds.has(id);
    const item = { entry, pressed, open: state.openGates.has(id) };
    (pressed || overlapping[i] || !state.batchBlocks ? single : separate).push(item);
  });
  drawSeparateBlocks(context, m, state.palette, separate);
  for (const { entry, pressed, open } of single) drawBlock(context, m, state.palette, entry, { pressed, open });
}

function drawSelection(context, m, state) {
  if (state.selectedIds.size === 0 && !state.selectionBox) return;
  context.save();
  context.globalAlpha = selectionOpacity;
  context.strokeStyle = state.palette.colors[paletteRoles.txt];
  context.lineWidth = 2;
  context.setLineDash(selectionDash.map((n) => n * m.unit));
  context.beginPath();
  for (const id of state.selectedIds) {
    const entry = state.entries.get(id);
    if (entry) traceDevicePolygon(context, grownOutline(m, entry, selectionGrowth * m.scaledUnit));
  }
  const box = state.selectionBox;
  if (box) context.rect(Math.min(box.x0, box.x1), Math.min(box.y0, box.y1), Math.abs(box.x1 - box.x0), Math.abs(box.y1 - box.y0));
  context.stroke();
  context.restore();
}

function drawDropTarget(context, m, state) {
  const entry = state.dropTargetId == null ? null : state.entries.get(state.dropTargetId);
  if (!entry) return;
  context.strokeStyle = state.palette.colors[paletteRoles.txt];
  context.lineWidth = 2;
  context.beginPath();
  traceDevicePolygon(context, grownOutline(m, entry, dropTargetGrowth * m.scaledUnit));
  context.stroke();
}

function drawBeams(context, m, state) {
  const beams = state.beams;
  if (beams.length < 4) return;
  context.strokeStyle = state.palette.colors[paletteRoles.power];
  context.lineWidth = m.scaledUnit * 2 * (0.8 + 0.5 * state.random());
  context.beginPath();
  for (let i = 0; i + 3 < beams.length; i += 4) {
    context.moveTo(...gridToDevice(m, beams[i], beams[i + 1]));
    context.lineTo(...gridToDevice(m, beams[i + 2], beams[i + 3]));
  }
  context.stroke();
}

function drawParticles(context, m, state) {
  const particles = state.particles;
  if (particles.length < 3) return;
  context.fillStyle = state.palette.colors[paletteRoles.power];
  const batch = state.particleBatch;
  const { originX, originY, scaledGridSize: grid, scaledUnit } = m;
  for (let start = 0; start + 2 < particles.length; start += batch * 3) {
    const end = Math.min(particles.length, start + batch * 3);
    context.beginPath();
    for (let i = start; i + 2 < end; i += 3) {
      const x = originX + particles[i] * grid;
      const y = originY + particles[i + 1] * grid;
      const r = particles[i + 2] * scaledUnit;
      context.moveTo(x, y - r);
      context.lineTo(x + r, y);
      context.lineTo(x, y + r);
      context.lineTo(x - r, y);
      context.closePath();
    }
    context.fill();
  }
}

/** Draws the whole stage for the renderer state; the user interface overlay only when asked. */
export function drawStage(context, m, state, { withUi = true } = {}) {
  context.save();
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.globalAlpha = 1;
  context.clearRect(0, 0, m.width, m.height);
  context.fillStyle = state.palette.colors[colourSlot.background];
  context.fillRect(0, 0, m.width, m.height);
  drawConnections(context, m, state);
  drawBlocks(context, m, state);
  drawSelection(context, m, state);
  drawDropTarget(context, m, state);
  drawBeams(context, m, state);
  for (const entry of state.entries.values()) drawOverlays(context, m, state.palette, entry, state.skipOverlays);
  drawParticles(context, m, state);
  context.restore();
  if (withUi && state.overlayDrawer) {
    context.save();
    state.overlayDrawer(context, m);
    context.restore();
  }
}
