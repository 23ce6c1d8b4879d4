// The page's start-up: mode flags, the steps in their fixed order, viewport tracking, the touch
// guards and the open-URL override. Each step finishes before the next begins.
import { CanvasUiState } from '../canvas/state.js';
import { applyPluginRenames } from '../canvas/texts.js';
import { MainScene } from '../canvas/MainScene.js';
import { loadPageFonts } from '../fonts.js';
import { resetCommand } from '../engine/commands.js';
import { BridgeClient, findBackend } from './bridge.js';
import { SceneModel } from './scene/model.js';
import { guardTouches, trackViewport } from './viewport.js';
import { ActionRegistry, registerSceneActions } from './actions.js';
import { createEnginePictures } from '../engine/pictures.js';
import { stageFillCommands } from '../engine/compiler.js';
import { installProbe } from './probe.js';
import { installPageParts } from './pageParts.js';
import { installOptionsPanel } from './optionsParts.js';
import { installSamples } from './samplesParts.js';
import { installPatchesPanel } from './patchesParts.js';
import { installSiteLibraryParts } from './siteLibraryParts.js';
import { installDiagnostics, installSite } from '../site/pageSite.js';
import { StageRenderer } from '../canvas/render/StageRenderer.js';
import { createStageSurface } from '../canvas/render/stageSurface.js';
import { followScene } from '../canvas/render/followScene.js';
import { lastPaletteIndex, paletteAt } from '../canvas/shapes/palettes.js';
import { copyPaletteToState, themeStorageKey } from '../canvas/shapes/theme.js';
import { createTextOverlays } from '../canvas/panels/textOverlays.js';
import { StageInput } from './input/StageInput.js';
import { createStageWheel } from './input/stageWheel.js';
import { attachStageEvents } from './input/pointerEvents.js';
import {
  answerNativeDrop, applyView, dropHost, fitViewToBlocks, setStageView, stageInputHost, stageSceneHost, viewportOf,
} from './input/stageHost.js';

export { themeStorageKey } from '../canvas/shapes/theme.js';
export { lastPaletteIndex } from '../canvas/shapes/palettes.js';
export const emptyDocument = () => ({ format: 'veskmurl.patch', version: 2, blocks: [] });

// The stored palette choice: a number, clamped to the last palette; anything else gives 0.
export function themeIndexFrom(stored) {
  const n = typeof stored === 'string' && stored.trim() !== '' ? Number(stored) : NaN;
  if (!Number.isFinite(n) || n < 0) return 0;
  return Math.min(Math.floor(n), lastPaletteIndex);
}

function readStoredTheme(win) {
  try {
    return win.localStorage.getItem(themeStorageKey);
  } catch {
    return null;
  }
}

export function pageElements(doc = document) {
  const stage = doc.getElementById('stage');
  if (!stage) throw new Error('VeskMurl: the page has no #stage element');
  const start = doc.getElementById('start');
  if (!start) throw new Error('VeskMurl: the page has no #start overlay');
  return { stage, start };
}

// In plug-in mode links open in the system browser through the native side; like a browser's
// window.open for a window it cannot reach, it gives no window back.
export function overrideOpenUrl(win, bridge) {
  win.open = (url) => {
    bridge.openUrl(url);
    return null;
  };
}

// The stage renderer on its 2-D canvas under the surface's input canvas.
async function createRenderer(stage, win, doc, palette) {
  const surface = await createStageSurface(stage, win);
  const renderer = new StageRenderer({
    canvas: surface.drawCanvas,
    palette,
    viewport: () => viewportOf(win),
    createCanvas: (width, height) => Object.assign(doc.createElement('canvas'), { width, height }),
  });
  return { surface, renderer };
}

// Draw pass step 9: the user interface over the stage.
function drawInterface(page) {
  return (ctx) => {
    page.drawLabels?.(ctx);
    const { renderer, mainScene } = page;
    if (page.syncRequested) {
      page.syncRequested = false;
      mainScene.sync(ctx, renderer.palette, renderer.zoom, renderer.pan, [...page.scene.uiBlocks.values()]);
    }
    mainScene.setView(renderer.zoom, renderer.pan);
    page.drawCreditLine?.(ctx);
    mainScene.draw();
    page.drawMakeStage?.(ctx);
  };
}

