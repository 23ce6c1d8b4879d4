// Reading patch texts of every kind the page meets (current documents, files without "format",
// first-version "Composition" documents), titles and file names, and the saved-state fingerprint.
import { convertComposition } from './composition.js';
import { isJsonObject, parseJsonWithinLimits } from './jsonLimits.js';

export const patchFormat = 'veskmurl.patch';
/** The ending of patch file names (the stem from `patchFileName`, then this). */
export const patchExtension = '.veskmurl';

/** The document a patch text holds, or null when the text is not a readable patch. */
export function readPatchText(text) {
  const value = parseJsonWithinLimits(text);
  if (!isJsonObject(value)) return null;
  if (Array.isArray(value.Composition)) {
    try {
      return convertComposition(value).patch;
    } catch {
      return null;
    }
  }
  return readDocumentObject(value);
}

/**
 * The document for a parsed current-format object, or null: "blocks" must be an array and
 * "format", when present, ours. Blocks that are not objects with a text "type" are dropped.
 */
export function readDocumentObject(value) {
  if (!isJsonObject(value) || !Array.isArray(value.blocks)) return null;
  if ('format' in value && value.format !== patchFormat) return null;
  return { ...value, blocks: value.blocks.filter((b) => isJsonObject(b) && typeof b.type === 'string') };
}

/** The message line for a file whose text is not a readable patch. */
export const unreadablePatchMessage = (fileName) => `${fileName} couldn't be read as a VeskMurl patch.`;

/** The patch's own title when it has one that is not blank, else `fallback`. */
export function patchTitle(document, fallback) {
  const title = document?.meta?.title;
  if (typeof title === 'string' && title.trim() !== '') return title.trim();
  return fallback;
}

/** The title a file name gives when the patch has none: the name without its patch ending. */
export function titleFromFileName(fileName) {
  return String(fileName).replace(/\.(veskmurl|json)$/i, '');
}

const charactersNotInFileNames = /[\u0000-\u001f\/\\:*?"<>|]/g;
const longestStem = 64;

/** A file name stem for a title that every file system takes. */
export function patchFileName(title) {
  const stem = String(title).replace(charactersNotInFileNames, '').replace(/^\.+/, '').trim();
  // Cut by code points so a character outside the basic plane is never split in two.
  const kept = Array.from(stem).slice(0, longestStem).join('');
  return kept === '' ? 'Untitled' : kept;
}

/**
 * The saved-state fingerprint: equal for documents that differ only in toggles' runtime state,
 * Stage views, seed, refs, sources or view. Object keys are sorted, so a document the native side
 * wrote back (keys in byte order) matches the page's own.
 */
export function fingerprint(document) {
  const labels = nonEmptyArray(document?.labels);
  const macros = nonEmptyArray(document?.macros);
  const parts = [blocksForFingerprint(document?.blocks), typeof document?.tempo === 'number' ? document.tempo : null];
  if (labels || macros) parts.push(labels ?? []);
  if (macros) {
    parts.push(macros.map((m) => {
      if (!isJsonObject(m)) return m;
      const { view, ...rest } = m;
      return { ...rest, blocks: blocksForFingerprint(m.blocks) };
    }));
  }
  return canonicalJson(parts);
}

function nonEmptyArray(value) {
  return Array.isArray(value) && value.length > 0 ? value : null;
}

function blocksForFingerprint(blocks) {
  if (!Array.isArray(blocks)) return [];
  return blocks.map((b) => {
    if (!isJsonObject(b) || b.type !== 'power.toggle' || !isJsonObject(b.params)) return b;
    const { logic, ...params } = b.params;
    return { ...b, params };
  });
}

/** JSON text with every object's keys in sorted order. */
export function canonicalJson(value) {
  return JSON.stringify(value, (key, v) => {
    if (!isJsonObject(v)) return v;
    const sorted = {};
    for (const k of Object.keys(v).sort()) sorted[k] = v[k];
    return sorted;
  });
}
