#pragma once
// A small page that exercises what the real page relies on: module scripts and their imports
// from the root, the WebAssembly module, a missing file, storage, crypto and compression, and the
// bridge object. It reports its findings as the event "report" and echoes every "echo" event
// back as "echoed", and sums the values of every "big" event into "bigEchoed".

#include "PageHost.h"

namespace veskmurl::browser::testing
{
// A valid module exporting add(i32, i32) -> i32.
inline std::string addModuleBytes()
{
    static const unsigned char bytes[] = {
        0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x07, 0x01, 0x60, 0x02, 0x7f, 0x7f, 0x01, 0x7f,
        0x03, 0x02, 0x01, 0x00, 0x07, 0x07, 0x01, 0x03, 0x61, 0x64, 0x64, 0x00, 0x00,
        0x0a, 0x09, 0x01, 0x07, 0x00, 0x20, 0x00, 0x20, 0x01, 0x6a, 0x0b,
    };
    return std::string (reinterpret_cast<const char*> (bytes), sizeof (bytes));
}

inline PageFiles testPageFiles()
{
    PageFiles files;
    files["index.html"] = { R"html(<!doctype html>
<html><head><meta charset="utf-8">
<script>
  window.earlyCount = 0;
  window.__JUCE__.backend.addEventListener('early', () => { window.earlyCount++; });
</script>
<script type="module" crossorigin src="./js/app.js?v=1"></script>
</head><body style="margin:0;background:#234"><div id="marker">test page</div></body></html>
)html", "text/html" };

    files["dep.js"] = { "export const answer = 42;\n", "text/javascript" };

    files["app.js"] = { R"js(import { answer } from './lib/dep.js';
const backend = window.__JUCE__.backend;
backend.addEventListener('echo', (payload) => backend.emitEvent('echoed', payload));
backend.addEventListener('big', (payload) => backend.emitEvent('bigEchoed',
  { seq: payload.seq, count: payload.values.length, sum: payload.values.reduce((a, b) => a + b, 0) }));

async function attempt(out, key, work) {
  try { out[key] = await work(); } catch (err) { out[key + 'Error'] = String(err); }
}

const out = { answer, secure: window.isSecureContext, origin: location.origin };
await attempt(out, 'wasm', async () => {
  const response = await fetch('./veskmurl.wasm');
  const { instance } = await WebAssembly.instantiate(await response.arrayBuffer(), {});
  return { type: response.headers.get('content-type'), sum: instance.exports.add(2, 40) };
});
await attempt(out, 'streaming', async () =>
  (await WebAssembly.instantiateStreaming(fetch('./veskmurl.wasm'), {})).instance.exports.add(1, 1));
await attempt(out, 'missing', async () => (await fetch('./no-such-file.js')).status);
await attempt(out, 'storage', async () => { localStorage.setItem('probe', 'kept'); return localStorage.getItem('probe'); });
await attempt(out, 'sha256', async () => {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode('abc'));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
});
await attempt(out, 'deflate', async () => {
  const text = 'deflate me '.repeat(50);
  const packed = await new Response(new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'))).arrayBuffer();
  const unpacked = await new Response(new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw'))).text();
  return { packed: packed.byteLength, same: unpacked === text };
});
backend.emitEvent('report', out);
)js", "text/javascript" };

    files["veskmurl.wasm"] = { addModuleBytes(), "application/wasm" };
    return files;
}
} // namespace veskmurl::browser::testing
