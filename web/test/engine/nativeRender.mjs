// The native engine's render fingerprint of a document, through tests/wasm's runner: the native
// loader compiles the document, the runner renders it in calls of 128 frames and writes its trace,
// and the audio is read back out of the trace.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fnv1a64, fnvCombine, hex16 } from '../../src/engine/hash.js';

function audioOfTrace(buffer, pushes, frames) {
  const view = new DataView(buffer.buffer, buffer.byteOffset, buffer.byteLength);
  let at = 4 * pushes;
  const u32 = () => { const v = view.getUint32(at, true); at += 4; return v; };
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  for (let done = 0; done < frames;) {
    const n = u32();
    left.set(new Float32Array(buffer.buffer.slice(buffer.byteOffset + at, buffer.byteOffset + at + 4 * n)), done);
    at += 4 * n;
    right.set(new Float32Array(buffer.buffer.slice(buffer.byteOffset + at, buffer.byteOffset + at + 4 * n)), done);
    at += 4 * n;
    const events = u32();
    at += 40 * events; // five doubles each
    for (const width of [3, 2, 1, 4, 2, 5]) { // the six exports
      const records = u32();
      at += 4 * width * records;
    }
    done += n;
  }
  return { left, right };
}

export function nativeFingerprint(runner, document, { seconds = 4, sampleRate = 48000 } = {}) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'veskmurl-render-'));
  try {
    const frames = Math.round(seconds * sampleRate);
    const caseFile = path.join(work, 'case.json');
    const scenarioFile = path.join(work, 'scenario.json');
    const traceFile = path.join(work, 'trace.bin');
    fs.writeFileSync(caseFile, JSON.stringify({ patch: document, sampleRate, frames, calls: [128] }));
    execFileSync(runner, ['compile', caseFile, scenarioFile]);
    const pushes = JSON.parse(fs.readFileSync(scenarioFile, 'utf8')).actions.length;
    execFileSync(runner, ['render', scenarioFile, traceFile]);
    const { left, right } = audioOfTrace(fs.readFileSync(traceFile), pushes, frames);
    let peak = 0;
    for (let i = 0; i < frames; i += 1) peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
    return { peak, hash: hex16(fnvCombine(fnv1a64(left), fnv1a64(right))), frames };
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}
