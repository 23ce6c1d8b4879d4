// The sample generator of source.sample-gen blocks: waves identified by a sound number, and the
// rules for when a block's wave is made.
import { seededRandom } from './seededRandom.js';
import { readSeedRecord, synthesise } from './synthesis.js';

export const lowestSound = 1;
export const highestSound = 999;

/**
 * The wave of a sound number at a sample rate: {data, seed}. Sound 0 has no number of its own: it
 * draws from `unseededRandom` and, when the block stored a seed record with voices, renders that.
 */
export function generateWave({ sound, sampleRate, storedSeed = null, unseededRandom = Math.random }) {
  const s = Number.isInteger(sound) && sound > 0 ? sound : 0;
  const rnd = s > 0 ? seededRandom(s) : unseededRandom;
  return synthesise(rnd, sampleRate, s > 0 ? null : readSeedRecord(storedSeed));
}

/** The sound number a new block gets when it has neither a number nor stored voices. */
export function newSoundNumber(random = Math.random) {
  return lowestSound + Math.floor(random() * highestSound);
}

/** A slider or stored value as a sound number: rounded and kept within 1..999. */
export function soundNumber(value) {
  const n = Math.round(Number(value));
  return Number.isFinite(n) ? Math.min(highestSound, Math.max(lowestSound, n)) : lowestSound;
}

/**
 * Whether a sample-gen block placed in the scene is generated at once: always, except inside the
 * deliverables when its track already names a local file (the wave the native side stored).
 */
export function generatesWhenPlaced(params, insideDeliverables) {
  return !(insideDeliverables && typeof params?.track === 'string' && params.track.startsWith('file:'));
}

/** The `vm_sampleData` payload of a generated wave for block `id` (in a Stage when `stage`). */
export function sampleDataMessage(id, sampleRate, data, stage = 0) {
  const message = { id, sampleRate, data: Array.from(data) };
  if (stage) message.stage = stage;
  return message;
}

/**
 * The sound decisions of `setSound` for every sample-gen block: a changed number is stored as a
 * parameter at once, a wave is made only when asked to regenerate (the slider's release) and the
 * block's last generated sound differs.
 */
export class SoundChanges {
  #lastGenerated = new Map();

  /** What `setSound(id, sound, regenerate)` does for a block whose stored sound is `storedSound`. */
  setSound(id, sound, regenerate, storedSound) {
    const storeParam = sound !== storedSound;
    const generate = regenerate && this.#lastGenerated.get(id) !== sound;
    if (generate) this.#lastGenerated.set(id, sound);
    return { storeParam, generate };
  }

  /** Records a generation of block `id` with sound `sound` (0, unnumbered, is not remembered). */
  generated(id, sound) {
    if (sound > 0) this.#lastGenerated.set(id, sound);
  }

  /** Forgets a removed block. */
  forget(id) {
    this.#lastGenerated.delete(id);
  }
}
