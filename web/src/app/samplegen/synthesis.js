// The sample generator's synthesis: a few detuned, sliding, arpeggiated oscillator voices with
// harmonics and slow sines, a little amplitude noise, and a cross-faded loop point. Every random
// choice is drawn from `rnd` in a fixed order, so a seeded source gives the same wave every time.
import { noteFrequency, noteSets, scale } from './notes.js';
import { portableSin } from './portableMath.js';

export const VoiceType = Object.freeze({ Pitched: 0, Harmonic: 1, SlowSine: 2 });
export const WaveType = Object.freeze({ Triangle: 0, Saw: 1, Sine: 2 });

/** Frames at the start of the wave into which its continuation is blended, so it loops. */
export const loopBlendFrames = 800;

/**
 * One wave: a Float32Array of `sampleRate` x seconds frames and the seed record that describes it.
 * A `stored` seed record (checked by `readSeedRecord`) replaces the drawn settings before
 * rendering; the draws still happen, so the noise that follows them stays the same.
 */
export function synthesise(rnd, sampleRate, stored = null) {
  const dice = (k) => Math.floor(rnd() * k) === 0;
  const round = (v) => Math.floor(v + 0.5);

  let seconds = 2;
  let gain = 1;
  let noise = 0;
  if (dice(2)) noise = rnd() * 0.5;
  const wave = Math.floor(rnd() * 3);
  let octaving = 0;
  let sharedVolume = false;
  if (dice(8)) {
    octaving = dice(3) ? 2 : 1;
    if (dice(3)) sharedVolume = true;
  }
  const sharedDrift = dice(4);
  let glide = 1 + round(rnd() * 20);
  const noSlides = dice(2);
  let steps = 2 ** (1 + round(rnd() * 6));
  if (steps === 2 && dice(2)) steps = 4;
  const modeDraw = Math.floor(rnd() * 10);
  const mode = modeDraw === 0 ? 1 : modeDraw <= 6 ? 2 : 3;
  let lower = 0;
  if (dice(2)) lower = Math.ceil(rnd() * 2);

  let octave;
  let span;
  let notes;
  if (mode === 1) {
    octave = 2 + round(rnd() * (3 - lower));
    span = 2 + round(rnd() * (4 - (octave - 2)));
    if (steps < 8 && dice(2)) steps = 8;
    notes = scale;
  } else if (mode === 2) {
    octave = 1 + round(rnd() * (6 - lower));
    span = 1 + Math.floor(rnd() * (6 - (octave - 1)));
    notes = scale;
    if (dice(4)) notes = noteSets[Math.floor(rnd() * 5)];
  } else {
    octave = 1 + round(rnd() * (5 - lower));
    span = 1 + Math.floor(rnd() * (6 - (octave - 1)));
    if (steps < 8) steps = 8;
    notes = noteSets[Math.floor(rnd() * 5)];
  }

  let pitched = 1 + round(rnd() * 3);
  let harmonic = round(rnd() * 13);
  let slow = round(rnd());
  if (dice(8)) {
    pitched = 1 + round(rnd() * 20);
    harmonic = 3 + round(rnd() * 6);
  }
  if (dice(8)) {
    pitched = 10 + round(rnd() * 10);
    harmonic = 3;
    slow = 0;
  }

  const arpeggio = () => drawArpeggio(rnd, dice, round, { mode, steps, notes, octave, span });
  let voices = [];
  let totalVolume = 0;
  for (let i = 0; i < pitched + harmonic + slow; i++) {
    const type = i < pitched ? VoiceType.Pitched : i < pitched + harmonic ? VoiceType.Harmonic : VoiceType.SlowSine;
    const voice = { VoiceType: type, WaveType: wave, Frequency: 440, Value: 0, Volume: 0.05 + rnd() * 30, Polarity: 1,
      Drift: 1, Sequence: [], Slide: false, FDest: 440 };
    if (type === VoiceType.Pitched) {
      if (i === 0 || dice(3)) voice.Sequence = arpeggio();
      if (wave === WaveType.Saw) {
        voice.Frequency /= 2;
        voice.Sequence = voice.Sequence.map((f) => f / 2);
      }
      if (sharedVolume && i > 0) voice.Volume = voices[0].Volume;
      if (dice(3)) voice.Drift = 0.9999 + rnd() * 0.0002;
      if (sharedDrift && i > 0) voice.Drift = voices[0].Drift;
      if (dice(4) && !noSlides) voice.Slide = true;
    } else if (type === VoiceType.Harmonic) {
      if (dice(4) && !noSlides) voice.Slide = true;
    } else {
      voice.Volume = 10 + rnd() * 100;
      voice.Frequency = 1 + round(rnd() * 15);
    }
    voice.FDest = voice.Frequency;
    totalVolume += voice.Volume;
    voices.push(voice);
  }
  let amp = 1 / totalVolume;

  if (stored) {
    ({ sequenceLength: steps, seconds, gain, noise, octaving, glide, amp } = stored);
    voices = stored.waveVoices.map(copyVoice);
    pitched = stored.voices;
    harmonic = stored.harmonics;
  }

  const seed = { sequenceLength: steps, seconds, gain, noise, octaving, glide, waveVoices: voices.map(copyVoice),
    voices: pitched, harmonics: harmonic, amp };
  const frames = Math.round(sampleRate * seconds);
  const samples = render(rnd, sampleRate, frames, { steps, gain, noise, octaving, glide, voices, pitched, harmonic, amp });
  return { data: loopWave(samples, frames), seed };
}

