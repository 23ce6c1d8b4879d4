// Limits for JSON text from outside the page (patch files, drops, share links), the same as the
// native side's: the page's own tree walks (copies, remaps, fingerprints) recurse, so a deeply
// nested text must be refused before it is parsed.

/** The deepest nesting of arrays and objects accepted; real documents stay below ten levels. */
export const maxJsonDepth = 64;
/** The longest text accepted, in UTF-16 units (a full patch is a few megabytes). */
export const maxJsonLength = 64 * 1024 * 1024;

/** True when `text` is short enough and nests no array or object deeper than `maxDepth`. */
export function jsonWithinLimits(text, maxDepth = maxJsonDepth, maxLength = maxJsonLength) {
  if (typeof text !== 'string' || text.length > maxLength) return false;
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c) i++; // the escaped character cannot end the string
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > maxDepth) return false;
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    }
  }
  return true;
}

/** The parsed value of `text`, or undefined when it is over the limits or not JSON. */
export function parseJsonWithinLimits(text) {
  if (!jsonWithinLimits(text)) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** True for a JSON object (not an array, not null). */
export function isJsonObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}
