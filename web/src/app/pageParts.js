// The page parts installed after start-up: the header and its new-scene control, Stages and
// labels, the keyboard (shortcuts and the computer-keyboard block), touchpad notes, the
// automation menu of the plug-ins and the document opening and inserting.
import { tweens } from '../canvas/tween.js';
import { Header } from '../canvas/panels/Header.js';
import { CreateNew } from '../canvas/panels/CreateNew.js';
import { LabelLayer } from '../canvas/panels/LabelLayer.js';
import { AutomationBindings, openAutomationMenu } from '../canvas/panels/automationMenu.js';
import { pluginRenames } from '../canvas/texts.js';
import { TextColourOn } from '../canvas/shapes/palettes.js';
import { Stages } from './scene/stages.js';
import { Labels } from './scene/labels.js';
import { DocumentApplier } from './scene/applyDocument.js';
import { ComputerKeyboard } from './input/keyboard.js';
import { TouchpadTouches } from './input/touchpad.js';
import { attachKeyEvents } from './input/keyEvents.js';
import { applyView } from './input/stageHost.js';
import { MakeStageButton } from '../canvas/panels/MakeStageButton.js';
import { StageFrame } from '../canvas/panels/StageFrame.js';
import { fitView, gridToDevice } from '../canvas/render/screenMetrics.js';

