// Render speed of veskmurl.wasm against the native engine on the identity corpus: for each case the
// best of a few runs on each side, as a ratio (module time / native time) and against real time.
// Run through the wasm_bench target; it is a measurement, not a test, and asserts nothing.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { caseDocument, cases } from './corpus.mjs';
import { runnerPath } from './harness.mjs';
import { playInModule } from './player.mjs';

const repeats = Number(process.env.VESKMURL_BENCH_REPEATS ?? 3);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'veskmurl-bench-'));
const rows = [];
try {
  cases.forEach((c, index) => {
    const casePath = path.join(work, `case-${index}.json`);
    const scenarioPath = path.join(work, `scenario-${index}.json`);
    fs.writeFileSync(casePath, JSON.stringify(caseDocument(c)));
    execFileSync(runnerPath, ['compile', casePath, scenarioPath]);
    const scenario = JSON.parse(fs.readFileSync(scenarioPath, 'utf8'));
    const native = Number(execFileSync(runnerPath, ['bench', scenarioPath, String(repeats)], { encoding: 'utf8' }));
    let module = Infinity;
    for (let r = 0; r < repeats; r += 1) module = Math.min(module, playInModule(scenario, { timeOnly: true }).seconds);
    const audio = scenario.frames / (scenario.sampleRate ?? 48000);
    rows.push({ case: c.name, 'audio s': audio, 'native x realtime': audio / native, 'module x realtime': audio / module,
      'module / native': module / native });
  });
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
const fmt = (v) => (typeof v === 'number' ? v.toFixed(2) : v);
console.table(rows.map((r) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k, fmt(v)]))));
const geo = Math.exp(rows.reduce((s, r) => s + Math.log(r['module / native']), 0) / rows.length);
console.log(`module / native render time, geometric mean over ${rows.length} cases: ${geo.toFixed(2)}`);
