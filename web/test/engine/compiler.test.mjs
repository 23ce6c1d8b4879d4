// The compiler's own operations: script steps, their order, and the helpers the scene uses. (Its
// agreement with the native loader on whole documents is nativeAgreement.mjs.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { compilePatch, lfoTargetCommands, relinkCommands, stageFillCommands } from '../../src/engine/compiler.js';
import { CommandType as T } from '../../src/engine/commands.js';
import { blockById } from '../../src/generated/blocks.gen-1IsnkuPv.js';

const typeOf = (t) => blockById.get(t).index;
const paramOf = (t, k) => blockById.get(t).params.findIndex((p) => p.key === k);
const patch = {
  tempo: 100,
  blocks: [{ id: 't', type: 'source.tone', params: { fine: 3, wave: 1 } }, { id: 'f', type: 'fx.filter', x: 2 }],
};

test('one tone: AddBlock id 1 and a SetParam per stored number, one warning for a key it lacks', () => {
  const c = compilePatch({ blocks: [{ id: 't', type: 'source.tone', params: { fine: 3, transpose: -2, wave: 1 } }] });
  assert.deepEqual(c.commands.map((x) => [x.type, x.id, x.param ?? null]),
    [[T.AddBlock, 1, null], [T.SetParam, 1, paramOf('source.tone', 'fine')], [T.SetParam, 1, paramOf('source.tone', 'transpose')]]);
  assert.deepEqual(c.warnings, ['unknown param wave on t']);
  assert.deepEqual([c.seed, c.nextId, [...c.ids], [...c.types]], [1n, 2, [['t', 1]], [[1, typeOf('source.tone')]]]);
});

test('script steps land at their sample, after the patch commands on ties and earlier samples', () => {
  const c = compilePatch(patch, [
    { op: 'tempo', bpm: 140, atSample: 480 },
    { op: 'noteOn', note: 60, channel: 2, atSample: 100 },
    { op: 'noteOff', note: 60, atSample: 200 },
    { op: 'expression', dim: 'slide', note: 60, value: 0.5, controller: 'input.touchpad' },
    { op: 'move', block: 'f', x: 5, y: 6, atSample: 50 },
    { op: 'remove', block: 't', atSample: 300 },
    { op: 'set', block: 'f', param: 'frequency', value: 900, atSample: 10 },
    { op: 'add', id: 'n', type: 'source.noise', atSample: 20 },
  ]);
  const brief = c.commands.map((x) => `${x.type}:${x.id}@${x.atSample}`);
  assert.deepEqual(brief, ['9:0@-1', '0:1@-1', '3:1@-1', '0:2@-1', '8:0@-1', '3:2@10', '0:3@20', '2:2@50', '4:0@100', '5:0@200', '1:1@300', '9:0@480']);
  const noteOn = c.commands.find((x) => x.type === T.NoteOn);
  assert.deepEqual([noteOn.blockType, noteOn.x, noteOn.param, noteOn.value], [typeOf('input.midi-controller'), 2, 60, 1]);
  const expr = c.commands.find((x) => x.type === T.NoteExpression);
  assert.deepEqual([expr.blockType, expr.y, expr.value], [typeOf('input.touchpad'), 2, 0.5]);
});

test('script errors name what is wrong', () => {
  for (const [op, message] of [
    [{ op: 'noteOn', controller: 'input.nope' }, 'bad controller type'],
    [{ op: 'expression', dim: 'tilt' }, 'bad expression dim tilt'],
    [{ op: 'move', block: 'zz' }, 'script refers to unknown block zz'],
    [{ op: 'set', block: 'f', param: 'nope', value: 1 }, 'bad set op for f'],
    [{ op: 'set', block: 'f', param: 'Q', value: 'high' }, 'bad set op for f'],
  ]) assert.throws(() => compilePatch(patch, [op]), { message }, JSON.stringify(op));
});

test('stage contents compile on their own ids and follow the top level', () => {
  const c = compilePatch({
    blocks: [{ id: 's', type: 'source.stage' }, { id: 't', type: 'source.tone' }],
    macros: [{ block: 's', blocks: [{ id: 'i', type: 'fx.lfo', params: { target: 'j:fine' } }, { id: 'j', type: 'source.tone' }] }],
  });
  assert.deepEqual(c.commands.map((x) => [x.stage ?? 0, x.type, x.id]),
    [[0, T.AddBlock, 1], [0, T.AddBlock, 2], [1, T.AddBlock, 1], [1, T.AddBlock, 2], [1, T.SetParam, 1], [1, T.SetParam, 1]]);
  assert.deepEqual([...c.stageIds.get(1)], [['i', 1], ['j', 2]]);
});

test('LFO targets and relinks from a key map', () => {
  const blocks = [
    { key: 'l', type: 'fx.lfo', params: { target: 'f:frequency' } },
    { key: 'f', type: 'fx.filter', params: {} },
    { key: 'm', type: 'fx.lfo', params: { target: 'gone:Q' } },
  ];
  assert.deepEqual(lfoTargetCommands(blocks, { l: 4, f: 9, m: 5 }).map((x) => [x.id, x.param, x.value]),
    [[4, paramOf('fx.lfo', 'targetBlock'), 9], [4, paramOf('fx.lfo', 'targetParam'), 0]]);
  assert.deepEqual(relinkCommands({ connectionOrder: [['l', 'f'], ['f', 'x']] }, new Map([['l', 4], ['f', 9]])),
    [{ type: T.Relink, id: 4, value: 9, atSample: -1 }]);
});

test('a Stage is filled from its known blocks, each command naming it and each AddBlock its key', () => {
  const filled = stageFillCommands({
    blocks: [{ id: 'x', type: 'fx.gone' }, { id: 'i', type: 'source.tone', params: { fine: 2 } }, { id: 'f', type: 'fx.filter' }],
    connectionOrder: [['i', 'f']],
  }, 7);
  assert.deepEqual(filled.commands.map((c) => [c.stage, c.type, c.id, c.key ?? null]),
    [[7, T.AddBlock, 1, 'i'], [7, T.SetParam, 1, null], [7, T.AddBlock, 2, 'f'], [7, T.Relink, 1, null]]);
  assert.deepEqual([...filled.ids], [['i', 1], ['f', 2]]);
  const warn = console.warn;
  console.warn = () => {};
  try {
    assert.equal(stageFillCommands({ blocks: [{ id: 'a', type: 'source.tone' }, { id: 'a', type: 'source.tone' }] }, 7), null);
  } finally {
    console.warn = warn;
  }
  assert.deepEqual(stageFillCommands(undefined, 3).commands, []);
});