export function installPageParts(page) {
  const { scene, mainScene, state, win } = page;
  const doc = win.document;
  const emit = (name, payload) => page.bridge?.emit(name, payload);
  const cssPoint = (devicePoint) => {
    const r = win.devicePixelRatio || 1;
    return [devicePoint[0] / r, devicePoint[1] / r];
  };

  page.labels = new Labels(scene, { emit });
  page.stages = new Stages(scene, {
    emit,
    selectedLabels: () => [...page.labels.selected],
    clearSelection: () => {
      page.select([]);
      page.labels.selected.clear();
    },
    beforeOpen: () => {
      page.labelLayer.commitEditor();
      page.input?.endPlacing();
      mainScene.closeOptions();
    },
    picture: () => stagePicture(page),
    blockScreen: (id) => {
      const r = scene.blockById(id);
      if (!r) return null;
      const [x, y] = gridToDevice(page.renderer.metrics(), r.x, r.y);
      return { x, y };
    },
    gridSize: () => page.renderer.metrics().scaledGridSize,
    // The contents' own view, then what fits them inside the Stage frame.
    fitContents: (view) => {
      if (view) applyView(page, view);
      const f = page.stageFrame.frame();
      const blocks = [...scene.blocks.values()].map((r) => ({ x: r.x, y: r.y }));
      applyView(page, fitView(page.renderer.metrics(), blocks, { x: f.x, y: f.y, width: f.w, height: f.h }));
    },
    restoreView: (view) => applyView(page, view),
    changed: () => page.requestSync(),
  });
  // A Stage is entered by dropping blocks on it, opened by a double click.
  page.stages.enterStage = (stageId, ids) => page.stages.addTo(stageId, ids);

  page.labelLayer = new LabelLayer({
    metrics: () => page.renderer.metrics(),
    cssToGrid: (x, y) => page.renderer.cssToGrid(x, y),
    palette: () => state.Palette,
    measure: (text, font) => {
      const ctx = state.SubCanvas[0];
      ctx.font = font;
      return ctx.measureText(text).width;
    },
    document: doc,
    canvas: page.surface.pointerCanvas,
    scene,
    labels: page.labels,
    redraw: () => page.redraw(),
    selectedBlocks: () => [...scene.selection],
    clearSelection: () => page.select([]),
    trash: mainScene.TrashCan,
  });
  page.labels.press = (e) => page.labelLayer.press(e);
  page.stageFrame = new StageFrame({
    ui: state,
    host: { open: () => page.stages.open, headerBottom: () => mainScene.Header.Bottom(), close: () => page.stages.closeStage() },
  });
  page.drawLabels = (ctx) => {
    page.stageFrame.Draw(ctx);
    page.labelLayer.draw(ctx);
  };
  page.labelBoxes = () => {
    const r = win.devicePixelRatio || 1;
    return page.labelLayer.boxes().map((b) => ({ id: b.id, x: b.x / r, y: b.y / r, w: b.w / r, h: b.h / r }));
  };
  scene.subscribe((change) => {
    if (change.kind === 'labels' || change.kind === 'history' || change.kind === 'load') page.redraw();
  });
  // A new label follows the pointer that made it and opens its editor when let go.
  const createLabel = scene.createLabel;
  scene.createLabel = (x, y) => {
    const id = createLabel(x, y);
    const pointer = page.pendingMenuPress;
    if (pointer) page.labelLayer.startDrag(id, pointer, true);
    else page.labelLayer.openEditor(id);
    return id;
  };

  // --- header and new-scene control ---------------------------------------------------------
  const header = new Header({
    ui: state,
    tweens,
    renamed: Object.keys(pluginRenames),
    host: {
      closeOptions: () => mainScene.closeOptions(),
      openPatches: () => page.actions.run('openPatchesPanel', 'stored'),
      openSettings: () => mainScene.SettingsPanel.OpenPanel?.(),
      stageOpen: () => !!scene.openStageId,
      titleMargin: () => createNew.TitleMargin(),
      createNewPress: (point) => createNew.MouseDown(point),
      createFromMenu: (menuId, devicePoint) => createFromMenu(page, menuId, devicePoint, cssPoint(devicePoint)),
    },
  });
  const createNew = new CreateNew({
    ui: state,
    tweens,
    host: {
      blockCount: () => scene.blockCount + (scene.openStageId ? 1 : 0),
      closeHeaderMenu: () => header.Open && header.CloseMenu(),
      headerBottom: () => header.Bottom(),
      resetScene: () => {
        page.stages.closeStage();
        page.actions.run('resetScene');
      },
    },
  });
  mainScene.install('Header', header);
  mainScene.install('CreateNew', createNew);

  // --- automation (plug-in mode) ------------------------------------------------------------
  page.automation = new AutomationBindings();
  mainScene.host.openAutomationMenu = (clientX, clientY, target) => openAutomation(page, clientX, clientY, target);
  page.surface.pointerCanvas.addEventListener('contextmenu', (event) => {
    const r = win.devicePixelRatio || 1;
    const target = mainScene.sliderAt([event.offsetX * r, event.offsetY * r]);
    if (target?.param) openAutomation(page, event.clientX, event.clientY, target);
  });

  // --- documents ----------------------------------------------------------------------------
  page.documents = new DocumentApplier(page);
  const patchApplied = page.on.patchApplied;
  page.on = {
    ...page.on,
    patchApplied: (payload, document) => {
      patchApplied?.(payload, document);
      page.automation.rebuild(document?.automation, (key) => scene.idOfKey(key));
      page.documents.patchApplied(document);
    },
    vm_ccLearned: ({ slot, cc }) => page.automation.learned(slot, cc),
  };

  // --- actions and keys ---------------------------------------------------------------------
  registerPageActions(page);
  page.keyboard = new ComputerKeyboard();
  const keys = attachKeyEvents({
    win,
    doc,
    keyboard: page.keyboard,
    actions: page.actions,
    context: () => shortcutContext(page),
    sceneHasKeyboard: () => [...scene.blocks.values()].some((r) => r.type === 'input.computer-keyboard'),
    sendDirect: (commands) => page.bridge?.sendCommands(commands),
  });
  page.on.vm_keysLost = () => keys.releaseAll();

  // --- the MAKE STAGE button and presses that come before the stage's own ----------------------
  page.makeStage = new MakeStageButton({
    ui: state,
    host: {
      visible: () => makeStageVisible(page),
      selectionBounds: () => selectionBounds(page),
      allSelected: () => scene.selection.size === scene.blockCount,
      headerBottom: () => mainScene.Header.Bottom(),
      wrap: () => page.actions.run('makeStage'),
    },
  });
  page.drawMakeStage = (ctx) => page.makeStage.Draw(ctx);
  page.earlyPress = (e) => {
    const r = win.devicePixelRatio || 1;
    const point = [e.x * r, e.y * r];
    if (mainScene.Header.Contains(point) && !page.stages.open) return false;
    // While shift is held the user is adding to the selection: the button, which sits right of
    // the selection, must not catch the press meant for the next block.
    return (!e.shiftKey && page.makeStage.press(point)) || page.stageFrame.press(point);
  };
  page.surface.pointerCanvas.addEventListener('pointermove', (event) => {
    const r = win.devicePixelRatio || 1;
    page.makeStage.move([event.offsetX * r, event.offsetY * r]);
  });

  // --- touchpad notes -----------------------------------------------------------------------
  page.pads = touchpadHooks(page);
}

