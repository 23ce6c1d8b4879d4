// Raw DEFLATE (no zlib or gzip wrapper) through the browser's compression streams where it has
// them, else through fflate. Inflating stops as soon as the output passes a limit, so a small
// input cannot expand without bound.
import { Deflate, Inflate } from 'fflate';

const streamsPresent = () =>
  typeof CompressionStream === 'function' && typeof DecompressionStream === 'function' && supportsDeflateRaw();

function supportsDeflateRaw() {
  try {
    new DecompressionStream('deflate-raw');
    return true;
  } catch {
    return false;
  }
}

/** Raw DEFLATE of `bytes`. `useStreams` false forces the library (tests use both). */
export async function compressRaw(bytes, { useStreams = streamsPresent() } = {}) {
  if (useStreams) return collect(new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw')), Infinity);
  const chunks = [];
  const deflate = new Deflate({ level: 9 }, (chunk) => chunks.push(chunk));
  deflate.push(bytes, true);
  return join(chunks, chunks.reduce((n, c) => n + c.length, 0));
}

/** The inflated bytes, or null when the data is not raw DEFLATE or inflates past `maxBytes`. */
export async function inflateRawLimited(bytes, maxBytes, { useStreams = streamsPresent() } = {}) {
  try {
    if (useStreams) return await collect(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')), maxBytes);
    return inflateWithLibrary(bytes, maxBytes);
  } catch {
    return null;
  }
}

const libraryInputSlice = 16384;

function inflateWithLibrary(bytes, maxBytes) {
  const chunks = [];
  let total = 0;
  let finished = false;
  const inflate = new Inflate((chunk, final) => {
    chunks.push(chunk);
    total += chunk.length;
    if (final) finished = true;
  });
  for (let start = 0; start < bytes.length; start += libraryInputSlice) {
    const end = Math.min(start + libraryInputSlice, bytes.length);
    inflate.push(bytes.subarray(start, end), end === bytes.length);
    if (total > maxBytes) return null;
  }
  if (bytes.length === 0 || !finished) return null;
  return join(chunks, total);
}

async function collect(stream, maxBytes) {
  const reader = stream.getReader();
  const chunks = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > maxBytes) {
      await reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(value);
  }
  return join(chunks, total);
}

function join(chunks, total) {
  const out = new Uint8Array(total);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}