export async function startPage(win = window, doc = document) {
  const diagnostics = installDiagnostics(win);
  const { stage, start } = pageElements(doc);
  const backend = findBackend(win);
  // Inside the deliverables the start overlay of the web edition is never shown.
  if (backend) start.remove();

  // 1. Global state.
  const state = CanvasUiState;
  state.IsPlugin = !!backend;
  if (state.IsPlugin) applyPluginRenames(state.L10n, state.BlockCreator.MenuJson);
  const page = { state, win, diagnostics, redraw: () => page.renderer?.redraw?.(), syncRequested: true };
  page.requestSync = () => {
    page.syncRequested = true;
    page.renderer?.redraw();
  };
  const bridge = backend ? new BridgeClient({ backend, page, win, doc }) : null;

  // 2. Theme.
  page.themeIndex = themeIndexFrom(readStoredTheme(win));
  copyPaletteToState(state, paletteAt(page.themeIndex));

  // 3. Renderer, viewport, touch guards, fonts.
  Object.assign(page, await createRenderer(stage, win, doc, paletteAt(page.themeIndex)));
  page.app = page.surface.app;
  trackViewport(win, ({ w, h, dpr }) => {
    if (page.app) {
      page.app.renderer.resolution = dpr;
      page.app.renderer.resize(w, h);
    }
    page.renderer.resize();
    page.requestSync();
  });
  guardTouches(stage);
  await loadPageFonts(doc);

  // 6. The scene model and MainScene with its host.
  const sink = {
    scene: (commands) => bridge?.sendSceneCommands(commands),
    direct: (commands) => bridge?.sendCommands(commands),
    emit: (name, payload) => bridge?.emit(name, payload),
  };
  const viewPort = {
    get: () => ({ x: page.mainScene.pan.x, y: page.mainScene.pan.y, zoom: page.mainScene.zoom }),
    set: (view) => setStageView(page, view.zoom, { x: view.x, y: view.y }),
  };
  page.pictures = createEnginePictures({ onChange: () => page.redraw() });
  const fillStage = (id, record) => {
    const filled = stageFillCommands(page.scene.macros.get(record.key), id);
    if (!filled) return;
    page.scene.setStageIds(record.key, Object.fromEntries(filled.ids));
    sink.direct(filled.commands);
  };
  page.scene = new SceneModel({ sink, viewPort, fillStage, placed: (id, record) => {
    page.pictures.placed(id, record);
    page.samples?.placed(id, record);
  } });
  page.view = () => page.scene.view;
  page.mainScene = new MainScene({ ...makeSceneHost(page), ...stageSceneHost(page) });
  page.select = (ids) => {
    const present = ids.filter((id) => page.scene.blockById(id));
    page.scene.selection = new Set(present);
    page.renderer.setMarks({ selectedIds: present });
    page.mainScene.select(present);
  };
  page.textOverlays = createTextOverlays(doc);
  page.textOverlays.setColour(paletteAt(page.themeIndex).colors[16]);
  followScene(page.renderer, page.scene, () => {
    page.mainScene.setBlocks([...page.scene.uiBlocks.values()]);
    page.redraw();
  });

  // 7. The overlay drawer.
  page.renderer.setOverlayDrawer(drawInterface(page));

  // The label measuring context.
  const measure = doc.createElement('canvas').getContext('2d');
  if (!measure) throw new Error('VeskMurl: no 2D canvas to measure labels');
  state.SubCanvas = [measure];

  // 8. Links through the native side.
  if (bridge) overrideOpenUrl(win, bridge);

  // 9. The initial (empty) document.
  page.scene.loadDocument(emptyDocument(), {});

  // 10. The frame loop.
  page.surface.ticker.add((now) => {
    if (page.mainScene.update(now)) page.redraw();
    page.renderer.update();
    bridge?.frame();
  });
  page.on = {
    ...page.on,
    vm_dropAt: (drop) => answerNativeDrop(page, drop),
    patchApplied: () => {
      if (!applyView(page, page.scene.view)) page.requestSync();
      fitViewToBlocks(page);
    },
  };

  page.actions = new ActionRegistry();
  registerSceneActions(page.actions, page);

  // 11. The bridge.
  page.bridge = bridge;
  installSite(page, win, doc);
  installProbe(win, page);
  if (bridge) bridge.start();
  else doc.getElementById('start')?.remove();

  // 12. Input.
  page.input = new StageInput(stageInputHost(page), { timers: win });
  attachStageEvents({
    canvas: page.surface.pointerCanvas,
    window: win,
    input: page.input,
    wheel: createStageWheel(stageInputHost(page), { timers: win }),
    drops: dropHost(page),
    nativeDrops: state.IsPlugin,
  });
  installPageParts(page);
  installOptionsPanel(page);
  installSamples(page);
  installPatchesPanel(page);
  installSiteLibraryParts(page);
  return page;
}

// The scene part of the host interface MainScene calls; the other parts of the page add theirs.
export function makeSceneHost(page) {
  const scene = page.scene;
  return {
    setParam: (id, key, value) => scene.setParam(id, key, value),
    setTarget: (id, target) => scene.setTarget(id, target),
    targetOf: (id) => scene.targetOf(id),
    connectedIds: (id) => scene.connectedIds(id),
    createBlock: (menuId, x, y) => scene.createFromMenu(menuId, x, y),
    deleteBlock: (id) => {
      if (!page.blockDragging) scene.deleteWithUndo([id]);
    },
    resetCounter: (id) => page.bridge?.sendSceneCommands([resetCommand(id)]),
    resetScene: () => scene.resetScene(),
  };
}
