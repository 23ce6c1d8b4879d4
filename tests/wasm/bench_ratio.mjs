// Render speed of veskmurl.wasm against the native engine: the render loop only. Each scenario is
// built and warmed up first (its commands applied, one second rendered), then ten seconds are
// timed in the same 128-frame calls on both sides; the best of several runs counts. Scenarios: the
// reference graph (8 saws into a low-pass, the 2.5 s default convolver and a compressor), the demo
// patch and the busy self-playing world. Run through the wasm_bench target; it asserts nothing.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { runnerPath } from './harness.mjs';
import { playInModule } from './player.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const repeats = Number(process.env.VESKMURL_BENCH_REPEATS ?? 5);
const rate = 48000;
const warmup = rate;
const timed = 10 * rate;

function referenceGraph() {
  // Saws on a ring around the low-pass, all powered by one power block; the chain goes on through
  // the convolver (default impulse) into the compressor.
  const blocks = [{ id: 'p', type: 'power.power', x: 0, y: -1 }, { id: 'f', type: 'fx.filter', x: 0, y: 0, params: { type: 1, frequency: 1200 } }];
  for (let i = 0; i < 8; i += 1) {
    const a = (2 * Math.PI * i) / 8;
    blocks.push({ id: `s${i}`, type: 'source.tone', x: 4 * Math.cos(a), y: 4 * Math.sin(a), params: { waveform: 2, transpose: i - 4 } });
  }
  blocks.push({ id: 'c', type: 'fx.convolver', x: 0, y: 9 }, { id: 'k', type: 'fx.compressor', x: 0, y: 14 });
  return { version: 2, seed: 1, blocks };
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'veskmurl-bench-'));
try {
  const busyPath = path.join(work, 'busy.json');
  execFileSync(runnerPath, ['busy', '-', busyPath]);
  const scenarios = [
    { name: 'reference graph', patch: referenceGraph() },
    { name: 'demo patch', patch: JSON.parse(fs.readFileSync(path.join(root, 'web/patches/04-rotating-sequencer.veskmurl'), 'utf8')) },
    { name: 'busy world', patch: JSON.parse(fs.readFileSync(busyPath, 'utf8')) },
  ];
  const rows = scenarios.map((s, index) => {
    const casePath = path.join(work, `case-${index}.json`);
    const scenarioPath = path.join(work, `scenario-${index}.json`);
    fs.writeFileSync(casePath, JSON.stringify({ sampleRate: rate, seed: 1, frames: warmup + timed, timedFrom: warmup,
      calls: [128], input: null, patch: s.patch, actions: [], samples: [] }));
    execFileSync(runnerPath, ['compile', casePath, scenarioPath]);
    // The ring holds 1,024 commands: a large patch arrives over the warm-up, 512 per call.
    const scenario = JSON.parse(fs.readFileSync(scenarioPath, 'utf8'));
    scenario.actions.forEach((a, i) => { a.frame = Math.floor(i / 512) * 128; });
    fs.writeFileSync(scenarioPath, JSON.stringify(scenario));
    const native = Number(execFileSync(runnerPath, ['bench', scenarioPath, String(repeats)], { encoding: 'utf8' }));
    let module = Infinity;
    for (let r = 0; r < repeats; r += 1) module = Math.min(module, playInModule(scenario, { timeOnly: true }).seconds);
    const audio = timed / rate;
    return { scenario: s.name, 'native x realtime': audio / native, 'module x realtime': audio / module, 'module / native': module / native };
  });
  const fmt = (v) => (typeof v === 'number' ? v.toFixed(2) : v);
  console.table(rows.map((r) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k, fmt(v)]))));
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
