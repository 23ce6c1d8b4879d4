// The patch compiler: a "veskmurl.patch" document into engine commands, command for command as
// the native patch loader builds them (same order, same ids, same errors and warnings), so a
// Stage's contents, the LFO targets and the render fingerprint mean in the page what they mean in
// the processor.
import { blockById, blockCatalogue } from '../generated/blocks.gen-1IsnkuPv.js';
import { CommandType } from './commands.js';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const paramIndexCache = new Map();

export function paramIndex(typeIndex, key) {
  let map = paramIndexCache.get(typeIndex);
  if (!map) {
    map = new Map(blockCatalogue[typeIndex].params.map((p, i) => [p.key, i]));
    paramIndexCache.set(typeIndex, map);
  }
  return map.get(key) ?? -1;
}

export function typeIndex(type) {
  return typeof type === 'string' ? (blockById.get(type)?.index ?? -1) : -1;
}

function jsonParamValue(value) {
  if (typeof value === 'boolean') return value ? 1 : 0;
  return typeof value === 'number' ? value : null;
}

const utf8 = new TextEncoder();
// Parameter keys in the order of their UTF-8 bytes, as the native loader walks them.
function byteOrder(a, b) {
  const x = utf8.encode(a);
  const y = utf8.encode(b);
  for (let i = 0; i < Math.min(x.length, y.length); i += 1) if (x[i] !== y[i]) return x[i] - y[i];
  return x.length - y.length;
}

// Key text of a document "id": the text itself, else its compact JSON.
const keyText = (id) => (typeof id === 'string' ? id : JSON.stringify(id) ?? 'null');

class Level {
  constructor() {
    this.commands = [];
    this.ids = new Map();
    this.types = new Map();
    this.nextId = 1;
    this.lfoTargets = [];
    this.warnings = [];
  }
}

const setParam = (id, param, value, atSample) => ({ type: CommandType.SetParam, id, param, value, atSample });

function addBlock(block, level, atSample) {
  if (!isObject(block) || !('id' in block) || !('type' in block)) throw new Error('block needs id and type');
  const type = typeIndex(block.type);
  if (type < 0) throw new Error(`unknown block type ${JSON.stringify(block.type)}`);
  const key = keyText(block.id);
  if (level.ids.has(key)) throw new Error(`duplicate block id ${key}`);
  const id = level.nextId;
  level.nextId += 1;
  level.ids.set(key, id);
  level.types.set(id, type);
  const coordinate = (v) => (typeof v === 'number' ? v : 0);
  level.commands.push({ type: CommandType.AddBlock, id, blockType: type, x: coordinate(block.x), y: coordinate(block.y), atSample });
  if (!isObject(block.params)) return;
  for (const name of Object.keys(block.params).sort(byteOrder)) {
    const value = block.params[name];
    const param = paramIndex(type, name);
    if (param < 0) {
      level.warnings.push(`unknown param ${name} on ${key}`);
      continue;
    }
    if (name === 'targetBlock' || name === 'targetParam') continue;
    if (name === 'target') {
      if (typeof value === 'string') level.lfoTargets.push({ lfo: id, target: value });
      continue;
    }
    const number = jsonParamValue(value);
    if (number !== null) level.commands.push(setParam(id, param, number, atSample));
  }
}

// The two SetParams that aim an LFO at a block's parameter, or none when anything is missing.
function targetCommands(lfoId, lfoType, target, ids, types, atSample) {
  if (typeof target !== 'string') return [];
  const colon = target.indexOf(':');
  if (colon < 0) return [];
  const targetId = ids.get(target.slice(0, colon));
  if (targetId === undefined || lfoType === undefined) return [];
  const blockParam = paramIndex(lfoType, 'targetBlock');
  const paramParam = paramIndex(lfoType, 'targetParam');
  const param = paramIndex(types.get(targetId), target.slice(colon + 1));
  if (blockParam < 0 || paramParam < 0 || param < 0) return [];
  return [setParam(lfoId, blockParam, targetId, atSample), setParam(lfoId, paramParam, param, atSample)];
}

function relinks(order, ids) {
  if (!Array.isArray(order)) return [];
  const out = [];
  for (const pair of order) {
    if (!Array.isArray(pair) || pair.length !== 2 || typeof pair[0] !== 'string' || typeof pair[1] !== 'string') continue;
    const from = ids.get(pair[0]);
    const to = ids.get(pair[1]);
    if (from !== undefined && to !== undefined) out.push({ type: CommandType.Relink, id: from, value: to, atSample: -1 });
  }
  return out;
}

// The LFO target commands of a list of blocks {type, key, params} with a key -> id map.
export function lfoTargetCommands(blocks, idMap) {
  const ids = idMap instanceof Map ? idMap : new Map(Object.entries(idMap ?? {}));
  const types = new Map();
  for (const b of blocks) if (ids.has(b.key) && typeIndex(b.type) >= 0) types.set(ids.get(b.key), typeIndex(b.type));
  const out = [];
  for (const b of blocks) {
    const id = ids.get(b.key);
    if (id === undefined || !types.has(id)) continue;
    out.push(...targetCommands(id, types.get(id), b.params?.target, ids, types, -1));
  }
  return out;
}

// The Relink commands of a patch's connection order.
export function relinkCommands(patch, idMap) {
  const ids = idMap instanceof Map ? idMap : new Map(Object.entries(idMap ?? {}));
  return relinks(patch?.connectionOrder, ids);
}

// Integers as their 64-bit pattern (negative ones too), other numbers truncated and saturated.
function seedOf(value) {
  if (!Number.isFinite(value)) return Number.isNaN(value) ? 0n : value > 0 ? (1n << 64n) - 1n : 1n << 63n;
  const t = BigInt(Math.trunc(value));
  if (t >= 1n << 64n) return (1n << 64n) - 1n;
  if (t < -(1n << 63n)) return 1n << 63n;
  return BigInt.asUintN(64, t);
}