function makeStageVisible(page) {
  const { scene, input } = page;
  if (scene.selection.size === 0 || scene.openStageId || input?.placing || input?.drag) return false;
  return ![...scene.selection].some((id) => scene.blockById(id)?.type === 'source.stage');
}

// The selected blocks' bounds on screen (device pixels), or null.
function selectionBounds(page) {
  const m = page.renderer.metrics();
  const points = [...page.scene.selection].map((id) => page.scene.blockById(id)).filter(Boolean)
    .map((r) => gridToDevice(m, r.x, r.y));
  if (points.length === 0) return null;
  const half = m.scaledGridSize;
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  return { x0: Math.min(...xs) - half, y0: Math.min(...ys) - half, x1: Math.max(...xs) + half, y1: Math.max(...ys) + half };
}

// The header made a block from its menu: a label follows the pointer; a block is dragged on by
// the same press; a wrap of the selection (the Stage item) makes the Stage under the pointer.
function createFromMenu(page, menuId, devicePoint, [cx, cy]) {
  const [gx, gy] = page.mainScene.Metrics.GridCellAt(devicePoint);
  page.pendingMenuPress = page.input?.primary ? { pointerId: page.input.primary.id, x: cx, y: cy } : null;
  try {
    const id = page.mainScene.CreateBlockFromType(menuId, gx, gy);
    if (id === null) {
      if (page.input?.primary) page.input.primary.role = 'gone';
      return;
    }
    page.input?.dragFresh(id);
  } finally {
    page.pendingMenuPress = null;
  }
}

function openAutomation(page, clientX, clientY, target) {
  const { state, scene, mainScene, win } = page;
  // Bindings are the plug-ins' host parameters; inside a Stage there are none.
  if (!state.IsPlugin || scene.openStageId || !page.bridge) return null;
  const id = target.id ?? mainScene.lastOptionsOpened?.id;
  if (!scene.blockById(id)) return null;
  return openAutomationMenu({
    document: win.document,
    window: win,
    palette: state.Palette,
    unit: state.Unit / (win.devicePixelRatio || 1),
    readableOn: (colour) => TextColourOn({ colors: state.Palette }, colour),
    bindings: page.automation,
    id,
    param: target.param,
    title: target.blockName ?? mainScene.blockInfo(id)?.name ?? '',
    paramName: target.paramName ?? target.param,
    x: clientX,
    y: clientY,
    emit: (name, payload) => page.bridge.emit(name, payload),
  });
}

// The stage drawn without the user interface, kept as the picture behind an open Stage.
function stagePicture(page) {
  const source = page.surface?.drawCanvas;
  if (!source?.width || !source?.height) return null;
  const picture = page.win.document.createElement('canvas');
  picture.width = source.width;
  picture.height = source.height;
  picture.getContext('2d')?.drawImage(source, 0, 0);
  return picture;
}

