// window.__vm_probe: the page's test seam for outside automation. Nothing in the page calls it.
// Every page part extends it; existing fields keep their meaning.
//
//   scene                  MainScene, its panels by member name (SettingsPanel.MenuItems, _OpenTab, OpenPanel, ...)
//   started                true once the first vm_patch was applied
//   themeIndex             the palette index chosen at start-up (0..12)
//   isPlugin               plug-in mode
//   texts, menu            the text table and the block menu table in use
//   blocks()               [{id, key, type, x, y, params}] in creation order
//   blockScreen(id)        {x, y} of the block's centre in CSS pixels, or null
//   labelBoxes()           [{id, x, y, w, h}] in CSS pixels (labels code fills it; [] before)
//   connectionOrder()      [[fromKey, toKey], ...] of the scene shown
//   undoDepth(), redoDepth()
//   undo(), redo()         the scene's undo and redo (what the shortcuts call)
//   actions                the action registry: actions.run(name, ...args) as shortcuts and buttons do
//   pendingRequests()      number of bridge requests waiting for an answer
//   exportDocument()       the document the page would save
//   request(name, payload) Promise of the answer payload or null: a bridge request as the page's
//                          own callers make it (req numbering, time-outs)
//   renderer               the stage renderer (drawCount, zoom, pan, state.selectedIds, hitTest ...)
//   stageSurface           what drives the stage surface: PixiJS's renderer name, or "none"
//   input                  the stage input state machine (primary, drag, pinch, placing)
//   stages                 the Stage operations (open, openStage(id), closeStage(), wrap(ids), addTo(id, ids))
//   labels                 the label operations (selected, create, commitText) and labelEditor() (the open field)
//   automation             the automation bindings (slotOf(id, param), bindings())
//   keyboard               the computer keyboard (octaveShift, held)
//   documents              opening and inserting: applyText(text, mode, fileName), apply(document, mode), pending
//   sceneRefs()            the scene's sample refs as an object
//   labelEditor()          the open label field or null; makeStageBox() the MAKE STAGE button (device pixels) or null
//   stageFrame()           the open Stage's frame {x, y, w, h} in device pixels, or null
//   fingerprint({seconds}) Promise of {peak, hash, frames}: the scene rendered offline in the
//                          page's engine (48 kHz, chunks of 128 frames)
//   site                   the site client (signedIn, mine, owns(id), savePatch, openPatch, ...)
//   feedback               the feedback form (choose, submit, show, centreOf)
//   samples                the sample operations (loadSample, loadFreesound, reverseSample, toggleRecording, ...)
//   sampleView(id)         what the options rows show of a block's sample: {waveForm, secondWaveForm,
//                          duration, trackName, user, missing, loading, recording, searching, results}, or null
//   patchLibrary           the patch library (listPatches, openPatch, isDirty, host.presets, addSource, ...);
//                          the panel itself is scene.PatchesPanel (Tab, View, Items, Title, centreOf(name, row))
//   sitePatch              the site patch shown (id, link {url, owned, at, title}, credit)
//   gallery                the gallery browser (sort, query, items, more, loading, message)
//   creditLine             the credit line (LinkBoxes() in device pixels, Bottom())
import { compilePatch } from '../engine/compiler.js';
import { renderFingerprint } from '../engine/fingerprint.js';
import { loadEngineModule } from '../engine/wasm.js';

// The grid-to-screen mapping of the stage in CSS pixels (see the stage metrics).
function gridToCss(win, view, gx, gy) {
  const w = win.innerWidth;
  const h = win.innerHeight;
  const division = h > 1.3 * w ? 475 : h > 1.1 * w ? 600 : 850;
  const unit = Math.min(w, 2 * h) / division;
  const grid = 15 * unit * view.zoom;
  return { x: w / 2 + view.x * view.zoom * unit + gx * grid, y: h / 2 + view.y * view.zoom * unit + gy * grid };
}

export function installProbe(win, page) {
  const probe = {
    get scene() { return page.mainScene; },
    get site() { return page.site; },
    get feedback() { return page.feedback; },
    get samples() { return page.samples; },
    sampleView(id) {
      const block = page.scene.blockById(id) ? page.uiBlockFor?.(id) : null;
      if (!block) return null;
      return {
        waveForm: [...block.WaveForm], secondWaveForm: [...block._WaveForm], duration: block.PrimaryBuffer?.duration ?? null,
        trackName: block.Params.trackName ?? '', user: block.Params.user ?? '', missing: page.scene.missingSamples.has(id),
        loading: page.mainScene.AnimationsLayer.ActiveBlocks.includes(id), recording: block.IsRecording,
        searching: block.Searching, results: block.SearchResults.map(({ Sound, ...shown }) => shown),
      };
    },
    get patchLibrary() { return page.patchLibrary; },
    get sitePatch() { return page.sitePatch; },
    get gallery() { return page.gallery; },
    get creditLine() { return page.creditLine; },
    get renderer() { return page.renderer; },
    get input() { return page.input; },
    get stages() { return page.stages; },
    get labels() { return page.labels; },
    get automation() { return page.automation; },
    get keyboard() { return page.keyboard; },
    get documents() { return page.documents; },
    sceneRefs: () => Object.fromEntries(page.scene.refs),
    labelEditor: () => page.labelLayer?.editor?.input ?? null,
    stageFrame: () => (page.stages?.open ? page.stageFrame.frame() : null),
    makeStageBox: () => (page.makeStage?.host.visible() ? page.makeStage.box() : null),
    get stageSurface() { return page.surface?.rendererKind; },
    get actions() { return page.actions; },
    get started() { return page.bridge?.started ?? false; },
    get themeIndex() { return page.themeIndex; },
    get isPlugin() { return page.state.IsPlugin; },
    get texts() { return page.state.L10n; },
    get menu() { return page.state.BlockCreator.MenuJson; },
    blocks: () => [...page.scene.blocks].map(([id, r]) => ({ id, key: r.key, type: r.type, x: r.x, y: r.y, params: structuredClone(r.params) })),
    blockScreen(id) {
      const r = page.scene.blockById(id);
      return r ? gridToCss(win, page.scene.view, r.x, r.y) : null;
    },
    labelBoxes: () => page.labelBoxes?.() ?? [],
    connectionOrder: () => structuredClone(page.scene.connectionOrder),
    undoDepth: () => page.scene.history.depth,
    redoDepth: () => page.scene.history.redoDepth,
    undo: () => page.scene.undo(),
    redo: () => page.scene.redo(),
    pendingRequests: () => page.bridge?.pending.size ?? 0,
    exportDocument: () => page.scene.exportDocument(),
    request: (name, payload) => page.bridge?.request(name, payload) ?? Promise.resolve(null),
    async fingerprint({ seconds = 4 } = {}) {
      const compiled = compilePatch(page.scene.exportDocument());
      const module = await loadEngineModule();
      // Kept audio of top-level blocks ({left, right?, sampleRate}), attached under the compiled ids.
      const samples = [];
      for (const [id, audio] of page.scene.audio) {
        const key = page.scene.keyOfId(id);
        if (audio?.left instanceof Float32Array && compiled.ids.has(key)) {
          samples.push({ id: compiled.ids.get(key), left: audio.left, right: audio.right ?? null, sampleRate: audio.sampleRate ?? 48000 });
        }
      }
      return renderFingerprint(module, { seed: compiled.seed, commands: compiled.commands, samples, seconds });
    },
  };
  Object.defineProperty(win, '__vm_probe', { value: probe, configurable: true });
  return probe;
}
