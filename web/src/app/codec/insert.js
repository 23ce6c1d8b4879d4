// Preparing a read document for the native side: re-keying and moving it for an insert, and the
// payload of an open or an insert.
import { blockById } from '../../generated/blocks.gen-1IsnkuPv.js';
import { isJsonObject } from './jsonLimits.js';
import { sanitizeDocument } from '../scene/document.js';

const deepCopy = (value) => (value === undefined ? undefined : structuredClone(value));
const coordinate = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/**
 * The blocks, refs, labels and macros of `document` for inserting around `point` (grid units)
 * into a level whose block keys are `existingKeys`: moved so their bounding box is centred on the
 * point (whole cells), re-keyed where their key is taken, LFO targets and macros following.
 */
export function remapForInsert(document, existingKeys, point, { withMacros = true } = {}) {
  const blocks = Array.isArray(document?.blocks) ? document.blocks.filter(isJsonObject) : [];
  if (blocks.length === 0) return { blocks: [], refs: {}, labels: [], macros: [] };

  const xs = blocks.map((b) => coordinate(b.x));
  const ys = blocks.map((b) => coordinate(b.y));
  const ox = Math.round(coordinate(point?.x) - (Math.min(...xs) + Math.max(...xs)) / 2);
  const oy = Math.round(coordinate(point?.y) - (Math.min(...ys) + Math.max(...ys)) / 2);

  const newKeys = chooseKeys(blocks, existingKeys);
  const renamed = new Map();
  blocks.forEach((b, i) => {
    if (typeof b.id === 'string' && !renamed.has(b.id)) renamed.set(b.id, newKeys[i]);
  });

  const moved = blocks.map((b, i) => {
    const copy = { ...b, id: newKeys[i], x: coordinate(b.x) + ox, y: coordinate(b.y) + oy };
    if (isJsonObject(b.params)) {
      copy.params = deepCopy(b.params);
      if (typeof copy.params.target === 'string') copy.params.target = retarget(copy.params.target, renamed);
    }
    return copy;
  });
  const labels = (Array.isArray(document.labels) ? document.labels : [])
    .filter(isJsonObject)
    .map((l) => ({ ...deepCopy(l), x: coordinate(l.x) + ox, y: coordinate(l.y) + oy }));
  const macros = !withMacros ? [] : (Array.isArray(document.macros) ? document.macros : [])
    .filter((m) => isJsonObject(m) && renamed.has(m.block))
    .map((m) => ({ ...deepCopy(m), block: renamed.get(m.block) }));
  const refs = isJsonObject(document.refs) ? deepCopy(document.refs) : {};
  return { blocks: moved, refs, labels, macros };
}

/**
 * Keys for the inserted blocks: the own key when free, else "b" + position, else the own key (or
 * "b") with "_2", "_3" ... until free. Each chosen key is taken for the blocks after it.
 */
function chooseKeys(blocks, existingKeys) {
  const taken = new Set(existingKeys);
  return blocks.map((b, i) => {
    const own = typeof b.id === 'string' && b.id !== '' ? b.id : null;
    let key = own;
    if (key === null || taken.has(key)) {
      key = `b${i + 1}`;
      for (let n = 2; taken.has(key); n++) key = `${own ?? 'b'}_${n}`;
    }
    taken.add(key);
    return key;
  });
}

/** An LFO target "key:param" with its block key renamed when that block was re-keyed. */
function retarget(target, renamed) {
  const colon = target.lastIndexOf(':');
  if (colon < 0) return target;
  const key = target.slice(0, colon);
  return renamed.has(key) ? `${renamed.get(key)}:${target.slice(colon + 1)}` : target;
}

/** The document's blocks without those of types the catalogue does not know. */
export function knownBlocks(blocks) {
  return (Array.isArray(blocks) ? blocks : []).filter((b) => isJsonObject(b) && blockById.has(b.type));
}

/**
 * What an insert into an open Stage adds to the Stage's scene: the blocks that are not Stages
 * (a Stage holds no Stage), re-keyed and moved, without macros, and the refs those blocks use.
 */
export function remapForStageInsert(document, existingKeys, point) {
  const blocks = knownBlocks(document?.blocks).filter((b) => blockById.get(b.type).menuId !== 'Stage');
  const remapped = remapForInsert({ ...document, blocks }, existingKeys, point, { withMacros: false });
  return { blocks: remapped.blocks, refs: refsUsedBy(remapped.blocks, remapped.refs) };
}

/** The entries of `refs` that some block's "track" names. */
export function refsUsedBy(blocks, refs) {
  const used = {};
  for (const b of blocks) {
    const track = b.params?.track;
    if (typeof track === 'string' && isJsonObject(refs) && Object.hasOwn(refs, track)) used[track] = refs[track];
  }
  return used;
}

/**
 * The `vm_patchApply` payload for opening `document` (its blocks and refs with tempo, connection
 * order, view, labels and macros) or inserting it (the result of `remapForInsert`), and the keys
 * of the blocks it adds. Blocks of unknown types are left out, and the part is type-checked as the
 * native side will check it, so the keys are those of the blocks that really arrive.
 */
export function patchApplyPayload(document, mode, existingKeys = [], point = { x: 0, y: 0 }) {
  const blocks = knownBlocks(document?.blocks);
  const refs = isJsonObject(document?.refs) ? document.refs : {};
  let part;
  if (mode === 'open') {
    part = { blocks, refs };
    for (const key of ['tempo', 'connectionOrder', 'view']) if (document[key] !== undefined) part[key] = document[key];
    for (const key of ['labels', 'macros']) if (Array.isArray(document[key]) && document[key].length > 0) part[key] = document[key];
  } else {
    const remapped = remapForInsert({ ...document, blocks }, existingKeys, point);
    part = { blocks: remapped.blocks, refs: remapped.refs };
    if (remapped.labels.length > 0) part.labels = remapped.labels;
    if (remapped.macros.length > 0) part.macros = remapped.macros;
  }
  const checked = sanitizeDocument(part);
  return { message: { mode, patch: JSON.stringify(checked) }, keys: checked.blocks.map((b) => b.id) };
}
