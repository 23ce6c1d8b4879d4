#pragma once
// One voice of an audio source (9 per block): the note it plays, its envelope, its gain and its
// pitch. The note code starts, releases and pitches voices; the chain renderer advances them.
#include "dsp/Oscillator.h"
#include "dsp/VoiceDsp.h"
#include "dsp/WavetableVoice.h"
#include "veskmurl/Maths.h"

#include <cstdint>

namespace veskmurl::dsp {

enum class EnvelopeStage : uint8_t
{
    Off = 0,
    Attack = 1,
    Decay = 2,
    Sustain = 3,
    Release = 4,
};

struct Voice
{
    uint8_t active = 0;       // the note is held
    int32_t controller = 0;   // controller block id, 0 for power
    int32_t note = -1;        // -1: the source's base pitch
    int32_t channel = 0;
    double bend = 0.0;        // semitones
    double noteOffset = 0.0;  // semitones added by note modifiers
    int32_t startTick = 0;
    uint64_t startStamp = 0;  // larger = started later
    uint64_t releaseStamp = 0;

    // Envelope, in seconds (sustain is a level) and the rate it counts in.
    double attack = 0.01, decay = 0.5, sustain = 0.5, release = 0.01;
    double envelopeRate = 48000.0;
    double envelopeLevel = 0.0;
    double releaseLevel = 0.0; // level at which the release began
    EnvelopeStage stage = EnvelopeStage::Off;

    VoiceDsp dsp;
    Oscillator oscillator;     // source.tone
    WavetableVoice wavetable;  // source.wavetable
    // Noise voices; re-seeded per block and voice when a source.noise is added.
    Pcg32 rng { 0xea1b84321029ee21ULL, 0xb47c73972972b7b7ULL };

    double samplePosition = 0.0; // frames into the attached sample
    uint8_t samplePlaying = 0;   // sample types: a sample was attached when the voice started

    // Gains: the renderer moves `gain` towards `targetGain`; velocity sets all three, pressure
    // moves the target between the velocity gain and 1.
    double gain = 1.0, velocityGain = 1.0, targetGain = 1.0;
    double slide = 1.0;          // one-pole slide coefficient, 1 = open
    double slideState = 0.0;     // the slide filter's memory
    double granularSlide = -1.0; // position 0..1 in the sample, -1 = none

    // Pitch: Hz for tone and wavetable voices, a playback ratio for sample types and granular.
    double frequency = 0.0;
    double glideTarget = 0.0;
    double glideStep = 0.0;      // per sample
    int32_t glideSamplesLeft = 0;
};

constexpr int kVoicesPerNode = 9;

} // namespace veskmurl::dsp
