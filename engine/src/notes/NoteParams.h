#pragma once
// Parameter numbers read by the note code, LFOs and the arpeggiator clock (catalogue order; a
// test checks each against the catalogue by key).
namespace veskmurl::dsp::param {

// input.computer-keyboard, input.midi-controller and input.touchpad share their first four.
constexpr int kControllerTranspose = 0; // octaves
constexpr int kControllerGlide = 1;     // seconds
constexpr int kControllerIsPolyphonic = 2;
constexpr int kControllerPolyphonic = 3;
constexpr int kKeyboardKeysSetPitch = 4;
constexpr int kTouchpadKeysSetPitch = 4;
constexpr int kMidiChannel = 4;         // 0 = any, else 1..16
constexpr int kMidiMpe = 5;
constexpr int kMidiPressureTo = 6;
constexpr int kMidiSlideTo = 7;
constexpr int kMidiKeysSetPitch = 10;

// Sources.
constexpr int kToneTranspose = 1;
constexpr int kToneFine = 2;
constexpr int kWavetableTranspose = 2;
constexpr int kWavetableFine = 3;
constexpr int kPlaybackRate = 0;        // granular and the sample types
constexpr int kDetune = 1;
constexpr int kStartPosition = 3;       // sample types, seconds
constexpr int kEndPosition = 4;

// fx.chord: q0..q11 are 0..11.
constexpr int kChordKey = 12;
constexpr int kChordSmooth = 13;

// fx.random-note: w0..w11 are 0..11.
constexpr int kRandomKey = 12;
constexpr int kRandomLow = 13;
constexpr int kRandomHigh = 14;

// fx.arpeggiator.
constexpr int kArpPattern = 0;
constexpr int kArpPerHit = 1;
constexpr int kArpSync = 2;
constexpr int kArpSpeed = 3;            // steps per second
constexpr int kArpDivision = 4;         // beats
constexpr int kArpOctaves = 5;

// fx.envelope.
constexpr int kEnvelopeAttack = 0;
constexpr int kEnvelopeDecay = 1;
constexpr int kEnvelopeSustain = 2;
constexpr int kEnvelopeRelease = 3;

// fx.lfo.
constexpr int kLfoTargetBlock = 1;
constexpr int kLfoTargetParam = 2;
constexpr int kLfoShape = 3;
constexpr int kLfoSync = 4;
constexpr int kLfoRate = 5;             // Hz
constexpr int kLfoDivision = 6;         // beats
constexpr int kLfoDepth = 7;
constexpr int kLfoPhase = 8;            // cycles

} // namespace veskmurl::dsp::param
