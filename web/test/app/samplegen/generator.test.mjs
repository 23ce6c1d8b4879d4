import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import {
  SoundChanges, generateWave, generatesWhenPlaced, newSoundNumber, sampleDataMessage, soundNumber,
} from '../../../src/app/samplegen/generator.js';
import { loopBlendFrames, loopWave, readSeedRecord } from '../../../src/app/samplegen/synthesis.js';

const digest = (data) => crypto.createHash('sha256').update(Buffer.from(data.buffer, data.byteOffset, data.byteLength)).digest('hex');

test('the waves of sound numbers 1, 2, 500 and 999 keep their checksums', () => {
  // A change here changes every saved sample-gen patch's sound: only on purpose.
  const golden = {
    1: 'c5064567379dd4ef',
    2: '2b7a5aaa957bf8cf',
    500: '91b0392f292e2899',
    999: '32f5e35603a8fbdf',
  };
  for (const [sound, expected] of Object.entries(golden)) {
    const { data } = generateWave({ sound: Number(sound), sampleRate: 48000 });
    assert.equal(digest(data).slice(0, 16), expected, `sound ${sound}`);
  }
});

test('the same sound number gives identical data; neighbours differ', () => {
  const a = generateWave({ sound: 321, sampleRate: 44100 });
  const b = generateWave({ sound: 321, sampleRate: 44100 });
  assert.deepEqual(a.data, b.data);
  assert.deepEqual(a.seed, b.seed);
  assert.notEqual(digest(generateWave({ sound: 322, sampleRate: 44100 }).data), digest(a.data));
  assert.equal(a.data.length, 88200);
});

test('every wave ends on 0 and stays bounded', () => {
  for (const sound of [1, 7, 123, 640, 999]) {
    const { data } = generateWave({ sound, sampleRate: 48000 });
    assert.equal(data[data.length - 1], 0, `sound ${sound}`);
    assert.ok(data.every((v) => Number.isFinite(v) && Math.abs(v) < 2), `sound ${sound} bounded`);
  }
});

test('the loop point blends the continuation into the first 800 frames', () => {
  const frames = 1000;
  const samples = Float64Array.from({ length: frames + loopBlendFrames }, (_, n) => (n < frames - 1 ? 1 : -1));
  const wave = loopWave(samples, frames);
  assert.equal(wave[0], -1, 'frame 0 is the continuation');
  assert.equal(wave[400], 0, 'half way is half of each');
  assert.ok(Math.abs(wave[799] - (1 - 2 / 800)) < 1e-6, 'frame 799 is nearly the wave');
  assert.equal(wave[800], 1, 'frame 800 is the wave itself');
  assert.equal(wave[frames - 2], 1);
  assert.equal(wave[frames - 1], 0, 'the last frame stays 0');
});

test('a stored seed record renders again when the block has no sound number', () => {
  const { data, seed } = generateWave({ sound: 77, sampleRate: 48000 });
  const fixedNoise = () => 0.5; // an unseeded source whose noise draws are neutral
  const withoutNoise = { ...seed, noise: 0 };
  const first = generateWave({ sound: 0, sampleRate: 48000, storedSeed: withoutNoise, unseededRandom: fixedNoise });
  const again = generateWave({ sound: 0, sampleRate: 48000, storedSeed: JSON.parse(JSON.stringify(first.seed)), unseededRandom: Math.random });
  assert.deepEqual(again.data, first.data, 'the record, not the random source, decides the wave');
  assert.equal(first.seed.waveVoices.length, seed.waveVoices.length);
  assert.equal(data.length, first.data.length);
  // Records that this generator cannot have made are not rendered.
  const voice = seed.waveVoices[0];
  const broken = [
    null, {}, { ...seed, waveVoices: [] }, { ...seed, seconds: 1e9 }, { ...seed, seconds: 'two' },
    { ...seed, sequenceLength: 1000 }, { ...seed, voices: 99 }, { ...seed, waveVoices: [{ ...voice, Frequency: 'x' }] },
    { ...seed, waveVoices: [{ ...voice, Sequence: voice.Sequence.slice(0, 1) }], sequenceLength: 4 },
  ];
  for (const record of broken) assert.equal(readSeedRecord(record), null, JSON.stringify(record)?.slice(0, 60));
  assert.notEqual(readSeedRecord(seed), null);
});

test('sound numbers, new blocks, placing and the sample data message', () => {
  assert.equal(newSoundNumber(() => 0), 1);
  assert.equal(newSoundNumber(() => 0.999999), 999);
  for (const [value, n] of [[0, 1], [1000, 999], [12.5, 13], [-4, 1], ['7', 7], [NaN, 1]]) assert.equal(soundNumber(value), n, String(value));
  assert.equal(generatesWhenPlaced({ track: 'file:gen-12.wav' }, true), false);
  assert.equal(generatesWhenPlaced({ track: 'file:gen-12.wav' }, false), true);
  assert.equal(generatesWhenPlaced({ track: null }, true), true);
  assert.deepEqual(sampleDataMessage(5, 48000, Float32Array.of(0.5, 0)), { id: 5, sampleRate: 48000, data: [0.5, 0] });
  assert.deepEqual(sampleDataMessage(5, 48000, Float32Array.of(0), 9), { id: 5, sampleRate: 48000, data: [0], stage: 9 });
});

test('a drag across 40 sound numbers stores 40 changes and generates once, on release', () => {
  const changes = new SoundChanges();
  let stored = 10;
  let storedCount = 0;
  let generations = 0;
  const setSound = (sound, regenerate) => {
    const r = changes.setSound(3, sound, regenerate, stored);
    if (r.storeParam) { stored = sound; storedCount++; }
    if (r.generate) generations++;
  };
  for (let n = 11; n <= 50; n++) setSound(n, false);
  setSound(50, true);
  assert.equal(storedCount, 40);
  assert.equal(generations, 1);
  setSound(50, true);
  assert.equal(generations, 1, 'the same sound is not generated twice');
  changes.forget(3);
  setSound(50, true);
  assert.equal(generations, 2);
});
