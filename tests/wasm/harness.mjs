// Loads veskmurl.wasm in Node the way the page does: one import, then _initialize once.
import fs from 'node:fs';

export const wasmPath = process.env.VESKMURL_WASM;
export const runnerPath = process.env.VESKMURL_NATIVE_RUNNER;

let compiled = null;
export function compileModule() {
  if (!wasmPath) throw new Error('VESKMURL_WASM names no module');
  compiled ??= new WebAssembly.Module(fs.readFileSync(wasmPath));
  return compiled;
}

/// A fresh instance; `growth` counts the heap-growth notifications it receives.
export function instantiate() {
  const growth = { count: 0 };
  const instance = new WebAssembly.Instance(compileModule(), {
    env: { emscripten_notify_memory_growth: () => { growth.count += 1; } },
  });
  instance.exports._initialize();
  return { exports: instance.exports, growth };
}

// Typed views are taken anew at every read: the memory may have grown since.
export const f32 = (ex, address, count) => new Float32Array(ex.memory.buffer, address, count).slice();
export const u32 = (ex, address, count) => new Uint32Array(ex.memory.buffer, address, count).slice();

/// Copies floats into the module's heap; returns the address (0 when vm_alloc refused).
export function allocFloats(ex, values) {
  const address = ex.vm_alloc(values.length);
  if (address !== 0) new Float32Array(ex.memory.buffer, address, values.length).set(values);
  return address;
}
