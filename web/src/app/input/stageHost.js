// The glue between the stage input, the scene model, the renderer, MainScene and the bridge:
// the host objects the input state machines and MainScene's stage parts call.
import { CommandType, worldPowerCommand } from '../../engine/commands.js';
import { fitView } from '../../canvas/render/screenMetrics.js';
import { validView } from './viewMaths.js';
import { answerDropAt } from './fileDrop.js';
import { applyTheme } from '../../canvas/shapes/theme.js';
import { palettes } from '../../canvas/shapes/palettes.js';

function browserStorage(win) {
  try {
    return win.localStorage;
  } catch {
    return null; // storage refused (private mode): the theme applies for this session only
  }
}

export function viewportOf(win) {
  return { cssWidth: win.innerWidth, cssHeight: win.innerHeight, pixelRatio: win.devicePixelRatio || 1 };
}

/** Sets the view everywhere it lives: the renderer and MainScene (where the model reads it). */
export function setStageView(page, zoom, pan) {
  page.renderer.setView(zoom, pan);
  page.mainScene.setView(zoom, pan);
}

/** Applies a view from a document, vm_patch or a Stage; ignored unless it holds finite numbers. */
export function applyView(page, view) {
  const valid = validView(view);
  if (!valid) return false;
  setStageView(page, valid.zoom, valid);
  page.mainScene.applyView(valid.zoom, valid);
  page.requestSync();
  return true;
}

/** After a load: when no block is on screen, the view that frames them all. */
export function fitViewToBlocks(page) {
  const blocks = [...page.scene.blocks.values()].map((r) => ({ x: r.x, y: r.y }));
  const view = fitView(page.renderer.metrics(), blocks);
  if (view.zoom !== page.renderer.zoom || view.x !== page.renderer.pan.x || view.y !== page.renderer.pan.y) applyView(page, view);
}

/** What MainScene's stage parts need from the page (merged into its SceneHost). */
export function stageSceneHost(page) {
  return {
    viewport: () => viewportOf(page.win),
    now: () => page.win.performance.now(),
    setView: (zoom, pan) => setStageView(page, zoom, pan),
    setWorldPower: (on) => page.bridge?.sendCommands([worldPowerCommand(on)]),
    setPowerMode: (mode) => page.bridge?.emit('vm_powerMode', { mode }),
    blockPosition: (id) => {
      const r = page.scene.blockById(id);
      return r ? { x: r.x, y: r.y } : null;
    },
    blockType: (id) => page.scene.blockById(id)?.type ?? null,
    select: (ids) => page.select(ids),
    colourTextInputs: (colour) => page.textOverlays?.setColour(colour),
    setTheme: (index) => {
      const palette = applyTheme(index, {
        renderer: page.renderer, state: page.state, textOverlays: page.textOverlays,
        storage: browserStorage(page.win), requestSync: page.requestSync,
      });
      page.themeIndex = palette.index;
      return palette.index;
    },
    themes: () => palettes.map((p) => p.name),
  };
}

/** The host of StageInput. */
export function stageInputHost(page) {
  const { scene, renderer } = page;
  const ui = page.mainScene;
  const position = (id) => {
    const r = scene.blockById(id);
    return r ? { x: r.x, y: r.y } : null;
  };
  return {
    ui,
    pixelRatio: () => page.win.devicePixelRatio || 1,
    metrics: () => renderer.metrics(),
    hitTest: (x, y, skip) => renderer.hitTest(x, y, skip),
    cssToGrid: (x, y) => renderer.cssToGrid(x, y),
    typeOf: (id) => scene.blockById(id)?.type ?? null,
    position,
    isStageType: (type) => type === 'source.stage',
    stageOpen: () => !!scene.openStageId,
    allIds: () => [...scene.blocks.keys()],
    selection: () => [...scene.selection],
    select: (ids) => page.select(ids),
    selectLabelsIn: (x0, y0, x1, y1, add) => page.labels?.selectIn(x0, y0, x1, y1, add),
    toFront: (id) => renderer.toFront(id),
    setMarks: (marks) => {
      renderer.setMarks(marks);
      if ('heldIds' in marks) scene.held = new Set(marks.heldIds);
      page.blockDragging = renderer.state.pressedId != null;
    },
    press: (id, on) => page.bridge?.sendSceneCommands([{ type: CommandType.Press, id, value: on ? 1 : 0 }]),
    moveBlock: (id, x, y) => scene.moveBlock(id, x, y),
    copyBlock: (id, x, y) => {
      const r = scene.blockById(id);
      return scene.createBlock(r.type, x, y, structuredClone(r.params));
    },
    duplicate: (ids) => scene.duplicate(ids, 0, 0),
    addUndo: (entry) => scene.addBlockEntry(entry.ids),
    recordMoves: (starts) => scene.recordMoves([...starts].map(([id, at]) => ({ id, x: at.x, y: at.y }))),
    deleteWithUndo: (ids, starts) => {
      scene.deleteWithUndo(ids, ids.map((id) => starts.get(id) ?? null));
      page.select([]);
    },
    enterStage: (stageId, ids) => page.stages?.enterStage?.(stageId, ids),
    openStage: (id) => page.stages?.openStage?.(id),
    setView: (view) => {
      setStageView(page, view.zoom, view);
      ui.pinchView(view.zoom, view);
    },
    snapZoom: () => ui.pinchEnd(),
    gestureActive: () => page.input?.primary != null || page.input?.pinch != null,
    earlyPress: (e) => page.earlyPress?.(e) ?? false,
    labelPress: (e) => page.labels?.press?.(e) ?? false,
    padsPress: (e) => page.pads?.press?.(e) ?? false,
    padsMove: (e) => page.pads?.move?.(e) ?? false,
    padsRelease: (e) => page.pads?.release?.(e) ?? false,
  };
}

/** The host of the drop code: hit tests and a new Sample block without an undo entry. */
export function dropHost(page) {
  return {
    hitTest: (x, y) => page.renderer.hitTest(x, y),
    typeOf: (id) => page.scene.blockById(id)?.type ?? null,
    cssToGrid: (x, y) => page.renderer.cssToGrid(x, y),
    createSampleBlock: (x, y) => page.scene.createBlock('source.sample', x, y, {}),
    pickedPatchFile: (file, point) => page.patches?.pickedFile?.(file, point),
    loadSampleFile: (id, file) => page.samples?.loadFile?.(id, file),
  };
}

/** Answers vm_dropAt with vm_dropTarget. */
export function answerNativeDrop(page, drop) {
  const rect = page.surface.pointerCanvas.getBoundingClientRect();
  const answer = answerDropAt(dropHost(page), drop, rect, page.scene.openStageId || null);
  if (answer) page.bridge?.emit('vm_dropTarget', answer);
  return answer;
}
