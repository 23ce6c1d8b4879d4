// Base64url (the URL- and file-safe alphabet, no padding) for byte arrays of any size: built in
// slices, never one string conversion of the whole array.

const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const valueOf = new Int16Array(128).fill(-1);
for (let i = 0; i < alphabet.length; i++) valueOf[alphabet.charCodeAt(i)] = i;

const sliceBytes = 3 * 16384;

/** The base64url text of `bytes` (a Uint8Array), without "=" padding. */
export function encodeBase64Url(bytes) {
  const parts = [];
  for (let start = 0; start < bytes.length; start += sliceBytes) {
    const end = Math.min(start + sliceBytes, bytes.length);
    const chars = [];
    for (let i = start; i < end; i += 3) {
      const n = (bytes[i] << 16) | ((i + 1 < end ? bytes[i + 1] : 0) << 8) | (i + 2 < end ? bytes[i + 2] : 0);
      chars.push(alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63]);
      if (i + 1 < end) chars.push(alphabet[(n >> 6) & 63]);
      if (i + 2 < end) chars.push(alphabet[n & 63]);
    }
    parts.push(chars.join(''));
  }
  return parts.join('');
}

/** The bytes of a base64url text (padding optional), or null when it is not valid base64url. */
export function decodeBase64Url(text) {
  const body = text.replace(/={1,2}$/, '');
  if (body.length % 4 === 1) return null;
  if (body.length !== text.length && text.length % 4 !== 0) return null; // padding, when given, completes a group
  const out = new Uint8Array(Math.floor((body.length * 3) / 4));
  let bits = 0;
  let count = 0;
  let at = 0;
  for (let i = 0; i < body.length; i++) {
    const c = body.charCodeAt(i);
    const v = c < 128 ? valueOf[c] : -1;
    if (v < 0) return null;
    bits = (bits << 6) | v;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out[at++] = (bits >> count) & 0xff;
    }
    bits &= 0xff; // only the bits not yet written matter
  }
  return out;
}