function shortcutContext(page) {
  const { scene, mainScene, input } = page;
  return {
    standalone: !!page.bridge?.standalone,
    placing: !!input?.placing,
    stageOpen: !!scene.openStageId,
    patchesOpen: !!mainScene.PatchesPanel.Open,
    settingsOpen: !!mainScene.SettingsPanel.Open,
    samplesOpen: !!mainScene.SoundcloudPanel.Open,
    selection: scene.selection.size > 0 || page.labels.selected.size > 0,
    canUndo: scene.history.depth > 0,
    canRedo: scene.history.redoDepth > 0,
    sceneSelectedBlock: page.sceneSelectedBlock() !== null,
  };
}

// The scene's own actions are registered at start-up; these are the ones of the parts above.
// The labels' selection joins the scene's through the hooks the scene actions call.
function registerPageActions(page) {
  const { scene, mainScene } = page;
  const actions = page.actions;
  Object.assign(page, {
    selectedLabelIds: () => [...page.labels.selected],
    selectAllLabels: () => {
      page.labels.selected = new Set(scene.labels.map((l) => l.id));
      page.redraw();
    },
    duplicateLabels: (ids, dx, dy) => {
      const copies = page.labels.duplicate(ids, dx, dy);
      page.labels.selected = new Set(copies);
      return copies;
    },
    sceneSelectedBlock: () => {
      const id = mainScene.lastOptionsOpened?.id;
      return mainScene.OptionsPanel.Open && scene.blockById(id) ? id : null;
    },
  });
  // An empty selection leaves no label selected either.
  const select = page.select;
  page.select = (ids) => {
    select(ids);
    if (ids.length === 0 && page.labels.selected.size) {
      page.labels.selected.clear();
      page.redraw();
    }
  };
  const discardPlacing = () => {
    const placing = page.input?.placing;
    if (!placing) return;
    page.input.endPlacing();
    const last = scene.history.undoList[scene.history.undoList.length - 1];
    if (last?.kind === 'add') scene.history.undoList.pop();
    for (const id of placing.ids) scene.removeBlock(id);
  };
  // The header's button opens on the stored tab ('stored'), ctrl+S on the first.
  actions.register('openPatchesPanel', (tab = 0) => {
    const panel = mainScene.PatchesPanel;
    const shown = tab === 'stored' ? undefined : tab;
    if (panel.Open) panel.OpenTab?.(shown ?? panel.Tab);
    else {
      mainScene.closeOptions();
      panel.OpenPanel?.(shown);
    }
  });
  actions.register('discardPlacing', discardPlacing);
  actions.register('closeStage', () => page.stages.closeStage());
  actions.register('discardPlacingOrUndo', () => {
    if (page.input?.placing) discardPlacing();
    else actions.run('undo');
  });
  actions.register('makeStage', () => page.stages.wrap([...scene.selection]));
}

// The touchpad's pads live in its options panel: the panel says which pad is under a point
// (PadAt(point) -> {blockId, note} or null); the notes go on the scene path.
function touchpadHooks(page) {
  const touches = new Map();
  const of = (blockId) => {
    if (!touches.has(blockId)) touches.set(blockId, new TouchpadTouches(blockId));
    return touches.get(blockId);
  };
  const held = new Map(); // pointer -> block id
  const padAt = (e) => {
    const r = page.win.devicePixelRatio || 1;
    return page.mainScene.OptionsPanel.Open ? page.mainScene.OptionsPanel.PadAt?.([e.x * r, e.y * r]) ?? null : null;
  };
  const send = (commands) => page.bridge?.sendSceneCommands(commands);
  return {
    press(e) {
      const pad = padAt(e);
      if (!pad) return false;
      held.set(e.pointerId, pad.blockId);
      send(of(pad.blockId).press(e.pointerId, pad.note));
      return true;
    },
    move(e) {
      const blockId = held.get(e.pointerId);
      if (blockId === undefined) return false;
      const pad = padAt(e);
      if (pad && pad.blockId === blockId) send(of(blockId).move(e.pointerId, pad.note));
      return true;
    },
    release(e) {
      const blockId = held.get(e.pointerId);
      if (blockId === undefined) return false;
      held.delete(e.pointerId);
      send(of(blockId).release(e.pointerId));
      return true;
    },
  };
}