function compileLevel(doc, top) {
  if (!isObject(doc) || !Array.isArray(doc.blocks)) throw new Error('patch needs a blocks array');
  if ('version' in doc && (typeof doc.version !== 'number' || doc.version !== 2)) throw new Error('unsupported patch version');
  const level = new Level();
  level.seed = 1n;
  if ('seed' in doc) {
    if (typeof doc.seed === 'number') level.seed = seedOf(doc.seed);
    else level.warnings.push('seed is not a number: the default is used');
  }
  if (typeof doc.tempo === 'number') level.commands.push({ type: CommandType.Tempo, id: 0, value: doc.tempo, x: -1, y: 0, atSample: -1 });
  for (const block of doc.blocks) addBlock(block, level, -1);
  for (const { lfo, target } of level.lfoTargets) {
    level.commands.push(...targetCommands(lfo, level.types.get(lfo), target, level.ids, level.types, -1));
  }
  level.stages = [];
  if (top && Array.isArray(doc.macros)) {
    const taken = new Set();
    for (const macro of doc.macros) {
      if (!isObject(macro) || typeof macro.block !== 'string' || !Array.isArray(macro.blocks)) continue;
      const stageId = level.ids.get(macro.block);
      if (stageId === undefined || taken.has(stageId)) continue;
      taken.add(stageId);
      const contents = { blocks: macro.blocks };
      if ('connectionOrder' in macro) contents.connectionOrder = macro.connectionOrder;
      level.stages.push({ stage: stageId, level: compileLevel(contents, false) });
    }
  }
  level.commands.push(...relinks(doc.connectionOrder, level.ids));
  return level;
}

const controllerDims = { bend: 0, pressure: 1, slide: 2 };

function scriptCommands(script, level) {
  const out = [];
  for (const op of script) {
    const atSample = typeof op.atSample === 'number' ? op.atSample : -1;
    if (op.op === 'add') {
      const before = level.commands.length;
      addBlock(op, level, atSample);
      out.push(...level.commands.splice(before));
    } else if (op.op === 'tempo') {
      out.push({ type: CommandType.Tempo, id: 0, value: op.bpm, x: op.beat ?? -1, atSample });
    } else if (op.op === 'noteOn' || op.op === 'noteOff' || op.op === 'expression') {
      const blockType = typeIndex(op.controller ?? 'input.midi-controller');
      if (blockType < 0) throw new Error('bad controller type');
      const base = { id: 0, blockType, x: op.channel ?? 0, param: op.note ?? 0, atSample };
      if (op.op === 'noteOn') out.push({ ...base, type: CommandType.NoteOn, value: op.velocity ?? 1 });
      else if (op.op === 'noteOff') out.push({ ...base, type: CommandType.NoteOff, value: 0 });
      else {
        const dim = controllerDims[op.dim];
        if (dim === undefined) throw new Error(`bad expression dim ${op.dim}`);
        out.push({ ...base, type: CommandType.NoteExpression, y: dim, value: op.value ?? 0 });
      }
    } else {
      const id = level.ids.get(op.block);
      if (id === undefined) throw new Error(`script refers to unknown block ${op.block}`);
      if (op.op === 'move') out.push({ type: CommandType.MoveBlock, id, x: op.x ?? 0, y: op.y ?? 0, atSample });
      else if (op.op === 'remove') out.push({ type: CommandType.RemoveBlock, id, atSample });
      else {
        const param = paramIndex(level.types.get(id), op.param);
        const value = jsonParamValue(op.value);
        if (param < 0 || value === null) throw new Error(`bad set op for ${op.block}`);
        out.push(setParam(id, param, value, atSample));
      }
    }
  }
  return out;
}

// {seed (BigInt), commands, ids: Map key -> id, types: Map id -> type index, nextId, warnings,
// stageIds: Map stage id -> Map key -> id}. Errors are thrown with the loader's texts.
export function compilePatch(patch, script = []) {
  const level = compileLevel(patch, true);
  const top = [...level.commands, ...scriptCommands(script, level)];
  // A stable sort: ties keep their order.
  const sorted = top.map((c, i) => ({ c, i, at: Math.max(c.atSample ?? -1, -1) }))
    .sort((a, b) => a.at - b.at || a.i - b.i).map((e) => e.c);
  const stageIds = new Map();
  for (const { stage, level: inner } of level.stages) {
    stageIds.set(stage, inner.ids);
    for (const c of inner.commands) sorted.push({ ...c, stage });
  }
  return { seed: level.seed, commands: sorted, ids: level.ids, types: level.types, nextId: level.nextId, warnings: level.warnings, stageIds };
}

// The commands that fill a Stage's inner engine from its contents: blocks of unknown types are
// dropped, the rest compile with the contents' connection order; every command names the Stage
// and each AddBlock carries its block's key. Resolves {commands, ids} or null when the contents
// do not compile (the Stage then stays empty, with a console warning).
export function stageFillCommands(contents, stageId) {
  const blocks = (Array.isArray(contents?.blocks) ? contents.blocks : []).filter((b) => typeIndex(b?.type) >= 0);
  try {
    const compiled = compilePatch({ blocks, connectionOrder: contents?.connectionOrder });
    const keyOf = new Map([...compiled.ids].map(([key, id]) => [id, key]));
    const commands = compiled.commands.map((c) => ({ ...c, stage: stageId, ...(c.type === CommandType.AddBlock ? { key: keyOf.get(c.id) } : {}) }));
    return { commands, ids: compiled.ids };
  } catch (err) {
    console.warn('VeskMurl: a Stage block could not be filled', err.message);
    return null;
  }
}
