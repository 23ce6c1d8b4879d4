// The identity corpus: patch documents (compiled to commands by the native patch loader) with a
// render plan, scripted command pushes, sample attachments and view changes. Add a case by adding
// an entry to `cases`: it then runs natively and in the module and must trace identically. Every
// case must be heard (two silent runs agree whatever the engine does); `shows` names what else the
// run must show: the top-level blocks that gate on, and the blocks whose playheads appear.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const catalogue = JSON.parse(fs.readFileSync(path.join(root, 'engine/catalogue/catalogue.json'), 'utf8'));
export const typeNames = catalogue.blocks.map((b) => b.id);
export const typeOf = (name) => {
  const index = typeNames.indexOf(name);
  if (index < 0) throw new Error(`no block type ${name}`);
  return index;
};
export const paramOf = (name, key) => {
  const index = catalogue.blocks[typeOf(name)].params.findIndex((p) => p.key === key);
  if (index < 0) throw new Error(`no param ${key} on ${name}`);
  return index;
};

export const Cmd = { AddBlock: 0, RemoveBlock: 1, MoveBlock: 2, SetParam: 3, NoteOn: 4, NoteOff: 5, SetMaster: 6,
  Press: 7, NoteExpression: 8, Tempo: 9, WorldPower: 10, Relink: 11, Reset: 12 };

const block = (id, type, x, y, params) => ({ id, type, x, y, ...(params ? { params } : {}) });

/// A push action: at render position `frame`, command [type, id, blockType, x, y, param, value, atSample].
const push = (frame, c, stage = 0) => ({ frame, op: 'push', stage, c: [c.type, c.id ?? 0, c.blockType ?? 0,
  c.x ?? 0, c.y ?? 0, c.param ?? 0, c.value ?? 0, c.at ?? -1] });
const attach = (frame, id, sample, rate = 0, stage = 0) => ({ frame, op: 'attach', stage, id, sample, rate });
const view = (frame, stage) => ({ frame, op: 'view', stage });

// Deterministic sample audio, exactly representable as float32 on both sides.
function sampleAudio(frames, seed, stereo) {
  let s = seed >>> 0;
  const next = () => { s = (Math.imul(s, 1664525) + 1013904223) >>> 0; return s / 4294967296 - 0.5; };
  const channel = () => Array.from({ length: frames }, (_, i) => Math.fround(0.6 * Math.sin(i * 0.031 * (1 + seed)) + 0.2 * next()));
  return { left: channel(), right: stereo ? channel() : null };
}

// Uneven call sizes: a render quantum, odd sizes, one longer than a slice and the longest call.
const unevenCalls = [128, 77, 1, 1500, 4096, 333, 128, 2047, 64];

function everyTypePatch() {
  // Every type on a grid close enough for catchments to overlap, with an emitter aimed along the row.
  const blocks = typeNames.map((type, i) => block(`b${i + 1}`, type, (i % 8) * 5, Math.floor(i / 8) * 5));
  blocks.push(block('e1', 'power.emitter', -6, 0, { angle: 0, speed: 1, selfPoweredMode: 1, rate: 2 }));
  return { version: 2, seed: 7, tempo: 128, blocks };
}

