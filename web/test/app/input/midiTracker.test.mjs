import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { MidiTracker, midiControllerType } from '../../../src/app/input/midiTracker.js';
import { MidiRouter, midiPortList, midiTargets } from '../../../src/app/input/midiRouter.js';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..');
const table = JSON.parse(fs.readFileSync(path.join(repoRoot, 'tests/data/midi-tracker-cases.json'), 'utf8'));

test('the shared tracker cases', async (t) => {
  for (const c of table.cases) {
    await t.test(c.name, () => {
      const tracker = new MidiTracker(7);
      tracker.configure({ mpe: c.mpe, bendRange: c.memberBendRange });
      c.steps.forEach((step, i) => {
        const got = tracker.handleMessage(...step.message);
        const where = `step ${i} ${JSON.stringify(step.message)}`;
        assert.equal(got.length, step.commands.length, `${where}: ${JSON.stringify(got)}`);
        got.forEach((command, j) => {
          const [type, note, channel, dimension, value] = step.commands[j];
          assert.deepEqual([command.type, command.param, command.x, command.y], [type, note, channel, dimension], where);
          assert.ok(Math.abs(command.value - value) < 1e-9, `${where}: value ${command.value} != ${value}`);
          assert.equal(command.id, 7);
          assert.equal(command.blockType, midiControllerType);
        });
      });
    });
  }
});

test('note-ons carry atSample -1; a non-number bend range falls back to 48', () => {
  const tracker = new MidiTracker(1);
  tracker.configure({ mpe: true, bendRange: 'wide' });
  const [noteOn] = tracker.handleMessage(0x93, 60, 127);
  assert.equal(noteOn.atSample, -1);
  assert.equal(tracker.handleMessage(0xe3, 0, 0)[0].value, -48);
});

const controller = (id, params = {}) => ({ id, type: 'input.midi-controller', params });

test('targets: the shown scene, the top scene under an open Stage, and the other Stages', () => {
  const topBlocks = [controller(1), { id: 2, type: 'source.tone' }, controller(3)];
  const stageContents = [
    { stageId: 10, blocks: [controller(101), { type: 'input.midi-controller', params: {} }] },
    { stageId: 20, blocks: [controller(201)] },
  ];
  const atTop = midiTargets({ shownBlocks: topBlocks, stageContents });
  assert.deepEqual(atTop.map((t) => [t.stage, t.id]), [[0, 1], [0, 3], [10, 101], [20, 201]]);
  const inStage = midiTargets({ openStage: 10, shownBlocks: stageContents[0].blocks, topBlocks, stageContents });
  assert.deepEqual(inStage.map((t) => [t.stage, t.id]), [[10, 101], [0, 1], [0, 3], [20, 201]]);
});

test('the router skips other devices, ignores short and system messages, tags Stage commands and drops stale trackers', () => {
  const router = new MidiRouter();
  const targets = [controller(1, { device: 'Keys A' }), controller(2, { device: '' }), { ...controller(3), stage: 9 }]
    .map((t) => ({ stage: t.stage ?? 0, id: t.id, params: t.params }));
  const played = router.handle(Uint8Array.of(0x90, 60, 100), 'Keys B', targets);
  assert.deepEqual(played.map((c) => [c.id, c.stage]), [[2, undefined], [3, 9]]);
  assert.deepEqual(router.handle(Uint8Array.of(0x90), 'Keys B', targets), []);
  assert.deepEqual(router.handle(Uint8Array.of(0xf8, 0, 0), 'Keys B', targets), []);
  // Block 2 is gone: its tracker goes, so a new block 2 starts with nothing held.
  router.handle(Uint8Array.of(0xb0, 7, 1), 'Keys B', targets.slice(2));
  const released = router.handle(Uint8Array.of(0xb0, 123, 0), 'Keys B', targets);
  assert.deepEqual(released.map((c) => c.id), [3]);
  assert.deepEqual(midiPortList([{ id: 'p1', name: '' }, { id: 'p2', name: 'Keys' }]), [{ id: 'p1', name: 'p1' }, { id: 'p2', name: 'Keys' }]);
});
