#pragma once
// Per-type DSP state of one block, derived from its parameters by the refresh and advanced by the
// chain renderer. Each effect family keeps its own record so it can grow on its own.
#include "dsp/Biquad.h"
#include "dsp/DelayLine.h"
#include "dsp/Distortion.h"
#include "dsp/ModOscillator.h"
#include "veskmurl/Maths.h"

#include <cstdint>
#include <type_traits>

namespace veskmurl::dsp {

// ---- Filters and modulation effects -----------------------------------------------------------

struct EqState
{
    BiquadSection sections[8]; // bands 1..4 of the left channel, then bands 1..4 of the right
};

struct FilterState
{
    BiquadSection sections[2]; // left, right
    float outputGain = 1.0f;   // applied after both sections when not exactly 1
};

struct AutoWahState
{
    static constexpr int kRingLength = 128; // the follower compares with itself 128 frames back

    BiquadSection follower;      // left follower section: its coefficients serve both channels
    BiquadSection followerRight; // right follower state
    float ringLeft[kRingLength] = {};
    float ringRight[kRingLength] = {};
    int32_t ringIndexLeft = 0;   // 0..127
    int32_t ringIndexRight = 0;
    BiquadSection sweep[6];      // three low-pass sections per channel, left first
    BiquadSection peak[2];       // one peaking section per channel
    double dry = 1.0, wet = 0.0;
    double attackSpeed = 0.0, releaseSpeed = 0.0; // Hz of the follower low-pass
    double base = 100.0, top = 100.0;             // sweep range, Hz
    double inputBoost = 1.0;
    double sampleRate = 48000.0;
};

struct ChompState
{
    BiquadSection left, right;
    Pcg32 rng;
    double centre = 0.0;  // Hz
    double q = 0.0;
    double gain = 0.0;    // dB
    double sampleRate = 48000.0;
    int64_t frameCounter = 0;
    int64_t nextChange = 0;
    int64_t changeInterval = 0; // frames
};

struct BitCrusherState
{
    double step = 1.0;
    double dry = 1.0, wet = 0.0;
};

struct ChopperState
{
    ModOscillator left, right;
    double dry = 1.0, wet = 0.0;
    double depth = 0.0;
};

struct PhaserState
{
    BiquadSection sections[20]; // ten all-pass sections left, then ten right
    ModOscillator left, right;  // sweep frequencies in Hz
    double dry = 1.0, wet = 0.0;
    double allpassQ = 1.0;
    double sampleRate = 48000.0;
};

struct VolumeState
{
    double gain = 1.0;
};

struct VibratoState
{
    double depth = 0.0; // cents
    double rate = 0.0;  // Hz
};

// ---- Delay effects ----------------------------------------------------------------------------

struct ReverbState
{
    DelayLineView lines[8];      // one per comb: left combs 0..3, right combs 4..7
    BiquadSection damping[8];
    FeedbackRing rings[8];
    BiquadSection allpass[8];    // four left, four right
    double dry = 1.0, wet = 0.0;
    double roomSize = 0.0;       // comb feedback
    double sampleRate = 48000.0;
};

struct StereoDelayState
{
    DelayLineView lines[3];      // left delay, right delay, right pre-delay
    FeedbackRing ring;
    double dry = 1.0, wet = 0.0;
    double feedback = 0.0;
    double currentDelay = 0.0, targetDelay = 0.0; // seconds
    double smoothing = 0.0;      // per-frame glide coefficient (50 ms)
    double sampleRate = 48000.0;
};

struct ChorusState
{
    DelayLineView lines[4];      // only the first two are used
    FeedbackRing ring;
    ModOscillator oscillators[2]; // delays in seconds; phase offsets 0 and 0.5
    double dry = 0.0, wet = 1.0;
    double feedback = 0.0;
    double sampleRate = 48000.0;
    float lastFeedback = 0.0f;
};

struct PitchShifterState
{
    DelayLineView lines[4];      // left A, right A, left B, right B
    ModOscillator a, b, crossfade;
    double dry = 1.0, wet = 0.0;
    double sampleRate = 48000.0;
};

// ---- Sources ----------------------------------------------------------------------------------

struct SourceState
{
    double gateLevel = 0.0;       // source.microphone played by notes: 0..1
    int32_t grainCountdown = 0;   // source.granular: frames to the next grain
    int32_t nextGrain = 0;        // grain slot the next grain takes
};

struct NodeDsp
{
    NodeDsp() : eq() {}

    uint8_t refreshed = 0;    // set by every refresh; a block never refreshed is initialising
    ModOscillator modulation; // fx.vibrato, fx.scuzz: keeps running while the block is in no chain
    VibratoState vibrato;
    SourceState source;

    // The state of the block's own effect type: a block has one type, so the records share their
    // storage. `prepareEffectState` starts the record of the type when the block is added; a
    // reset node holds the equaliser's.
    union
    {
        EqState eq;
        FilterState filter;
        AutoWahState autoWah;
        ChompState chomp;
        BitCrusherState bitCrusher;
        ChopperState chopper;
        PhaserState phaser;
        VolumeState volume;
        DistortionState distortion;
        ReverbState reverb;
        StereoDelayState stereoDelay;
        ChorusState chorus;
        PitchShifterState pitchShifter;
    };
};

// Nodes are reset and copied as plain bytes.
static_assert(std::is_trivially_copyable<NodeDsp>::value, "effect records hold no resources");

/// Starts the effect record of block type `type` with its defaults (the other records' storage is
/// reused). Call when a block is added, before its pool instance is bound. No allocation.
void prepareEffectState(NodeDsp& dsp, uint16_t type);

} // namespace veskmurl::dsp
