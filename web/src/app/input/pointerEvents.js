// Wires the browser's pointer, wheel, context-menu and file-drop events of the stage canvas to
// the input state machines, normalising each event once into CSS pixels of the canvas.
import { routeDroppedFiles } from './fileDrop.js';
import { updateTouchAssumed } from '../../canvas/state.js';

function normalise(event, rect) {
  return {
    pointerId: event.pointerId,
    pointerType: event.pointerType || 'mouse',
    button: event.button,
    x: event.clientX - rect.left,
    y: event.clientY - rect.top,
    shiftKey: event.shiftKey,
    altKey: event.altKey,
    ctrlKey: event.ctrlKey || event.metaKey,
    now: event.timeStamp,
  };
}

const editableSelector = 'a, input, textarea, [contenteditable=""], [contenteditable="true"]';

/**
 * Attaches the listeners; returns a function that removes them all.
 * input: a StageInput; wheel: from createStageWheel; drops: the host of routeDroppedFiles with
 * {nativeDrops} (true inside the deliverables, where the native side takes every file drop).
 */
export function attachStageEvents({ canvas, window, input, wheel, drops, nativeDrops }) {
  const rect = () => canvas.getBoundingClientRect();
  const listeners = [];
  const on = (target, name, handler, options) => {
    target.addEventListener(name, handler, options);
    listeners.push(() => target.removeEventListener(name, handler, options));
  };
  on(canvas, 'pointerdown', (event) => {
    updateTouchAssumed();
    try { canvas.setPointerCapture(event.pointerId); } catch { /* pointer already gone */ }
    input.down(normalise(event, rect()));
  });
  on(canvas, 'pointermove', (event) => input.move(normalise(event, rect())));
  on(canvas, 'pointerup', (event) => input.up(normalise(event, rect())));
  on(canvas, 'pointercancel', (event) => input.cancel(normalise(event, rect())));
  on(canvas, 'wheel', (event) => {
    event.preventDefault();
    const r = rect();
    wheel({
      x: event.clientX - r.left, y: event.clientY - r.top, deltaX: event.deltaX, deltaY: event.deltaY,
      deltaMode: event.deltaMode, ctrlKey: event.ctrlKey, shiftKey: event.shiftKey,
    });
  }, { passive: false });
  on(window, 'contextmenu', (event) => {
    if (!event.target?.closest?.(editableSelector)) event.preventDefault();
  });
  on(window, 'dragover', (event) => {
    if (![...(event.dataTransfer?.types ?? [])].includes('Files')) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  on(window, 'drop', (event) => {
    const files = event.dataTransfer?.files;
    if (!files || files.length === 0) return;
    event.preventDefault();
    const r = rect();
    routeDroppedFiles(drops, [...files], event.clientX - r.left, event.clientY - r.top, { nativeDrops });
  });
  return () => listeners.forEach((off) => off());
}
