// The support patch: a copy of the current patch document reduced to what helps find a fault
// (block types, positions and plain parameter values), with nothing of the user's own files.
import { blockById } from '../generated/blocks.gen-1IsnkuPv.js';
import { redactedTrack } from './localFiles.js';

export const maxSupportBlocks = 1024;
export const maxSupportPatchBytes = 65536;
const maxConnectionEntries = 4096;
const textParams = new Set(['waveform', 'wave', 'filterType', 'mode']);
const shortName = /^[A-Za-z0-9_-]{1,32}$/;
const freesoundTrack = /^freesound:[0-9]{1,12}$/;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const finite = (v) => typeof v === 'number' && Number.isFinite(v);

export const utf8Bytes = (text) => new TextEncoder().encode(text).length;

function supportParams(row, params) {
  const kept = {};
  if (!isObject(params)) return kept;
  for (const { key } of row.params) {
    if (!Object.hasOwn(params, key)) continue;
    const value = params[key];
    if (key === 'track') kept.track = typeof value === 'string' && freesoundTrack.test(value) ? value : redactedTrack;
    else if (finite(value) || typeof value === 'boolean') kept[key] = value;
    else if (textParams.has(key) && typeof value === 'string' && shortName.test(value)) kept[key] = value;
  }
  return kept;
}

// Throws an Error whose message says why the document cannot be reported.
export function buildSupportPatch(document) {
  if (!isObject(document) || document.format !== 'veskmurl.patch' || document.version !== 2) throw new Error('Invalid support patch format');
  if (!Array.isArray(document.blocks) || document.blocks.length > maxSupportBlocks) throw new Error('Invalid support patch');
  const newIds = new Map();
  const blocks = document.blocks.map((block, index) => {
    const row = isObject(block) ? blockById.get(block.type) : undefined;
    if (!row) throw new Error('Unknown block type');
    const id = `b${index + 1}`;
    if (typeof block.id === 'string' && !newIds.has(block.id)) newIds.set(block.id, id);
    return { id, type: row.id, x: finite(block.x) ? block.x : 0, y: finite(block.y) ? block.y : 0, params: supportParams(row, block.params) };
  });
  const patch = { format: 'veskmurl.patch', version: 2, blocks };
  if (Array.isArray(document.connectionOrder)) {
    const order = document.connectionOrder.slice(0, maxConnectionEntries)
      .filter((pair) => Array.isArray(pair) && pair.length === 2 && pair[0] !== pair[1] && newIds.has(pair[0]) && newIds.has(pair[1]))
      .map(([from, to]) => [newIds.get(from), newIds.get(to)]);
    if (order.length > 0) patch.connectionOrder = order;
  }
  if (finite(document.seed)) patch.seed = document.seed;
  if (finite(document.tempo)) patch.tempo = document.tempo;
  if (utf8Bytes(JSON.stringify(patch)) > maxSupportPatchBytes) throw new Error('Support patch exceeds 64 KB');
  return patch;
}
