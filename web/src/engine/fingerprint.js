// The offline render fingerprint of a command list: the same commands into a fresh engine at
// 48 kHz render the same audio in the page, in the WebAssembly engine under node, and natively.
import { fnv1a64, fnvCombine, hex16 } from './hash.js';
import { WasmEngine } from './wasm.js';

export const fingerprintChunk = 128;

// samples: [{id, left, right?, sampleRate, stage?}], attached after the first chunk.
export function renderFingerprint(module, { seed = 1, commands, samples = [], seconds = 4, sampleRate = 48000 }) {
  const engine = WasmEngine.fromModule(module, sampleRate, seed);
  try {
    for (const c of commands) engine.push(c);
    const frames = Math.round(seconds * sampleRate);
    const left = new Float32Array(frames);
    const right = new Float32Array(frames);
    let peak = 0;
    for (let at = 0, chunk = 0; at < frames; at += fingerprintChunk, chunk += 1) {
      const n = Math.min(fingerprintChunk, frames - at);
      const out = engine.process(n);
      left.set(out.left, at);
      right.set(out.right, at);
      engine.clearEvents();
      if (chunk === 0) for (const s of samples) engine.attachSample(s.id, s.left, s.right ?? null, s.sampleRate, s.stage ?? 0);
    }
    for (let i = 0; i < frames; i += 1) peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
    return { peak, hash: hex16(fnvCombine(fnv1a64(left), fnv1a64(right))), frames };
  } finally {
    engine.dispose();
  }
}
