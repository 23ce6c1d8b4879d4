// The same scenario, native and in the module: every push and attach result, every sample of
// audio, every event and every world export after every call must be bit-identical.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { caseDocument, cases } from './corpus.mjs';
import { runnerPath } from './harness.mjs';
import { playInModule } from './player.mjs';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'veskmurl-identity-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

/// Compiles a case natively; returns the compiled scenario and the native trace.
export function nativeRun(c, index) {
  const casePath = path.join(work, `case-${index}.json`);
  const scenarioPath = path.join(work, `scenario-${index}.json`);
  const tracePath = path.join(work, `trace-${index}.bin`);
  fs.writeFileSync(casePath, JSON.stringify(caseDocument(c)));
  execFileSync(runnerPath, ['compile', casePath, scenarioPath]);
  execFileSync(runnerPath, ['render', scenarioPath, tracePath]);
  return { scenario: JSON.parse(fs.readFileSync(scenarioPath, 'utf8')), trace: fs.readFileSync(tracePath) };
}

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i += 1) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

cases.forEach((c, index) => {
  test(`native and module agree: ${c.name}`, () => {
    const native = nativeRun(c, index);
    assert.ok(native.scenario.actions.some((a) => a.op === 'push'), 'the patch compiled to commands');
    const module = playInModule(native.scenario);
    const at = firstDifference(native.trace, module.trace);
    assert.equal(at, -1, `traces differ at byte ${at} (${module.writer.labelAt(at)}); native ${native.trace.length} bytes, module ${module.trace.length}`);
  });
});

test('the comparison notices a changed sample', () => {
  // Guards the check itself: a trace differing in one audio bit must not pass.
  const native = nativeRun(cases[0], 'guard');
  const module = playInModule(native.scenario);
  const tampered = Buffer.from(module.trace);
  tampered[8] ^= 1; // inside the first call's left audio (after the first push result and the frame count)
  assert.notEqual(firstDifference(native.trace, tampered), -1);
});
