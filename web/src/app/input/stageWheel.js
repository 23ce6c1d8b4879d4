// The wheel over the stage: panels that scroll take it, otherwise it zooms about the pointer
// (ctrl + wheel is a touchpad pinch and zooms faster); the zoom buttons snap a moment after.
import { lineDeltaPixels, wheelView } from './viewMaths.js';

export const wheelSnapMs = 250;

/**
 * host: pixelRatio(), metrics(), setView(view), snapZoom(), gestureActive(),
 * ui: {uiAt(p), optionsPanelAt(p), wheel(p, deltaY), rowWheel?(p, deltaY, {deltaX, shift, ctrl}) -> bool}.
 * e: {x, y (CSS), deltaX, deltaY, deltaMode, ctrlKey, shiftKey}. Returns what took the wheel.
 */
export function createStageWheel(host, { timers = globalThis } = {}) {
  let snapTimer = null;
  return function wheel(e) {
    const r = host.pixelRatio();
    const point = [e.x * r, e.y * r];
    const pixels = (delta) => (e.deltaMode === 1 ? (delta ?? 0) * lineDeltaPixels : (delta ?? 0));
    const deltaPixels = pixels(e.deltaY);
    const rowWheel = { deltaX: pixels(e.deltaX), shift: !!e.shiftKey, ctrl: !!e.ctrlKey };
    if (!host.gestureActive() && host.ui.rowWheel?.(point, deltaPixels, rowWheel)) return 'row';
    if (e.ctrlKey && host.ui.optionsPanelAt(point)) return 'ignored';
    if (!e.ctrlKey && host.ui.uiAt(point)) {
      host.ui.wheel(point, deltaPixels);
      return 'ui';
    }
    host.setView(wheelView(host.metrics(), point, e));
    if (snapTimer != null) timers.clearTimeout(snapTimer);
    snapTimer = timers.setTimeout(() => {
      snapTimer = null;
      host.snapZoom();
    }, wheelSnapMs);
    return 'zoom';
  };
}