function copyVoice(v) {
  return { ...v, Sequence: [...v.Sequence] };
}

function drawArpeggio(rnd, dice, round, { mode, steps, notes, octave, span }) {
  const count = notes.length;
  const sequence = [];
  if (mode === 1) {
    for (let s = 0; s < steps; s++) sequence.push(noteFrequency(notes[0], octave + Math.floor(rnd() * span)));
  } else if (mode === 2) {
    for (let s = 0; s < steps; s++) {
      const note = notes[Math.floor(rnd() * count)];
      sequence.push(noteFrequency(note, octave + Math.floor(rnd() * span)));
    }
  } else {
    let direction = dice(2) ? -1 : 1;
    const turn = 3 + round(rnd() * 5);
    let index = Math.floor(rnd() * count);
    let o = Math.floor(rnd() * span);
    for (let s = 0; s < steps; s++) {
      sequence.push(noteFrequency(notes[index], octave + o));
      if (dice(turn)) direction = -direction;
      index += direction;
      if (index < 0) {
        if (o > 0) {
          index = count - 1;
          o -= 1;
        } else {
          index += 2;
          direction = 1;
        }
      } else if (index > count - 1) {
        if (o < span) {
          index = 0;
          o += 1;
        } else {
          index -= 2;
          direction = -1;
        }
      }
    }
  }
  return sequence;
}

/** The mixed samples 0 .. frames + 799 (the wave and its continuation). */
function render(rnd, sampleRate, frames, s) {
  const samples = new Float64Array(frames + loopBlendFrames);
  const stepFrames = Math.round(frames / s.steps);
  const amp = s.amp;
  for (let n = 0; n < frames + loopBlendFrames; n++) {
    const atStep = n < frames && n === stepFrames * Math.round((s.steps * n) / frames);
    let mix = 0;
    for (let k = 0; k < s.voices.length; k++) {
      const v = s.voices[k];
      if (k < s.pitched) {
        if (atStep) {
          v.FDest = v.Sequence.length === 0 ? followFirst(s.voices[0].Frequency, k, s.octaving)
            : v.Sequence[Math.floor((s.steps * n) / frames)];
          if (!v.Slide) v.Frequency = v.FDest;
        }
        if (v.Slide) v.Frequency += ((v.FDest - v.Frequency) / 10000) * s.glide;
        v.Frequency *= v.Drift;
      } else if (k < s.pitched + s.harmonic) {
        v.FDest = s.voices[0].Frequency * k;
        if (v.Slide) v.Frequency += ((v.FDest - v.Frequency) / 10000) * s.glide;
        else v.Frequency = v.FDest;
      }
      v.Frequency = Math.min(20000, Math.max(1, v.Frequency));
      mix += v.Value * v.Volume;
      step(v, k < s.pitched + s.harmonic, n, sampleRate, amp);
    }
    samples[n] = mix * (1 - s.noise / 2 + rnd() * s.noise) * s.gain;
  }
  return samples;
}

