// The options panel in the page: one UiBlock per block record (made when its panel first opens,
// dropped with the block), the scene operations the forms call, values the native side changed
// refreshing the open panel, and the engine's monitors and pictures the special rows show.
import { tweens } from '../canvas/tween.js';
import { OptionsPanel } from '../canvas/panels/OptionsPanel.js';
import { UiBlock } from '../canvas/forms/UiBlock.js';
import { splitTarget } from './scene/keys.js';
import { resetCommand } from '../engine/commands.js';

const pictureCacheLimit = 256;

export function installOptionsPanel(page) {
  const { scene, mainScene, state, win } = page;
  const doc = win.document;
  const uiBlocks = new Map();

  const context = {
    host: { ...sceneOperations(page), ...sampleOperations(page) },
    insideDeliverables: state.IsPlugin,
    texts: state.L10n,
    midiInputs: [],
    connections: (block) => scene.connectedIds(block.Id).map((id) => uiBlockFor(id)).filter(Boolean),
    blockByKey: (key) => uiBlockFor(scene.idOfKey(key)),
    refreshOptionsPanel: (block, mode) => panel.RefreshFromBlock(block, mode),
  };

  // A block's UiBlock follows its record: a new record (after undo, a load) gets a new one.
  function uiBlockFor(id) {
    const record = scene.blockById(id);
    if (!record) {
      uiBlocks.delete(id);
      return null;
    }
    const known = uiBlocks.get(id);
    if (known?.record === record.key + record.type && known.block) {
      known.block.Position = { x: record.x, y: record.y };
      return known.block;
    }
    const block = new UiBlock({ type: record.type, id, key: record.key, position: { x: record.x, y: record.y }, params: record.params, context });
    uiBlocks.set(id, { record: record.key + record.type, block });
    page.samples?.fillUiBlock(block);
    return block;
  }

  page.uiBlockFor = uiBlockFor;

  const measureContext = doc.createElement('canvas').getContext('2d');
  const pictures = new Map();
  const panel = new OptionsPanel({
    ui: state,
    tweens,
    host: {
      uiBlock: uiBlockFor,
      glideTo: (block, fraction) => mainScene.MainSceneDragger.Jump([block.Position.x, block.Position.y], fraction),
      stopGlide: () => {
        const dragger = mainScene.MainSceneDragger;
        dragger.SetOffset(dragger.DragOffset.x, dragger.DragOffset.y);
      },
      measure: (text, font) => {
        measureContext.font = font;
        return measureContext.measureText(text).width;
      },
      monitors: () => page.bridge?.monitors ?? null,
      blockType: (id) => scene.blockById(id)?.type ?? null,
      blockScreen: (id) => mainScene.blockScreenOf(id),
      mobile: () => false,
      redraw: () => page.redraw(),
      now: () => tweens.now,
      headerBottom: () => mainScene.Header.Bottom?.() ?? 0,
      setTouchpadRoom: (units) => { context.touchpadRoomUnits = units; },
      soundReleased: (block) => page.samples?.setSound(block.Id, block.Params.sound, true),
      beginParamEdit: (id) => scene.beginParamEdit(id),
      endParamEdit: () => scene.endParamEdit(),
      createCanvas: (width, height) => {
        const canvas = doc.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        return canvas;
      },
      openUrl: (url) => win.open(url, '_blank'),
      openSamples: (block) => mainScene.SoundcloudPanel.OpenPanel?.(block),
      loadSample: (block) => page.samples?.loadSample(block.Id),
      wavePicture: (table, position) => {
        const picture = page.pictures?.tablePicture;
        if (!picture) return null;
        const key = `${table}:${Math.round(position * 512)}`;
        if (!pictures.has(key)) {
          if (pictures.size > pictureCacheLimit) pictures.clear();
          pictures.set(key, picture(table, Math.round(position * 512) / 512));
        }
        return pictures.get(key);
      },
    },
  });
  mainScene.install('OptionsPanel', panel);
  // The stage's wheel asks the scene whether a row takes it before zooming the stage.
  mainScene.rowWheel = (point, deltaY, { deltaX = 0, shift = false, ctrl = false } = {}) =>
    panel.Wheel(point, { deltaX, deltaY, shift, ctrl });
  // A second finger on a wave row the first one holds zooms that row instead of the stage.
  mainScene.wavePinchStart = (a, b) => panel.Open && panel.WavePinchStart(a, b);
  mainScene.wavePinchMove = (a, b) => panel.WavePinchMove(a, b);
  mainScene.wavePinchEnd = () => panel.WavePinchEnd();
  panel.Init();
  page.optionsPanel = panel;

  // The panel closes when its block goes or moves; its UiBlock goes with the record.
  scene.subscribe((change) => {
    for (const id of change.ids ?? []) if (!scene.blockById(id)) uiBlocks.delete(id);
    const open = panel.SelectedBlock;
    if (open && panel.Open && !scene.blockById(open.Id)) mainScene.closeOptions();
  });

  // Held pads are drawn filled: the touches themselves are played by the page's pad hooks.
  const pads = page.pads;
  if (pads) {
    const held = new Map(); // pointer -> note under it
    const padOf = (e) => {
      const r = win.devicePixelRatio || 1;
      return panel.PadAt([e.x * r, e.y * r]);
    };
    const show = () => {
      panel.heldNotes = new Set(held.values());
      panel.dirty = true;
      page.redraw();
    };
    page.pads = {
      press(e) {
        const taken = pads.press(e);
        if (taken) { held.set(e.pointerId, padOf(e)?.note); show(); }
        return taken;
      },
      move(e) {
        const taken = pads.move(e);
        const pad = taken ? padOf(e) : null;
        if (pad && held.get(e.pointerId) !== pad.note) { held.set(e.pointerId, pad.note); show(); }
        return taken;
      },
      release(e) {
        const taken = pads.release(e);
        if (held.delete(e.pointerId)) show();
        return taken;
      },
    };
  }

  // Values the native side changed (automation, host toggles) show in the open panel, unless
  // the user is dragging one of its controls right now.
  const applyParamValues = scene.applyParamValues.bind(scene);
  scene.applyParamValues = (values) => {
    applyParamValues(values);
    let touched = false;
    for (const { id, param, value } of values) {
      const block = uiBlocks.get(id)?.block;
      if (!block) continue;
      block.Params[param] = value;
      if (block === panel.SelectedBlock) touched = true;
    }
    if (touched && !panel.Dragging) panel.Refresh();
  };
}

// The scene operations a form's SetParam calls.
function sceneOperations(page) {
  const { scene } = page;
  return {
    setParam: (id, key, value) => scene.setParam(id, key, value),
    setTextParam: (id, key, text) => scene.mutate(id, { params: { [key]: text } }),
    setTarget: (id, text) => {
      const parts = splitTarget(text);
      const targetId = parts ? scene.idOfKey(parts.key) : null;
      scene.setTarget(id, targetId != null ? { id: targetId, param: parts.param } : null);
    },
    resetCounter: (id) => scene.sink.scene([resetCommand(id)]),
    openStage: (id) => page.stages?.openStage(id),
  };
}

// The sample operations of the forms, kept by the page's samples part (installed after this one).
function sampleOperations(page) {
  const names = ['setSound', 'reverseSample', 'downloadRecording', 'generateSample', 'searchSamples', 'loadFreesound'];
  return Object.fromEntries(names.map((name) => [name, (...args) => page.samples?.[name](...args)]));
}
