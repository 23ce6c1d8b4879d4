import { test } from 'node:test';
import assert from 'node:assert/strict';
import { blockCatalogue } from '../../../src/generated/blocks.gen-1IsnkuPv.js';
import { UiBlock } from '../../../src/canvas/forms/UiBlock.js';
import { formSummary } from './formSummary.mjs';

const formOf = (type, params = {}, context = { insideDeliverables: true }) =>
  new UiBlock({ type, id: 1, params, context }).UpdateOptionsForm();

// Every type's form with default parameters inside the deliverables: the title, then one line per
// row (type, name:setting, range, q quantised, c centred, log, = the text shown for the value).
const defaultForms = {
  'source.audio-in': [
   "Audio Input",
   "slider Gain:gainDb -40..6 = +0.0 dB"
  ],
  'source.granular': [
   "Granular",
   "waveslider Location:region 0..0 = 0",
   "sample Sample \"Fuzz Pad 2\" by \"VeskMurl\"",
   "slider Spread:spread 0..4 = 1.5",
   "slider Grain Size:grainlength 0.03..0.6 = 0.25",
   "slider Density:density 2..10 q = 10"
  ],
  'source.microphone': [
   "Audio Input",
   "slider Gain:gainDb -40..6 = +0.0 dB"
  ],
  'source.noise': [
   "Noise",
   "buttons Wave:waveform string [White, Pink, Brown] = 2"
  ],
  'source.recorder': [
   "Recorder",
   "waveregion Recording 0..10 \"No Sample\" [startPosition=0, endPosition=0, loopStart=0, loopEnd=0]",
   "switches Loop[Reverse:reverse=off, Looping:loop=on]",
   "slider Playback:playbackRate -24..24 c = 0",
   "action download \"Download Recording\""
  ],
  'source.sample': [
   "Sample",
   "waveregion Region 0..0 [startPosition=0, endPosition=0, loopStart=0, loopEnd=0]",
   "sample Sample \"TEUFELSBERG\" by \"Example Recording Studio\"",
   "switches Loop[Reverse:reverse=off, Looping:loop=on]",
   "slider Playback:playbackRate -24..24 c = 0"
  ],
  'source.sample-gen': [
   "SampleGen",
   "waveregion Wave 0..0 \"Generating Wave\" [startPosition=0, endPosition=0, loopStart=0, loopEnd=0]",
   "slider Sound:sound 1..999 q = #1",
   "switches Loop[Reverse:reverse=off, Looping:loop=on]",
   "slider Playback:playbackRate -24..24 c = 0"
  ],
  'source.stage': [
   "Stage",
   "slider Volume:gainDb -40..6 = +0.0 dB",
   "switches [Keep Particles:keepParticles=off]",
   "action openStage \"Open Stage\""
  ],
  'source.tone': [
   "Tone",
   "slider Note:transpose -48..48 q c = C4",
   "slider Fine:fine -1..1 c = 0",
   "buttons Wave:waveform wave [Sine, Square, Triangle, Saw] = 2"
  ],
  'source.wavetable': [
   "Wavetable",
   "slider Wave:wavePicture 0..1 = 0",
   "slider list Table:table 0..8 q = BELL",
   "slider Position:position 0..1 = 0%",
   "slider Note:transpose -48..48 q c = C4",
   "slider Fine:fine -1..1 c = 0"
  ],
  'fx.arpeggiator': [
   "Arpeggiator",
   "slider list Pattern:pattern 0..3 q = UP",
   "switches [Per Hit:perHit=off, Tempo Sync:sync=on]",
   "slider list Speed:arpDivisionIndex 0..9 q = 1/16",
   "slider Octaves:octaves 1..3 q = 1"
  ],
  'fx.auto-wah': [
   "AutoWah",
   "slider Range:octaves 1..8 = 5",
   "slider Frequency:baseFrequency 50..1200 q = 100",
   "slider Mix:mix 0..1 = 0.3",
   "slider Attack:attack 0.01..2 = 0.75",
   "slider Release:release 0.01..2 = 0.3"
  ],
  'fx.bit-crusher': [
   "Bit Crusher",
   "slider Bits:bits 1..8 = 7",
   "slider Mix:mix 0..1 = 0.5"
  ],
  'fx.chomp': [
   "Chomp",
   "slider Rate:rate 1..100 q = 13",
   "slider Width:Q 0.1..5 = 0.6",
   "slider Gain:gain 0..20 = 15"
  ],
  'fx.chopper': [
   "Chopper",
   "slider Rate:rate 0..50 = 8",
   "slider Depth:depth 0..1 = 1",
   "buttons Wave:waveform wave [Sine, Square, Triangle, Saw] = 2",
   "slider Spread:spread 0..180 = 0"
  ],
  'fx.chord': [
   "Chord",
   "slider Chords:noteBars 0..1 = 0 h110",
   "slider Key:key 0..11 q = C",
   "switches [Smooth:smooth=on]"
  ],
  'fx.chorus': [
   "Chorus",
   "slider Rate:rate 0..5 = 1.5",
   "slider Delay Time:delayTime 0.5..8 = 1.5",
   "slider Depth:depth 0..1 = 0.75",
   "slider Feedback:feedback 0..0.496 = 0.4"
  ],
  'fx.compressor': [
   "Compressor",
   "slider Level:compMeter -60..0 = -24.0 dB",
   "slider Ratio:ratio 1..20 = 4.0 : 1",
   "slider Knee:knee 0..40 = +10.0 dB",
   "slider Attack:attackMs 1..1000 log = 3 ms",
   "slider Release:releaseMs 10..1000 log = 250 ms",
   "slider Makeup:makeup -24..24 c = 0.0 dB"
  ],
  'fx.convolver': [
   "Convolution",
   "waveimage Wave",
   "sample Sample \"BUILT-IN HALL\" by \"VeskMurl\"",
   "slider Mix:mix 0..1 = 0.5"
  ],
  'fx.distortion': [
   "Distortion",
   "slider Drive:drive 0.1..1 = 0.65",
   "slider Mix:mix 0..1 = 0.75"
  ],
  'fx.envelope': [
   "Envelope",
   "ADSR [attack 0.01..5=1, decay 0.01..5=0.5, sustain 0..1=0.7, release 0.01..5=1]"
  ],
  'fx.eq': [
   "EQ",
   "parametric Filter [frequency_1 20..20000=50 gain_1 -50..50=0 Q_1 20..1=1; frequency_2 20..20000=440 gain_2 -50..50=0 Q_2 14..0.5=1; frequency_3 20..20000=2000 gain_3 -50..50=0 Q_3 14..0.5=2.5; frequency_4 20..20000=10000 gain_4 -50..50=0 Q_4 20..1=1]"
  ],
  'fx.filter': [
   "Filter",
   "parametric Filter [frequency 20..20000=440 gain -35..35=0 Q 14..0.5=1; frequency 20..20000=440 gain -35..35=0 Q 14..0.5=1; frequency 20..20000=440 gain -35..35=0 Q 14..0.5=1; frequency 20..20000=440 gain -35..35=0 Q 14..0.5=1]",
   "buttons Type:type filter [Peak, Low pass, High pass, Band pass] = 0"
  ],
  'fx.lfo': [
   "LFO",
   "slider list Target:lfoTarget 0..0 q = NONE",
   "buttons Shape:shape wave [Sine, Square, Triangle, Saw] = 0",
   "switches [Tempo Sync:sync=off]",
   "slider Rate:rate 0.02..20 log = 1.0 HZ",
   "slider Depth:depth 0..1 = 50%",
   "slider Phase:phase 0..1 = 0°"
  ],
  'fx.phaser': [
   "Phaser",
   "slider Rate:rate 0..10 = 1.8",
   "slider Width:depth 1..10 = 3.2",
   "slider Frequency:baseFrequency 10..2000 q = 400",
   "slider Mix:mix 0..1 = 0.5"
  ],
  'fx.pitch-shifter': [
   "Pitch Shifter",
   "slider Pitchshift:pitchOffset -12..12 c = 6.9",
   "slider Mix:mix 0..1 = 0.5"
  ],
  'fx.random-note': [
   "Random Note",
   "slider Notes:noteBars 0..1 = 0 h110",
   "slider Key:key 0..11 q = C",
   "slider Range:noteRange 0..1 = C4 – B4"
  ],
  'fx.reverb': [
   "Reverb",
   "slider Room Size:roomSize 0.1..0.95 = 0.5",
   "slider Dampening:dampening 0.1..1 = 0.7",
   "slider Mix:mix 0..1 = 0.5"
  ],
  'fx.scuzz': [
   "Scuzz",
   "slider Power:depth 1000..10000 q = 1,000",
   "slider Pulverisation:rate 100..10000 q = 100"
  ],
  'fx.stereo-delay': [
   "Stereo Delay",
   "switches [Tempo Sync:sync=off]",
   "slider Delay Time:delayTime 0.05..0.5 = 0.25",
   "slider Feedback:feedback 0..0.9 = 0.4",
   "slider Mix:mix 0..1 = 0.5"
  ],
  'fx.vibrato': [
   "Vibrato",
   "slider Rate:rate 0..20 = 2",
   "slider Depth:depth 0..200 = 20",
   "buttons Wave:waveform wave [Sine, Square, Triangle, Saw] = 2"
  ],
  'fx.volume': [
   "Volume",
   "slider Level:gain -20..20 c = 0"
  ],
  'power.chance': [
   "Chance",
   "slider Chance:chance 0..1 = 50%"
  ],
  'power.counter': [
   "Counter",
   "slider Pattern:counterPattern 0..1 = 0",
   "slider Steps:steps 1..16 q = 8",
   "slider Hits:hits 0..16 q = 3",
   "slider Rotate:rotate 0..15 q = 0",
   "action resetCounter \"Reset\""
  ],
  'power.emitter': [
   "Particle Emitter",
   "slider Angle:angle -180..180 q c = 0",
   "switches [Tempo Sync:sync=off]",
   "slider Fire Rate:rate 1..500 q = 430",
   "slider Offset:offset 0..1 = 0%",
   "slider P. Speed:speed 1..12 = 3",
   "slider Range:range 50..2000 q = 600"
  ],
  'power.gate': [
   "Gate",
   "switches [Invert:invert=off]"
  ],
  'power.laser': [
   "Laser",
   "slider Angle:angle -180..180 q c = 0",
   "switches [Tempo Sync:sync=off, Restart:restart=off]",
   "slider Rotate:rotate -500..500 q c = 0",
   "slider Range:range 50..1200 q = 275"
  ],
  'power.power': [
   "Power",
   "switches [Hits Cut Power:cutByHits=off]"
  ],
  'power.prism': [
   "Prism",
   "slider Angle:angle90 -180..180 q c = 0",
   "slider Rotate:rotate -500..500 q c = 0",
   "slider Streams:streams 1..4 q = 1",
   "slider Spread:spread 0..180 q = 60°"
  ],
  'power.pulse': [
   "Pulse Power",
   "switches [Tempo Sync:sync=off]",
   "slider Pulse length:pulseLength 0.01..2 = 0.15",
   "slider Delay:delay 0..4 = OFF",
   "switches Power[Pulse On:logic=off]"
  ],
  'power.sound-laser': [
   "Sound Laser",
   "slider Level:soundMeter -60..0 = -30.0 dB",
   "slider list Band:band 0..3 q = ALL",
   "slider list Beam on:whenQuieter 0..1 q = WHEN LOUDER",
   "slider Hold:hold 0..2 = 100 ms",
   "slider Angle:angle90 -180..180 q c = 0",
   "slider Range:range 50..1200 q = 150"
  ],
  'power.toggle': [
   "Toggle Power",
   "switches Power[Off/On:logic=off]"
  ],
  'power.void': null,
  'input.computer-keyboard': [
   "Computer Keyboard",
   "switches [Mono/Poly:polyphonic=off fewMany, Silent Keys:keysSetPitch=off]",
   "slider Octave:transpose -3..3 q c = 0",
   "slider Glide:glide 0.001..100 = 5"
  ],
  'input.midi-controller': [
   "MIDI Input",
   "switches [Mono/Poly:polyphonic=off fewMany, MPE:mpe=off, Silent Keys:keysSetPitch=off]",
   "slider Octave:transpose -3..3 q c = 0",
   "slider Glide:glide 0.001..100 = 5",
   "slider Channel:channel 0..16 q = OMNI"
  ],
  'input.stage-in': null,
  'input.touchpad': [
   "Touchpad",
   "slider Key:touchpadKey 0..11 q = C h40",
   "slider list Scale:scale 0..5 q = MAJOR h40",
   "switches [Mono/Poly:polyphonic=on fewMany, In Key:inKey=on, Silent Keys:keysSetPitch=off]",
   "slider Octave:transpose -3..3 q c = 0 h40",
   "slider Pads:touchpadPads 0..1 = 0 h224"
  ],
};

