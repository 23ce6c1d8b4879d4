// Samples in the page: the sample operations the option forms and panels call (picking files,
// searching and loading sounds, reversing, recording, revealing, generating waves), the sample
// statuses the native side reports, the search panel and the record buttons.
import { tweens } from '../canvas/tween.js';
import { SoundcloudPanel } from '../canvas/panels/SoundcloudPanel.js';
import { RecorderPanel } from '../canvas/panels/RecorderPanel.js';
import { PageEvent } from './bridge.js';
import { applySampleStatus, markMissing, reversedRegion, showOverview } from './samples/sampleStatus.js';
import { SoundChanges, generateWave, generatesWhenPlaced, sampleDataMessage } from './samplegen/generator.js';
import { GetWaveformFromBuffer } from './samples/overview.js';

/** The page's own rate for generated waves inside the deliverables. */
export const pageSampleRate = 48000;
/** A new wave is made a frame after the request, once "Generating Wave" has been drawn. */
const generateDelayMs = 16;
const recordingMessageSeconds = 1;
const sampleGenType = 'source.sample-gen';

export function installSamples(page) {
  const { scene, mainScene, state, win } = page;
  const emit = (name, payload) => page.bridge?.emit(name, payload);
  const uiBlock = (id) => page.uiBlockFor(id);
  // Payloads name the open Stage when there is one.
  const withStage = (payload) => (scene.openStageId ? { ...payload, stage: scene.openStageId } : payload);
  const refreshFor = (block, loading = false) => page.optionsPanel?.RefreshFromBlock(block, loading ? 'animate' : undefined);

  const soundChanges = new SoundChanges();
  const pending = new Map(); // block record -> its wave's timer

  function generate(id) {
    const record = scene.blockById(id);
    const block = record && uiBlock(id);
    if (!block) return;
    block.WaveForm = [];
    block.PrimaryBuffer = null;
    refreshFor(block);
    const sound = Number.isInteger(record.params.sound) ? record.params.sound : 0;
    soundChanges.generated(id, sound);
    const stage = scene.openStageId;
    win.clearTimeout(pending.get(record));
    pending.set(record, win.setTimeout(() => {
      pending.delete(record);
      // The block may be gone, or replaced by a load, by the time the wave is made.
      if (scene.blockById(id) !== record || scene.openStageId !== stage) return;
      const { data, seed } = generateWave({ sound, sampleRate: pageSampleRate, storedSeed: record.params.seed });
      scene.mutate(id, { params: { seed } });
      block.Params.seed = seed;
      emit(PageEvent.sampleData, sampleDataMessage(id, pageSampleRate, data, stage));
      const overview = { channels: [data], duration: data.length / pageSampleRate };
      block.PrimaryBuffer = overview;
      block.WaveForm = GetWaveformFromBuffer(overview);
      refreshFor(block);
    }, generateDelayMs));
  }

  const samples = {
    loadSample: (id) => emit(PageEvent.pickFile, withStage({ id })),
    async searchSamples(query, maxSeconds) {
      if (!page.site) throw new Error('search failed (no site)');
      try {
        return await page.site.freesoundSearch(query, Math.round(maxSeconds));
      } catch (error) {
        throw new Error(`search failed (${error?.status ?? 0})`);
      }
    },
    loadFreesound(id, sound, display) {
      const record = scene.blockById(id);
      if (!record) return;
      // The provider is ours to say: a search answer cannot turn the reference into a local path.
      const ref = { ...sound, provider: 'freesound' };
      const maxSeconds = record.type === 'fx.convolver' ? 2.5 : 0;
      page.scene.audio.delete(id);
      emit(PageEvent.loadUrl, withStage({ id, ref, display, maxSeconds }));
    },
    reverseSample(id, on) {
      const record = scene.blockById(id);
      if (!record || Boolean(record.params.reverse) === Boolean(on)) return;
      const duration = scene.audio.get(id)?.duration;
      const values = reversedRegion(record.params, duration, Boolean(on));
      scene.setParams(id, values);
      const block = uiBlock(id);
      if (!block) return;
      Object.assign(block.Params, values);
      if (duration > 0) block.WaveForm = [...block.WaveForm].reverse();
      refreshFor(block);
    },
    setText: (id, key, value) => scene.setParams(id, { [key]: value }),
    /** Whether any block of the document, in a Stage or not, plays a local file. */
    hasLocalFiles() {
      const document = scene.exportDocument();
      const inStages = (document.macros ?? []).flatMap((m) => (Array.isArray(m?.blocks) ? m.blocks : []));
      return [...document.blocks, ...inStages].some((b) => typeof b?.params?.track === 'string' && b.params.track.startsWith('file:'));
    },
    toggleRecording(id) {
      const block = scene.blockById(id) && uiBlock(id);
      if (!block) return;
      block.IsRecording = !block.IsRecording;
      emit(PageEvent.record, withStage({ id, on: block.IsRecording }));
      mainScene.message(block.IsRecording ? 'Started Recording' : 'Stopped Recording', { seconds: recordingMessageSeconds });
      page.redraw();
    },
    downloadRecording: (id) => emit(PageEvent.reveal, withStage({ id })),
    generateSample: (id) => generate(id),
    /** The Sound slider: every number stored at once, the wave made on release when it changed. */
    setSound(id, sound, regenerate) {
      const record = scene.blockById(id);
      if (!record) return;
      const { storeParam, generate: wanted } = soundChanges.setSound(id, sound, regenerate, record.params.sound);
      if (storeParam) scene.setParam(id, 'sound', sound);
      if (wanted) generate(id);
    },
    /** A new UiBlock shows what the page already knows of its sample. */
    fillUiBlock(block) {
      const overview = scene.audio.get(block.Id);
      if (overview?.channels) showOverview(block, overview);
      if (scene.missingSamples.has(block.Id)) {
        const track = scene.blockById(block.Id)?.params.track;
        markMissing(block, scene.refs.get(track), track);
      }
    },
    /** Every sample-gen block placed in the scene gets its wave, unless the native side stored it. */
    placed(id, record) {
      if (record.type === sampleGenType && generatesWhenPlaced(record.params, state.IsPlugin)) generate(id);
    },
    statusTaken(status) {
      return applySampleStatus(status, {
        openStageId: scene.openStageId,
        record: (id) => scene.blockById(id),
        uiBlock,
        refs: scene.refs,
        overviews: scene.audio,
        missing: scene.missingSamples,
        loading: { add: (b) => mainScene.AnimationsLayer.AddToList(b.Id), remove: (b) => mainScene.AnimationsLayer.RemoveFromList(b.Id) },
        mergeParams: (id, params) => scene.mutate(id, { params }),
        refresh: refreshFor,
      });
    },
  };
  page.samples = samples;
  page.on = { ...page.on, vm_sampleInfo: (status) => { if (samples.statusTaken(status)) page.redraw(); } };

  const searchPanel = new SoundcloudPanel({
    ui: state,
    tweens,
    field: page.textOverlays.overlays.get('soundCloudSearch'),
    place: (rect) => page.textOverlays.place('soundCloudSearch', rect),
    loadSample: (block) => samples.loadSample(block.Id),
    redraw: () => page.redraw(),
  });
  mainScene.install('SoundcloudPanel', searchPanel);
  searchPanel.Init(mainScene);
  // The panel never outlives its block (a removal, an undo, a patch replacing the scene).
  scene.subscribe(() => {
    const block = searchPanel.Block;
    if (searchPanel.Open && block && page.uiBlockFor(block.Id) !== block) searchPanel.ClosePanel();
  });

  mainScene.install('RecorderPanel', new RecorderPanel({
    ui: state,
    recorders: () => [...scene.blocks].filter(([, r]) => r.type === 'source.recorder').map(([id]) => id),
    blockScreen: (id) => mainScene.blockScreenOf(id),
    isRecording: (id) => uiBlock(id)?.IsRecording ?? false,
    toggle: (id) => samples.toggleRecording(id),
    redraw: () => page.redraw(),
  }));
  return samples;
}
