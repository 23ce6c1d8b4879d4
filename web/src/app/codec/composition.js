// Conversion of first-version documents (a "Composition" array of nested block objects) into
// current documents.
import { blockCatalogue } from '../../generated/blocks.gen-1IsnkuPv.js';
import { isJsonObject } from './jsonLimits.js';

/** First-version type names that were renamed before the catalogue took them. */
const renamedV1Types = Object.freeze({
  Gain: 'Volume',
  Pitch: 'PitchShifter',
  Delay: 'StereoDelay',
  Convolution: 'Convolver',
});

const typeByV1Name = new Map(blockCatalogue.filter((b) => b.v1Type).map((b) => [b.v1Type, b]));

/** The key a first-version block gets in the converted document. */
export const v1Key = (id) => `v1-${id}`;

/**
 * The current document of a first-version one, with the page view it stored and the map from new
 * key to old "Id". Throws on a block type the catalogue does not know: such a document is
 * unreadable as a whole.
 */
export function convertComposition(object) {
  const found = [];
  collectBlocks(object.Composition, found, new Set());
  const ordered = found
    .map((entry, order) => ({ entry, order, z: typeof entry.ZIndex === 'number' ? entry.ZIndex : 0 }))
    .sort((a, b) => a.z - b.z || a.order - b.order)
    .map((item) => item.entry);

  const v1Ids = {};
  const blocks = ordered.map((entry) => {
    const block = convertBlock(entry);
    v1Ids[block.id] = entry.Id;
    return block;
  });
  return {
    patch: { format: 'veskmurl.patch', version: 2, seed: 1, blocks },
    view: {
      zoom: typeof object.ZoomLevel === 'number' ? object.ZoomLevel : 1,
      drag: isPoint(object.DragOffset) ? { x: object.DragOffset.x, y: object.DragOffset.y } : { x: 0, y: 0 },
      theme: typeof object.ColorThemeNo === 'number' ? object.ColorThemeNo : 0,
    },
    v1Ids,
  };
}

function collectBlocks(list, found, seen) {
  if (!Array.isArray(list)) return;
  for (const entry of list) {
    if (!isJsonObject(entry)) continue;
    if (isBlockId(entry.Id) && !seen.has(v1Key(entry.Id))) {
      seen.add(v1Key(entry.Id));
      found.push(entry);
    }
    collectBlocks(entry.Effects, found, seen);
    collectBlocks(entry.Sources, found, seen);
  }
}

function isBlockId(id) {
  return typeof id === 'string' || (typeof id === 'number' && Number.isFinite(id));
}

function isPoint(p) {
  return isJsonObject(p) && typeof p.x === 'number' && typeof p.y === 'number';
}

function convertBlock(entry) {
  const v1Type = renamedV1Types[entry.Type] ?? entry.Type;
  const def = typeof v1Type === 'string' ? typeByV1Name.get(v1Type) : undefined;
  if (!def) throw new Error(`unknown v1 block type ${entry.Type}`);
  const params = {};
  if (isJsonObject(entry.Params)) {
    for (const [key, value] of Object.entries(entry.Params)) {
      if (!def.params.some((p) => p.key === key)) continue;
      if (typeof value === 'number' || typeof value === 'boolean') params[key] = value;
    }
  }
  const block = { id: v1Key(entry.Id), type: def.id };
  if (typeof entry.Position?.x === 'number') block.x = entry.Position.x;
  if (typeof entry.Position?.y === 'number') block.y = entry.Position.y;
  block.params = params;
  return block;
}