test('every block type has its form (or none) with default parameters', () => {
  assert.equal(Object.keys(defaultForms).length, 47);
  for (const def of blockCatalogue) assert.deepEqual(formSummary(formOf(def.id)), defaultForms[def.id], def.id);
});

// Forms built from stored values: tempo sync, switches that add or remove rows, conversions.
const storedForms = [
  ["power.emitter", {"sync": true, "division": 0.3, "swing": 0.25, "angle": 0, "rate": 10}, [
    "Particle Emitter",
    "slider Angle:angle -180..180 q c = 90",
    "switches [Tempo Sync:sync=on]",
    "slider list Division:divisionIndex 0..12 q = 1/8T",
    "slider Swing:swing 0..1 = 25%",
    "slider Offset:offset 0..1 = 0%",
    "slider Range:range 50..2000 q = 600",
  ]],
  ["power.laser", {"sync": true, "turnBeats": -3}, [
    "Laser",
    "slider Angle:angle -180..180 q c = 0",
    "switches [Tempo Sync:sync=on, Restart:restart=off]",
    "slider list Turn:turnIndex 0..17 q c = ↺ 1/2",
    "slider Range:range 50..1200 q = 275",
  ]],
  ["power.pulse", {"sync": true, "pulseBeats": 2, "delayBeats": 0.5}, [
    "Pulse Power",
    "switches [Tempo Sync:sync=on]",
    "slider list Length:lengthIndex 0..12 q = 1/2",
    "slider list Delay:pulseDelayIndex 0..11 q = 1/8",
    "switches Power[Pulse On:logic=off]",
  ]],
  ["power.pulse", {"delay": 1.5}, [
    "Pulse Power",
    "switches [Tempo Sync:sync=off]",
    "slider Pulse length:pulseLength 0.01..2 = 0.15",
    "slider Delay:delay 0..4 = 1.50 s",
    "switches Power[Pulse On:logic=off]",
  ]],
  ["fx.stereo-delay", {"sync": true, "delayBeats": 0.7}, [
    "Stereo Delay",
    "switches [Tempo Sync:sync=on]",
    "slider list Delay:delayIndex 0..11 q = 1/4T",
    "slider Feedback:feedback 0..0.9 = 0.4",
    "slider Mix:mix 0..1 = 0.5",
  ]],
  ["fx.arpeggiator", {"perHit": true, "pattern": 2}, [
    "Arpeggiator",
    "slider list Pattern:pattern 0..3 q = UP & DOWN",
    "switches [Per Hit:perHit=on]",
    "slider Octaves:octaves 1..3 q = 1",
  ]],
  ["fx.arpeggiator", {"sync": false, "speed": 12.34}, [
    "Arpeggiator",
    "slider list Pattern:pattern 0..3 q = UP",
    "switches [Per Hit:perHit=off, Tempo Sync:sync=off]",
    "slider Speed:speed 1..30 = 12.3 / S",
    "slider Octaves:octaves 1..3 q = 1",
  ]],
  ["fx.lfo", {"sync": true, "division": 10, "rate": 0.5}, [
    "LFO",
    "slider list Target:lfoTarget 0..0 q = NONE",
    "buttons Shape:shape wave [Sine, Square, Triangle, Saw] = 0",
    "switches [Tempo Sync:sync=on]",
    "slider list Rate:lfoDivisionIndex 0..8 q = 2 BARS",
    "slider Depth:depth 0..1 = 50%",
    "slider Phase:phase 0..1 = 0°",
  ]],
  ["input.midi-controller", {"mpe": true, "pressureTo": 0, "isPolyphonic": true}, [
    "MIDI Input",
    "switches [Mono/Poly:polyphonic=on fewMany, MPE:mpe=on, Silent Keys:keysSetPitch=off]",
    "slider Octave:transpose -3..3 q c = 0",
    "switches [Pressure:pressureTo=off, Slide:slideTo=on]",
  ]],
  ["input.computer-keyboard", {"isPolyphonic": true, "keysSetPitch": true}, [
    "Computer Keyboard",
    "switches [Mono/Poly:polyphonic=on fewMany, Silent Keys:keysSetPitch=on]",
    "slider Octave:transpose -3..3 q c = 0",
  ]],
  ["power.counter", {"steps": 4, "hits": 6}, [
    "Counter",
    "slider Pattern:counterPattern 0..1 = 0",
    "slider Steps:steps 1..16 q = 4",
    "slider Hits:hits 0..16 q = 4",
    "slider Rotate:rotate 0..15 q = 0",
    "action resetCounter \"Reset\"",
  ]],
  ["source.stage", {"gain": 0, "keepParticles": 1}, [
    "Stage",
    "slider Volume:gainDb -40..6 = OFF",
    "switches [Keep Particles:keepParticles=on]",
    "action openStage \"Open Stage\"",
  ]],
  ["source.microphone", {"gain": 2}, [
    "Audio Input",
    "slider Gain:gainDb -40..6 = +6.0 dB",
  ]],
  ["fx.compressor", {"attack": 0.0004, "release": 1.5, "threshold": -6, "makeup": 3.25}, [
    "Compressor",
    "slider Level:compMeter -60..0 = -6.0 dB",
    "slider Ratio:ratio 1..20 = 4.0 : 1",
    "slider Knee:knee 0..40 = +10.0 dB",
    "slider Attack:attackMs 1..1000 log = 1 ms",
    "slider Release:releaseMs 10..1000 log = 1.50 s",
    "slider Makeup:makeup -24..24 c = +3.3 dB",
  ]],
  ["source.wavetable", {"table": 3, "position": 0.256, "transpose": -13}, [
    "Wavetable",
    "slider Wave:wavePicture 0..1 = 0",
    "slider list Table:table 0..8 q = GONG",
    "slider Position:position 0..1 = 26%",
    "slider Note:transpose -48..48 q c = B2",
    "slider Fine:fine -1..1 c = 0",
  ]],
  ["power.sound-laser", {"invert": true, "angle": 170, "hold": 1.5}, [
    "Sound Laser",
    "slider Level:soundMeter -60..0 = -30.0 dB",
    "slider list Band:band 0..3 q = ALL",
    "slider list Beam on:whenQuieter 0..1 q = WHEN QUIETER",
    "slider Hold:hold 0..2 = 1.50 s",
    "slider Angle:angle90 -180..180 q c = -100",
    "slider Range:range 50..1200 q = 150",
  ]],
  ["fx.chord", {"smooth": 0, "key": 2}, [
    "Chord",
    "slider Chords:noteBars 0..1 = 0 h110",
    "slider Key:key 0..11 q = D",
    "switches [Smooth:smooth=off]",
  ]],
  ["input.touchpad", {"chromatic": true, "scale": 9, "key": 4}, [
    "Touchpad",
    "slider Key:touchpadKey 0..11 q = E h40",
    "slider list Scale:scale 0..5 q = PENTATONIC h40",
    "switches [Mono/Poly:polyphonic=on fewMany, In Key:inKey=off, Silent Keys:keysSetPitch=off]",
    "slider Octave:transpose -3..3 q c = 0 h40",
    "slider Pads:touchpadPads 0..1 = 0 h224",
  ]],
  ["source.sample-gen", {"sound": 42, "loop": false}, [
    "SampleGen",
    "waveregion Wave 0..0 \"Generating Wave\" [startPosition=0, endPosition=0, loopStart=0, loopEnd=0]",
    "slider Sound:sound 1..999 q = #42",
    "switches Loop[Reverse:reverse=off, Looping:loop=off]",
    "slider Playback:playbackRate -24..24 c = 0",
  ]],
  ["fx.chomp", {"rate": 100}, [
    "Chomp",
    "slider Rate:rate 1..100 q = 100",
    "slider Width:Q 0.1..5 = 0.6",
    "slider Gain:gain 0..20 = 15",
  ]],
  ["source.tone", {"transpose": -1, "waveform": 0}, [
    "Tone",
    "slider Note:transpose -48..48 q c = B3",
    "slider Fine:fine -1..1 c = 0",
    "buttons Wave:waveform wave [Sine, Square, Triangle, Saw] = 0",
  ]],
];

test('forms follow stored values', () => {
  for (const [type, params, expected] of storedForms) assert.deepEqual(formSummary(formOf(type, params)), expected, `${type} ${JSON.stringify(params)}`);
});