function worldPatch() {
  return {
    version: 2, seed: 3, tempo: 100,
    blocks: [
      block('em', 'power.emitter', 0, 0, { angle: 0, speed: 2, selfPoweredMode: 1, rate: 4 }),
      block('pr', 'power.prism', 10, 0, { angle: 30, rotate: 5, streams: 3, spread: 40 }),
      block('t1', 'source.tone', 18, 4, { waveform: 2, transpose: 3 }),
      block('t2', 'source.tone', 18, -4, { waveform: 1 }),
      block('ga', 'power.gate', 24, 0),
      block('co', 'power.counter', 30, 0, { steps: 4, hits: 3 }),
      block('ch', 'power.chance', 36, 0, { chance: 0.5 }),
      block('to', 'power.toggle', 42, 0),
      block('pu', 'power.pulse', 42, 6, { pulseLength: 10 }),
      block('vo', 'power.void', 50, 0),
      block('la', 'power.laser', 0, 20, { angle: 0, range: 40, rotate: 10, selfPoweredMode: 1 }),
      block('sl', 'power.sound-laser', 20, 24, { angle: 180, range: 30, threshold: -40 }),
      block('pw', 'power.power', 20, 12),
      block('t3', 'source.tone', 24, 20, { waveform: 0 }),
      block('fi', 'fx.filter', 26, 22, { frequency: 800, Q: 2 }),
      block('rv', 'fx.reverb', 28, 20, { mix: 0.4 }),
    ],
    connectionOrder: [['t3', 'fi'], ['fi', 'rv']],
  };
}

function lfoAndNotesPatch() {
  return {
    version: 2, seed: 17592186044427, tempo: 90, // above 2^32: the seed's high word matters
    blocks: [
      block('k1', 'input.midi-controller', 0, 0, { channel: 0 }),
      block('w1', 'source.wavetable', 4, 0, { table: 2, position: 0.3 }),
      block('cd', 'fx.chord', 2, 3),
      block('rn', 'fx.random-note', 2, -3),
      block('ar', 'fx.arpeggiator', 6, 3, { speed: 2 }),
      block('en', 'fx.envelope', 6, -3, { attack: 0.01, release: 0.2 }),
      block('f1', 'fx.filter', 8, 0, { frequency: 1200, Q: 4 }),
      block('lf', 'fx.lfo', 8, 4, { target: 'f1:frequency', rate: 3, depth: 0.8 }),
      block('ch', 'fx.chorus', 12, 0),
      block('pd', 'fx.stereo-delay', 14, 0, { mix: 0.3 }),
      block('cm', 'fx.compressor', 16, 0, { threshold: -20 }),
      block('tp', 'input.touchpad', 0, 10),
      block('n1', 'source.noise', 3, 10),
      block('vb', 'fx.vibrato', 6, 10, { depth: 0.5 }),
      block('bc', 'fx.bit-crusher', 8, 10, { bits: 6 }),
    ],
  };
}

function samplesPatch() {
  return {
    version: 2, seed: 5,
    blocks: [
      block('s1', 'source.sample', 0, 0, { loop: true }),
      block('g1', 'source.granular', 0, 10, { density: 8, grainlength: 0.05 }), // grains shorter than its sample
      block('r1', 'source.recorder', 0, 20),
      block('sg', 'source.sample-gen', 0, 30),
      block('cv', 'fx.convolver', 3, 0, { mix: 0.5 }),
      block('ps', 'fx.pitch-shifter', 3, 10, { pitchOffset: 7 }),
      block('em', 'power.emitter', -6, 15, { angle: 0, speed: 1, selfPoweredMode: 1 }),
    ],
  };
}

function stagePatch() {
  return {
    version: 2, seed: 9,
    blocks: [
      block('st', 'source.stage', 0, 0, { keepParticles: 1 }),
      block('em', 'power.emitter', -6, 0, { angle: 0, speed: 1, selfPoweredMode: 1 }),
      block('t1', 'source.tone', 8, 0),
      block('pw', 'power.power', 2, -3), // powers the stage alone: its inner world plays
    ],
    macros: [{
      block: 'st',
      blocks: [
        block('i1', 'input.stage-in', 0, 0),
        block('t1', 'source.tone', 3, 0, { waveform: 1 }),
        block('e1', 'power.emitter', -5, 0, { angle: 0, selfPoweredMode: 1, rate: 3 }),
        block('s1', 'source.sample', 3, 8),
        block('f1', 'fx.filter', 5, 0),
        block('p1', 'power.power', 3, 11), // plays the stage's sample
      ],
    }],
  };
}

function documentFile(name) {
  return JSON.parse(fs.readFileSync(path.join(root, 'web/patches', name), 'utf8'));
}

