// Block keys and numeric ids as the scene gives them out, and the star scatter of void blocks.

// The key "b" + id, or the given key, made free by appending "_2", "_3", ... while it is taken.
export function uniqueKey(wanted, isTaken) {
  if (!isTaken(wanted)) return wanted;
  for (let n = 2; ; n += 1) {
    const candidate = `${wanted}_${n}`;
    if (!isTaken(candidate)) return candidate;
  }
}

export const defaultKey = (id) => `b${id}`;

// A deterministic offset of a void block's star picture, from its numeric id.
export function starPosition(id) {
  let t = Math.imul(id >>> 0, 2654435761) >>> 0;
  const next = () => {
    t = (Math.imul(t, 1664525) + 1013904223) >>> 0;
    return t / 4294967296;
  };
  const r = Math.round(10 * next());
  const i = Math.round((10 - r) * next());
  const x = next() < 0.5 ? -r : r;
  const y = next() < 0.5 ? -i : i;
  return { x, y };
}

// An LFO target text: the target block's key, ":" and a parameter key of that block. The key ends
// at the first ":", as the native loader reads it; "" means no target.
export function targetText(key, param) { return `${key}:${param}`; }

export function splitTarget(target) {
  if (typeof target !== 'string') return null;
  const colon = target.indexOf(':');
  if (colon < 0) return null;
  return { key: target.slice(0, colon), param: target.slice(colon + 1) };
}
