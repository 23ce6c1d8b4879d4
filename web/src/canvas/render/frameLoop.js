// The frame loop: every tick MainScene updates (tweens, panels, the pan); when it reports
// activity the stage is redrawn, otherwise it is drawn only if something marked it dirty.

/** Starts the loop on a ticker ({add(fn(now)), remove(fn)}); returns a function that stops it. */
export function startFrameLoop({ ticker, scene, renderer }) {
  const frame = (now) => {
    if (scene.update(now)) renderer.redraw();
    else renderer.update();
  };
  ticker.add(frame);
  return () => ticker.remove(frame);
}
