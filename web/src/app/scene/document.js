// Patch documents from outside (files, presets, drops, share links, site patches, vm_patch) are
// type-checked here before anything is built from them, with the native sanitiser's rules: a key of
// the wrong JSON type goes, an element of the wrong shape is dropped, nothing is converted.
import { blockCatalogue } from '../../generated/blocks.gen-1IsnkuPv.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isText = (v) => typeof v === 'string';
const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);

function eraseUnless(object, key, test) {
  if (Object.prototype.hasOwnProperty.call(object, key) && !test(object[key])) delete object[key];
}

function filterArray(object, key, rule) {
  eraseUnless(object, key, Array.isArray);
  if (Array.isArray(object[key])) object[key] = object[key].filter(rule);
}

export const sampleRefKeys = Object.freeze(['track', 'trackName', 'user', 'permalink']);

// Types whose blocks play a sample: their "track" travels with recreated and duplicated blocks.
export const sampleCapableTypes = new Set(blockCatalogue.filter((row) => row.params.some((p) => p.key === 'track')).map((row) => row.id));

function blockRule(block) {
  if (!isObject(block) || !isText(block.id) || !isText(block.type)) return false;
  eraseUnless(block, 'x', isNumber);
  eraseUnless(block, 'y', isNumber);
  eraseUnless(block, 'params', isObject);
  if (block.params) for (const key of sampleRefKeys) eraseUnless(block.params, key, isText);
  return true;
}

function macroRule(macro) {
  if (!isObject(macro) || !isText(macro.block)) return false;
  filterArray(macro, 'blocks', blockRule);
  return true;
}

function automationRule(entry) {
  if (!isObject(entry)) return false;
  eraseUnless(entry, 'slot', isNumber);
  eraseUnless(entry, 'block', isText);
  eraseUnless(entry, 'param', isText);
  return true;
}

// A checked deep copy of `value`, or null when it is not an object.
export function sanitizeDocument(value) {
  if (!isObject(value)) return null;
  const doc = structuredClone(value);
  filterArray(doc, 'blocks', blockRule);
  eraseUnless(doc, 'refs', isObject);
  if (doc.refs) {
    for (const [key, ref] of Object.entries(doc.refs)) {
      if (!isObject(ref)) {
        delete doc.refs[key];
        continue;
      }
      for (const field of ['provider', 'name', 'path', 'preview']) eraseUnless(ref, field, isText);
      eraseUnless(ref, 'id', isNumber);
    }
  }
  filterArray(doc, 'macros', macroRule);
  filterArray(doc, 'automation', automationRule);
  eraseUnless(doc, 'plugin', isObject);
  if (doc.plugin) {
    eraseUnless(doc.plugin, 'murl', Array.isArray);
    eraseUnless(doc.plugin, 'powerMode', isNumber);
  }
  return doc;
}

// The value an engine parameter takes from a document value: finite numbers as they are,
// booleans as 1 or 0, anything else none.
export function paramNumber(value) {
  if (typeof value === 'boolean') return value ? 1 : 0;
  return isNumber(value) ? value : null;
}

// Valid "sources" entries: a text id and an array of block keys.
export function readSources(list) {
  if (!Array.isArray(list)) return [];
  const sources = [];
  for (const entry of list) {
    if (!isObject(entry) || !isText(entry.id) || !Array.isArray(entry.blocks)) continue;
    const source = { id: entry.id, blocks: entry.blocks.filter(isText) };
    if (isNumber(entry.rev)) source.rev = entry.rev;
    if (isText(entry.title)) source.title = entry.title;
    if (isText(entry.by)) source.by = entry.by;
    sources.push(source);
  }
  return sources;
}

// Stage contents entries of a document: {block: text, blocks: array}, as deep copies.
export function readMacros(list) {
  if (!Array.isArray(list)) return [];
  return list.filter((m) => isObject(m) && isText(m.block) && Array.isArray(m.blocks)).map((m) => structuredClone(m));
}

export const roundThousandth = (v) => Math.round(v * 1000) / 1000;

export function readView(view) {
  if (!isObject(view) || !isNumber(view.x) || !isNumber(view.y) || !isNumber(view.zoom)) return null;
  return { x: view.x, y: view.y, zoom: view.zoom };
}
