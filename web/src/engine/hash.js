// FNV-1a (64 bits) over bytes, and the 16-digit hexadecimal form the fingerprints are shown in.
const offsetBasis = 14695981039346656037n;
const prime = 1099511628211n;
const mask = (1n << 64n) - 1n;

function bytesOf(data) {
  if (data instanceof Uint8Array) return data;
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  return new Uint8Array(data);
}

// The 64-bit hash in two 32-bit halves (BigInt arithmetic per byte would be far slower).
export function fnv1a64(data, start = offsetBasis) {
  const bytes = bytesOf(data);
  let lo = Number(start & 0xffffffffn) >>> 0;
  let hi = Number((start >> 32n) & 0xffffffffn) >>> 0;
  // prime = 2^40 + 0x1b3: hash * prime = hash * 0x1b3 + (hash << 40)
  for (let i = 0; i < bytes.length; i += 1) {
    lo = (lo ^ bytes[i]) >>> 0;
    const loTimes = lo * 0x1b3;
    const newLo = loTimes >>> 0;
    const carry = Math.floor(loTimes / 4294967296);
    const newHi = (Math.imul(hi, 0x1b3) + carry + ((lo << 8) >>> 0)) >>> 0;
    lo = newLo;
    hi = newHi;
  }
  return (BigInt(hi) << 32n) | BigInt(lo);
}

// Hashes the eight little-endian bytes of a 64-bit value, starting from `hash`.
export function fnvCombine(hash, value) {
  const bytes = new Uint8Array(8);
  new DataView(bytes.buffer).setBigUint64(0, BigInt.asUintN(64, BigInt(value)), true);
  return fnv1a64(bytes, hash);
}

export const hex16 = (hash) => (BigInt(hash) & mask).toString(16).padStart(16, '0');