const seconds = (s) => 48000 * s;
const tone = typeOf('source.tone');

export const cases = [
  {
    name: 'every block type',
    patch: everyTypePatch(),
    frames: seconds(3),
    calls: unevenCalls,
    shows: { gateOn: [9] },
    actions: [
      push(0, { type: Cmd.Press, id: 9, value: 1 }),
      push(20000, { type: Cmd.MoveBlock, id: 10, x: 7, y: 3, at: 20100 }),
      push(40000, { type: Cmd.RemoveBlock, id: 20, at: 40500 }),
      push(60000, { type: Cmd.WorldPower, value: 0, x: 1, at: 60000 }),
      push(70000, { type: Cmd.WorldPower, value: 1, at: 70001 }),
      push(90000, { type: Cmd.Reset, at: 90000 }),
    ],
  },
  {
    name: 'emitters, prisms, lasers and logic',
    patch: worldPatch(),
    frames: seconds(4),
    calls: unevenCalls,
    actions: [
      push(30000, { type: Cmd.Tempo, value: 140, x: 0, y: 1, at: 30011 }),
      push(50000, { type: Cmd.SetParam, id: 1, param: paramOf('power.emitter', 'angle'), value: 15, at: 50123 }),
      push(80000, { type: Cmd.AddBlock, id: 40, blockType: tone, x: 12, y: 0, at: 80000 }),
      push(120000, { type: Cmd.SetMaster, value: 0.5, at: 120000 }),
    ],
  },
  {
    name: 'LFOs, controllers and notes',
    patch: lfoAndNotesPatch(),
    frames: seconds(3),
    calls: [128, 129, 1023, 1025, 4096, 5],
    actions: [
      push(0, { type: Cmd.NoteOn, id: 1, blockType: typeOf('input.midi-controller'), param: 60, value: 0.8, at: 100 }),
      push(0, { type: Cmd.NoteOn, id: 1, blockType: typeOf('input.midi-controller'), param: 64, value: 0.7, at: 2000 }),
      push(30000, { type: Cmd.NoteExpression, id: 1, blockType: typeOf('input.midi-controller'), param: 60, y: 0, value: 1.5, at: 30001 }),
      push(60000, { type: Cmd.NoteOff, id: 1, blockType: typeOf('input.midi-controller'), param: 60, at: 60005 }),
      push(70000, { type: Cmd.NoteOn, id: 0, blockType: typeOf('input.touchpad'), param: 67, value: 1, at: 70000 }),
      push(100000, { type: Cmd.NoteOff, id: 0, blockType: typeOf('input.touchpad'), param: 67, at: 100000 }),
      push(110000, { type: Cmd.NoteOff, id: 1, blockType: typeOf('input.midi-controller'), param: 64, at: 110000 }),
    ],
  },
  {
    name: 'samples attached to every sample-playing type',
    patch: samplesPatch(),
    frames: seconds(3),
    calls: unevenCalls,
    samples: [sampleAudio(24000, 1, true), sampleAudio(9000, 2, false), sampleAudio(4800, 3, true)],
    actions: [
      attach(128, 1, 0, 44100),
      attach(128, 2, 1),
      attach(128, 3, 2, 96000),
      attach(128, 4, 0),
      attach(128, 5, 2, 48000),
      // Every sample-playing block is held down; the sample player is let go and pressed again
      // after its new sample.
      ...[1, 2, 3, 4].map((id) => push(128, { type: Cmd.Press, id, value: 1 })),
      push(50000, { type: Cmd.Press, id: 1, value: 0, at: 50000 }),
      attach(70000, 1, 1),
      attach(70000, 99, 1),
      push(90000, { type: Cmd.Press, id: 1, value: 1, at: 90000 }),
    ],
    shows: { gateOn: [1, 2, 3, 4], playheads: [1, 2, 3, 4] },
  },
  {
    name: 'stage with inner engine, view and stage samples',
    patch: stagePatch(),
    frames: seconds(3),
    calls: unevenCalls,
    samples: [sampleAudio(12000, 4, false)],
    actions: [
      view(0, 1),
      attach(128, 4, 0, 0, 1),
      push(30000, { type: Cmd.AddBlock, id: 20, blockType: tone, x: 0, y: 4, at: 30100 }, 1),
      push(60000, { type: Cmd.RemoveBlock, id: 1, at: 60000 }),
      push(70000, { type: Cmd.AddBlock, id: 21, blockType: tone, x: 1, y: 1, at: 70000 }, 1),
      view(80000, 0),
    ],
    shows: { gateOn: [1], playheads: [4] },
  },
  {
    name: 'eight stages, each rendering its own world',
    patch: {
      version: 2, seed: 21,
      blocks: [
        block('em', 'power.emitter', -10, 0, { angle: 0, speed: 2, selfPoweredMode: 1, rate: 4 }),
        ...Array.from({ length: 8 }, (_, i) => block(`s${i}`, 'source.stage', 4 * i, (i % 2) * 3, { keepParticles: i % 2 })),
        // One power under each even stage: those play their worlds, the odd ones stay stopped.
        ...Array.from({ length: 4 }, (_, i) => block(`p${i}`, 'power.power', 8 * i, -5)),
      ],
      macros: Array.from({ length: 8 }, (_, i) => ({
        block: `s${i}`,
        blocks: [
          block('e1', 'power.emitter', -5, 0, { angle: 10 * i, selfPoweredMode: 1, rate: 2 + i }),
          block('t1', 'source.tone', 3, 0, { transpose: i }),
          block('g1', 'power.gate', 0, 4),
          block('c1', 'power.counter', 3, 4),
        ],
      })),
    },
    frames: seconds(2),
    calls: [4096, 1000, 17],
    actions: [view(0, 3), view(50000, 8), push(60000, { type: Cmd.WorldPower, value: 0, x: 0, at: 60000 }),
      push(70000, { type: Cmd.WorldPower, value: 1, at: 70000 })],
    shows: { gateOn: [2, 4, 6, 8] },
  },
  {
    name: 'engine input through the test sine',
    patch: {
      version: 2, seed: 2,
      blocks: [block('a1', 'source.audio-in', 0, 0), block('d1', 'fx.distortion', 3, 0, { drive: 0.7 }),
        block('m1', 'source.microphone', 0, 8), block('p1', 'fx.phaser', 3, 8)],
    },
    input: { frequency: 441.5, gain: 0.5 },
    frames: seconds(2),
    calls: [128, 441, 3000],
    actions: [],
  },
  {
    name: 'the test sine through every filter, modulation and delay effect',
    patch: {
      version: 2, seed: 6,
      blocks: [block('a1', 'source.audio-in', 0, 0),
        ...['fx.eq', 'fx.filter', 'fx.auto-wah', 'fx.chomp', 'fx.bit-crusher', 'fx.chopper', 'fx.phaser', 'fx.volume',
          'fx.chorus', 'fx.reverb', 'fx.stereo-delay', 'fx.pitch-shifter']
          .map((type, i) => block(`x${i}`, type, 3 * (i + 1), 0, { mix: 0.7 }))],
    },
    input: { frequency: 330.25, gain: 0.8 },
    frames: seconds(2),
    calls: [128, 1023, 2500],
    actions: [push(40000, { type: Cmd.SetParam, id: 12, param: paramOf('fx.stereo-delay', 'delayTime'), value: 0.1, at: 40000 })],
  },
  ...[8000, 44100, 96000].map((sampleRate) => ({
    name: `every block type at ${sampleRate} Hz`,
    sampleRate,
    patch: everyTypePatch(),
    frames: sampleRate,
    calls: unevenCalls,
    actions: [push(0, { type: Cmd.Tempo, value: 77, at: 5000 }), push(0, { type: Cmd.Press, id: 9, value: 1 }),
      push(0, { type: Cmd.Press, id: 10, value: 1, at: sampleRate / 4 })],
    shows: { gateOn: [9, 10] },
  })),
  {
    name: 'a full command ring',
    // A powered tone plays through the filter whose frequency the changes sweep.
    patch: { version: 2, seed: 4, blocks: [block('f1', 'fx.filter', 0, 0), block('t1', 'source.tone', 3, 0),
      block('pw', 'power.power', 6, 0)] },
    frames: 48000,
    calls: [480],
    // Half a second of parameter changes pushed at once: the ring takes 1,024 of them.
    actions: Array.from({ length: 1100 }, (_, i) => push(480, { type: Cmd.SetParam, id: 1, param: 0, value: 200 + i, at: 480 + 20 * i })),
    shows: { gateOn: [2] },
  },
  {
    // The laser turns once in 2.4 s at 100 beats a minute and plays each of the eight tones.
    name: 'page patch 04-rotating-sequencer.veskmurl',
    patch: documentFile('04-rotating-sequencer.veskmurl'),
    frames: seconds(3),
    calls: unevenCalls,
    actions: [],
    shows: { gateOn: [3, 4, 5, 6, 7, 8, 9, 10] },
  },
  {
    // Computer keys held on the preset's keyboard play both of its tones.
    name: 'page patch 01-computer-keys-2-tones.veskmurl',
    patch: documentFile('01-computer-keys-2-tones.veskmurl'),
    frames: seconds(2),
    calls: unevenCalls,
    actions: [push(0, { type: Cmd.NoteOn, blockType: typeOf('input.computer-keyboard'), param: 60, value: 1 }),
      push(seconds(1), { type: Cmd.NoteOff, blockType: typeOf('input.computer-keyboard'), param: 60 })],
    shows: { gateOn: [2, 3] },
  },
  {
    // A chord on the preset's MIDI controller plays both of its tones.
    name: 'page patch 02-midi-keys-2-tones.veskmurl',
    patch: documentFile('02-midi-keys-2-tones.veskmurl'),
    frames: seconds(2),
    calls: unevenCalls,
    actions: [60, 64, 67].map((note) => push(0, { type: Cmd.NoteOn, blockType: typeOf('input.midi-controller'), param: note, value: 0.8 })),
    shows: { gateOn: [2, 3] },
  },
  {
    // The powered microphone plays its input; the recorder beside it waits for a recording.
    name: 'page patch 03-microphone-recorder.veskmurl',
    patch: documentFile('03-microphone-recorder.veskmurl'),
    input: { frequency: 220.5, gain: 0.5 },
    frames: seconds(2),
    calls: unevenCalls,
    actions: [],
    shows: { gateOn: [1] },
  },
  {
    // Four counters step through their patterns, each gating its tone.
    name: 'page patch 05-step-sequencer.veskmurl',
    patch: documentFile('05-step-sequencer.veskmurl'),
    frames: seconds(3),
    calls: unevenCalls,
    actions: [],
    shows: { gateOn: [11, 12, 13, 14] },
  },
  {
    // The prism's fan, the chance melody and the bass all play.
    name: 'page patch 06-self-playing-scene.veskmurl',
    patch: documentFile('06-self-playing-scene.veskmurl'),
    frames: seconds(4),
    calls: unevenCalls,
    actions: [],
    shows: { gateOn: [7, 8, 9, 12, 15] },
  },
  {
    // The effect build's patch: the input passes through its audio-in block.
    name: 'page patch fx.patch.json',
    patch: documentFile('fx.patch.json'),
    input: { frequency: 220.5, gain: 0.5 },
    frames: seconds(3),
    calls: unevenCalls,
    actions: [],
  },
];

/// The case as the native compiler reads it.
export function caseDocument(c) {
  return { sampleRate: c.sampleRate ?? 48000, seed: 1, frames: c.frames, calls: c.calls, input: c.input ?? null,
    patch: c.patch, actions: c.actions, samples: c.samples ?? [] };
}