/**
 * A wave of `frames` frames from samples that run `loopBlendFrames` past it: the continuation
 * from frame frames - 1 on is cross-faded into the first frames, so the wave loops; the last
 * frame stays 0.
 */
export function loopWave(samples, frames) {
  const out = new Float32Array(frames);
  for (let n = 0; n < frames - 1; n++) out[n] = samples[n];
  for (let n = frames - 1; n < frames + loopBlendFrames; n++) {
    const w = n - (frames - 1);
    out[w] = samples[n] * (1 - w / loopBlendFrames) + out[w] * (w / loopBlendFrames);
  }
  return out;
}

/** A pitched voice without its own arpeggio follows voice 0 by octaving. */
function followFirst(first, k, octaving) {
  if (octaving === 1) return first * 2 * k;
  if (octaving === 2) return first / (2 * k);
  return first + 5 * k;
}

function step(v, wraps, n, sampleRate, amp) {
  if (v.WaveType === WaveType.Sine) {
    v.Value = portableSin((2 * Math.PI * v.Frequency * n) / sampleRate) * amp;
    return;
  }
  v.Value += ((v.Frequency * amp * 4) / sampleRate) * v.Polarity;
  if (v.Value > amp) {
    const overshoot = v.Value - amp;
    if (wraps && v.WaveType === WaveType.Saw) {
      v.Value = -amp + overshoot;
    } else {
      v.Value = amp - overshoot;
      v.Polarity = -v.Polarity;
    }
  } else if (v.Value < -amp) {
    v.Value = -amp - (v.Value + amp);
    v.Polarity = -v.Polarity;
  }
}

const isFiniteNumber = (v) => typeof v === 'number' && Number.isFinite(v);
const isCount = (v, max) => Number.isInteger(v) && v >= 0 && v <= max;
// Bounds of what the synthesis above can draw, with room to spare; a record beyond them did not
// come from it and is not rendered (its length would decide how much memory the wave takes).
const leastSeconds = 0.1;
const mostSeconds = 2;
const mostVoices = 64;
const mostSteps = 128;

/**
 * The seed record stored in a block, normalised, or null when it holds no voices or is not a
 * record this generator makes (a patch from outside may hold anything there).
 */
export function readSeedRecord(record) {
  if (record === null || typeof record !== 'object' || !Array.isArray(record.waveVoices)) return null;
  const { sequenceLength, seconds, gain, noise, octaving, glide, amp, voices, harmonics, waveVoices } = record;
  if (waveVoices.length === 0 || waveVoices.length > mostVoices) return null;
  if (!isCount(sequenceLength, mostSteps) || sequenceLength < 1) return null;
  if (!isFiniteNumber(seconds) || seconds < leastSeconds || seconds > mostSeconds) return null;
  if (![gain, noise, glide, amp].every(isFiniteNumber) || ![0, 1, 2].includes(octaving)) return null;
  if (!isCount(voices, waveVoices.length) || !isCount(harmonics, waveVoices.length - voices) || voices < 1) return null;
  const read = waveVoices.map((v) => readVoice(v, sequenceLength));
  if (read.includes(null)) return null;
  return { sequenceLength, seconds, gain, noise, octaving, glide, amp, voices, harmonics, waveVoices: read };
}

function readVoice(v, steps) {
  if (v === null || typeof v !== 'object') return null;
  const numbers = ['Frequency', 'Value', 'Volume', 'Drift', 'FDest'];
  if (!numbers.every((k) => isFiniteNumber(v[k])) || ![1, -1].includes(v.Polarity)) return null;
  if (![0, 1, 2].includes(v.VoiceType) || ![0, 1, 2].includes(v.WaveType)) return null;
  if (!Array.isArray(v.Sequence) || !v.Sequence.every(isFiniteNumber)) return null;
  if (v.Sequence.length !== 0 && v.Sequence.length < steps) return null;
  return { VoiceType: v.VoiceType, WaveType: v.WaveType, Frequency: v.Frequency, Value: v.Value, Volume: v.Volume,
    Polarity: v.Polarity, Drift: v.Drift, Sequence: [...v.Sequence], Slide: v.Slide === true, FDest: v.FDest };
}
