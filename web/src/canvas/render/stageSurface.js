// The drawing surface of the stage: the PixiJS application (its canvas takes pointer input, its
// ticker drives the frame loop) over a plain 2-D canvas the stage is drawn on. Nothing is drawn
// through PixiJS, so it starts its canvas renderer and never needs WebGL (a software-rendered
// browser has none). Where PixiJS cannot start at all, a plain canvas takes the input and the
// browser's animation frames drive the loop, so the stage still draws.
import { Application } from 'pixi.js';

function placeCanvas(canvas, zIndex) {
  Object.assign(canvas.style, { position: 'absolute', left: '0', top: '0', width: '100%', height: '100%', zIndex: String(zIndex) });
}

/** A ticker with PixiJS's add/remove shape driven by requestAnimationFrame. */
export function animationFrameTicker(window) {
  const callbacks = new Set();
  let handle = null;
  const frame = (now) => {
    handle = window.requestAnimationFrame(frame);
    for (const fn of [...callbacks]) fn(now);
  };
  return {
    add(fn) {
      callbacks.add(fn);
      if (handle === null) handle = window.requestAnimationFrame(frame);
    },
    remove(fn) {
      callbacks.delete(fn);
      if (callbacks.size === 0 && handle !== null) {
        window.cancelAnimationFrame(handle);
        handle = null;
      }
    },
  };
}

async function startPixi(window, preference) {
  const app = new Application();
  await app.init({
    resizeTo: window,
    resolution: window.devicePixelRatio || 1,
    autoDensity: true,
    antialias: true,
    backgroundAlpha: 0,
    preference,
  });
  return app;
}

/**
 * Creates the surface inside the #stage element: {app (null without PixiJS), rendererKind,
 * pointerCanvas, drawCanvas, ticker: {add(fn(now)), remove(fn)}}.
 */
export async function createStageSurface(stageElement, window) {
  const document = stageElement.ownerDocument;
  const drawCanvas = document.createElement('canvas');
  drawCanvas.id = 'stageDraw';
  placeCanvas(drawCanvas, 0);
  stageElement.appendChild(drawCanvas);
  let app = null;
  try {
    app = await startPixi(window, 'canvas');
  } catch (error) {
    console.warn(`VeskMurl: PixiJS could not start (${error?.message ?? error}); the stage runs without it`);
  }
  let pointerCanvas;
  let ticker;
  if (app) {
    pointerCanvas = app.canvas;
    ticker = pixiTicker(app, window);
  } else {
    pointerCanvas = document.createElement('canvas');
    ticker = animationFrameTicker(window);
  }
  placeCanvas(pointerCanvas, 1);
  pointerCanvas.style.touchAction = 'none';
  stageElement.appendChild(pointerCanvas);
  return { app, rendererKind: app ? app.renderer.name ?? 'pixi' : 'none', pointerCanvas, drawCanvas, ticker };
}

// PixiJS renders nothing of the stage: its ticker only drives our loop, and its own render
// callback is taken out so an empty scene is not redrawn by the GPU every frame.
function pixiTicker(app, window) {
  app.ticker.remove(app.render, app);
  const wrapped = new Map();
  app.ticker.start();
  return {
    add(fn) {
      const call = () => fn(window.performance.now());
      wrapped.set(fn, call);
      app.ticker.add(call);
    },
    remove(fn) {
      const call = wrapped.get(fn);
      if (call) app.ticker.remove(call);
      wrapped.delete(fn);
    },
  };
}
