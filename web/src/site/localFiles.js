// What of a patch document may leave the machine: a sample of the user's own files keeps its
// name but loses where it lives and what it holds, and a block's local track is redacted.
export const redactedTrack = 'file:redacted';
const localRefFields = ['path', 'bytes', 'hash'];

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

const redactTrack = (track) => (typeof track === 'string' && track.startsWith('file:') ? redactedTrack : track);

// Redacts the local track of every block at any depth (the top level and each Stage's contents).
function redactBlockTracks(value, depth = 0) {
  if (depth > 64 || value === null || typeof value !== 'object') return;
  if (isObject(value.params) && 'track' in value.params) value.params.track = redactTrack(value.params.track);
  for (const child of Object.values(value)) redactBlockTracks(child, depth + 1);
}

// A copy of `document` without local file details (a non-object is returned as it is).
export function withoutLocalFiles(document) {
  if (!isObject(document)) return document;
  const copy = structuredClone(document);
  redactBlockTracks(copy);
  if (isObject(copy.refs)) {
    for (const ref of Object.values(copy.refs)) {
      if (isObject(ref) && ref.provider === 'file') for (const field of localRefFields) delete ref[field];
    }
  }
  return copy;
}
