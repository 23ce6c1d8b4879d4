// View changes driven by input: pinch, wheel and applying a view, all computed in device pixels
// so the stage point under the fingers or the pointer stays put at any pixel ratio.
import { clampZoom, panKeeping, stagePointUnder } from '../../canvas/render/screenMetrics.js';

// Wheel deltas in lines are turned into pixels with this factor.
export const lineDeltaPixels = 16;
const maxWheelDelta = 25;
const wheelRate = 0.005;
const touchpadPinchRate = 0.01; // ctrl + wheel is how touchpads report a pinch

/** A pinch from its start: {z0, d0, w} from the metrics and the two device points. */
export function startPinch(m, p, q) {
  const mid = [(p[0] + q[0]) / 2, (p[1] + q[1]) / 2];
  return { z0: m.zoom, d0: Math.max(1, Math.hypot(q[0] - p[0], q[1] - p[1])), w: stagePointUnder(m, ...mid) };
}

/** The view {zoom, x, y} for the fingers now at device points p and q. */
export function pinchView(m, pinch, p, q) {
  const distance = Math.hypot(q[0] - p[0], q[1] - p[1]);
  const zoom = clampZoom((pinch.z0 * distance) / pinch.d0);
  const mid = [(p[0] + q[0]) / 2, (p[1] + q[1]) / 2];
  const [x, y] = panKeeping(m, pinch.w, ...mid, zoom);
  return { zoom, x, y };
}

/** The view after a wheel event at a device point: {deltaY, deltaMode (1 = lines), ctrlKey}. */
export function wheelView(m, point, { deltaY, deltaMode, ctrlKey }) {
  const pixels = deltaMode === 1 ? deltaY * lineDeltaPixels : deltaY;
  const d = Math.min(maxWheelDelta, Math.max(-maxWheelDelta, pixels));
  const zoom = clampZoom(m.zoom * Math.exp(-d * (ctrlKey ? touchpadPinchRate : wheelRate)));
  const w = stagePointUnder(m, ...point);
  const [x, y] = panKeeping(m, w, ...point, zoom);
  return { zoom, x, y };
}

/** A view from a document or the native side, or null unless x, y and zoom are finite numbers. */
export function validView(view) {
  if (!view || typeof view !== 'object') return null;
  const { x, y, zoom } = view;
  if (![x, y, zoom].every((v) => typeof v === 'number' && Number.isFinite(v))) return null;
  return { x, y, zoom: clampZoom(zoom) };
}
