// Prints the patch document kept in a standalone settings file: the "filterState" value, JUCE's
// MemoryBlock text (byte count, ".", six bits per character, lowest bits first), holds the state
// blob, the document as JSON.   usage: node state_blob.mjs FILE.settings
import fs from 'node:fs';

const alphabet = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+';

export function decodeMemoryBlock(text) {
  const dot = text.indexOf('.');
  const size = Number(text.slice(0, dot));
  const bytes = new Uint8Array(size);
  let bit = 0;
  for (const ch of text.slice(dot + 1)) {
    const value = alphabet.indexOf(ch);
    if (value < 0) continue;
    for (let i = 0; i < 6 && bit < size * 8; i++, bit++) {
      if (value & (1 << i)) bytes[bit >> 3] |= 1 << (bit & 7);
    }
  }
  return bytes;
}

const settings = fs.readFileSync(process.argv[2], 'utf8');
const match = /<VALUE name="filterState" val="([^"]*)"/.exec(settings);
if (!match) {
  console.error('state_blob: no filterState in the settings file');
  process.exit(1);
}
const bytes = decodeMemoryBlock(match[1]);
let text = Buffer.from(bytes).toString('utf8');
// The blob may carry a binary header before the JSON text.
text = text.slice(text.indexOf('{'));
process.stdout.write(text.replace(/\0+$/, ''));
