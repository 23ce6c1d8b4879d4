// What the page does with a sample status from the native side, and the region maths of the
// reverse switch.
import { GetWaveformFromBuffer, overviewFromStatus } from './overview.js';

export const missingPrefix = 'MISSING · ';
const missingNameLength = 24;
const overviewPoints = 200;
const overviewPercent = 95;
/** Blocks whose overview lives in `_WaveForm` (a granular sample, a convolver impulse). */
const secondWaveTypes = new Set(['source.granular', 'fx.convolver']);
const statusParams = ['track', 'trackName', 'user', 'permalink', 'startPosition', 'endPosition', 'loopStart', 'loopEnd', 'reverse', 'region'];

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/** The track name a block shows while its sample cannot be found. */
export function missingTrackName(ref, track) {
  const name = typeof ref?.name === 'string' && ref.name ? ref.name : String(track ?? '').replace(/^file:/, '');
  return `${missingPrefix}${name}`.toUpperCase().slice(0, missingNameLength);
}

/**
 * Applies one `vm_sampleInfo` status. host:
 *   openStageId             the open Stage's block id, 0 at the top level
 *   record(id)              the block's model record or null
 *   uiBlock(id)             its UiBlock
 *   refs, overviews, missing  the scene's reference map, overview records by id, missing ids
 *   loading {add, remove}   the list of blocks with a spinning sign
 *   mergeParams(id, params) writes params into the model record without engine commands
 *   refresh(block, loading) refreshes the options panel for the block
 * Returns whether the status was taken.
 */
export function applySampleStatus(status, host) {
  if (!isObject(status)) return false;
  const stage = Number.isInteger(status.stage) ? status.stage : 0;
  if (stage !== (host.openStageId || 0)) return false;
  const id = status.id;
  const record = Number.isInteger(id) ? host.record(id) : null;
  if (!record) return false;
  const block = host.uiBlock(id);

  const loading = status.loading === true;
  if (loading) {
    host.loading.add(block);
    block.WaveForm = [];
    block._WaveForm = [];
  } else {
    host.loading.remove(block);
  }

  if (typeof status.track === 'string' && isObject(status.ref)) host.refs.set(status.track, status.ref);

  if (isObject(status.params)) {
    const params = {};
    for (const key of statusParams) if (key in status.params) params[key] = status.params[key];
    host.mergeParams(id, params);
    Object.assign(block.Params, structuredClone(params));
  }

  if (status.missing === true) {
    host.overviews.delete(id);
    block.PrimaryBuffer = null;
    host.missing.add(id);
    const track = typeof status.track === 'string' ? status.track : record.params.track;
    markMissing(block, isObject(status.ref) ? status.ref : host.refs.get(track), track);
  } else {
    const overview = overviewFromStatus(status);
    if (overview) {
      host.overviews.set(id, overview);
      if (host.missing.delete(id)) {
        block.Params.trackName = record.params.trackName ?? '';
        block.Params.user = record.params.user ?? '';
      }
      showOverview(block, overview);
    }
  }
  host.refresh(block, loading);
  return true;
}

/**
 * Shows a block as missing its sample: the mark lives in the UiBlock only, so the document keeps
 * the names the native side stored.
 */
export function markMissing(block, ref, track) {
  block.Params.trackName = missingTrackName(ref, track);
  block.Params.user = ref?.provider === 'freesound' ? 'Freesound' : 'Local file';
}

/** Puts an overview record into the block's wave fields (reversed for a reversed sample). */
export function showOverview(block, overview) {
  block.PrimaryBuffer = overview;
  const peaks = GetWaveformFromBuffer(overview, overviewPoints, overviewPercent);
  if (secondWaveTypes.has(block.def.id)) block._WaveForm = peaks;
  else block.WaveForm = block.flag('reverse') ? peaks.reverse() : peaks;
}

const numberOr = (value, fallback) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

/**
 * The parameters a reverse switch sets for a sample of `duration` seconds: the play region and the
 * loop mirrored in time, and the flag. Without a known duration only the flag.
 */
export function reversedRegion(params, duration, on) {
  if (!(duration > 0)) return { reverse: on };
  const d = duration;
  return {
    startPosition: d - numberOr(params.endPosition, d),
    endPosition: d - numberOr(params.startPosition, 0),
    loopStart: d - numberOr(params.loopEnd, d),
    loopEnd: d - numberOr(params.loopStart, d / 2),
    reverse: on,
  };
}
