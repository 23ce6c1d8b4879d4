// The page's window: renderer size tracking and the touch guards of the stage element.

const isTextField = (el) => !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable);

// Resizes the renderer when the pixel ratio, width or height changed. While a text field has focus
// on a coarse-pointer device the on-screen keyboard changes the height; that is ignored.
export function trackViewport(win, resize) {
  let last = { w: win.innerWidth, h: win.innerHeight, dpr: win.devicePixelRatio };
  const check = () => {
    const now = { w: win.innerWidth, h: win.innerHeight, dpr: win.devicePixelRatio };
    const coarse = win.matchMedia?.('(pointer: coarse)').matches;
    const keyboard = coarse && isTextField(win.document.activeElement);
    const heightChanged = now.h !== last.h && !keyboard;
    if (now.dpr === last.dpr && now.w === last.w && !heightChanged) return;
    last = keyboard ? { ...now, h: last.h } : now;
    resize(now);
  };
  const watchRatio = () => {
    const query = win.matchMedia?.(`(resolution: ${win.devicePixelRatio}dppx)`);
    query?.addEventListener('change', () => {
      check();
      watchRatio();
    }, { once: true });
  };
  win.addEventListener('resize', check);
  win.document.addEventListener('visibilitychange', () => {
    if (win.document.visibilityState === 'visible') check();
  });
  win.document.addEventListener('focusout', () => {
    win.scrollTo(0, 0);
    for (const ms of [60, 350, 900]) win.setTimeout(check, ms);
  });
  watchRatio();
  return check;
}

// The browser must never scroll or zoom the page itself.
export function guardTouches(stage) {
  const cancel = (e) => e.preventDefault();
  stage.addEventListener('touchstart', cancel, { passive: false });
  stage.addEventListener('gesturestart', cancel);
}
