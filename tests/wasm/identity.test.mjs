// The same scenario, native and in the module: every push and attach result, every sample of
// audio, every event and every world export after every call must be bit-identical.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { caseDocument, cases } from './corpus.mjs';
import { f32, instantiate, runnerPath } from './harness.mjs';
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

const GateOn = 4;
const audible = 0.001; // -60 dB full scale

cases.forEach((c, index) => {
  test(`native and module agree: ${c.name}`, () => {
    const native = nativeRun(c, index);
    assert.ok(native.scenario.actions.some((a) => a.op === 'push'), 'the patch compiled to commands');
    const module = playInModule(native.scenario);
    const at = firstDifference(native.trace, module.trace);
    assert.equal(at, -1, `traces differ at byte ${at} (${module.writer.labelAt(at)}); native ${native.trace.length} bytes, module ${module.trace.length}`);
    // The traces agree; now make sure they compared a world that did what the case is about.
    const { summary } = module;
    assert.ok(summary.peak > audible, `the case is heard (loudest sample ${summary.peak})`);
    for (const id of c.shows?.gateOn ?? []) assert.ok(summary.count(GateOn, id) > 0, `block ${id} gates on`);
    for (const id of c.shows?.playheads ?? []) assert.ok(summary.playing.has(id), `block ${id} shows a playhead`);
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

test('the drawing helpers draw what the native engine computes', () => {
  const requests = [
    { op: 'impulse', frames: 120000, rate: 48000 },
    { op: 'impulse', frames: 1000, rate: 44100 },
    { op: 'impulse', frames: 1, rate: 8000 },
  ];
  const periods = [20, 8, 48, 24, 1, 1, 1, 1, 1];
  periods.forEach((period, table) => {
    for (const position of [0, 0.37, 1]) {
      requests.push({ op: 'picture', table, position, points: 200, scale: period > 1 ? Math.min(1, 2 / period) : 1 });
    }
  });
  requests.push({ op: 'picture', table: -4, position: 2, points: 1, scale: 7 });
  requests.push({ op: 'picture', table: 99, position: -1, points: 2, scale: -1 });

  const requestPath = path.join(work, 'draw.json');
  const outPath = path.join(work, 'draw.bin');
  fs.writeFileSync(requestPath, JSON.stringify(requests));
  execFileSync(runnerPath, ['draw', requestPath, outPath]);
  const native = fs.readFileSync(outPath);

  const { exports: ex } = instantiate();
  const parts = [];
  for (const r of requests) {
    if (r.op === 'impulse') {
      const left = ex.vm_alloc(r.frames);
      const right = ex.vm_alloc(r.frames);
      ex.vm_default_impulse(left, right, r.frames, r.rate);
      parts.push(f32(ex, left, r.frames), f32(ex, right, r.frames));
    } else {
      const out = ex.vm_alloc(r.points);
      ex.vm_table_picture(out, r.table, r.position, r.points, r.scale);
      parts.push(f32(ex, out, r.points));
    }
  }
  const module = Buffer.concat(parts.map((p) => Buffer.from(p.buffer)));
  assert.equal(module.length, native.length);
  assert.equal(firstDifference(native, module), -1);
  assert.ok(new Float32Array(module.buffer, module.byteOffset, 120000).some((v) => v !== 0), 'the impulse is not silent');
});
