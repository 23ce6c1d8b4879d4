#pragma once
// Delay lines of the delay effects: a node sees each of its lines through a view into the
// engine's delay pools, plus the short ring that every feedback path runs through.
#include "veskmurl/Convert.h"

#include <cstdint>

namespace veskmurl::dsp {

/// A power-of-two line inside a delay pool. The write index counts up without wrapping to
/// the length; every access masks it, so the index may wrap around 2^32 without a glitch.
/// A view with length 0 means the block holds no pool instance.
struct DelayLineView
{
    float* data = nullptr;
    uint32_t length = 0;
    uint32_t mask = 0; // length - 1
    uint32_t writeIndex = 0;
};

/// Feedback paths return 128 frames late: the render quantum of a browser audio graph,
/// whose feedback cycles have that delay.
constexpr int kFeedbackRingLength = 128;

struct FeedbackRing
{
    float values[kFeedbackRingLength] = {};
    int index = 0; // 0..127
};

/// Binds a view to `length` samples at `data` (length a power of two, at least 2) with
/// write index 0. Does not clear the samples.
inline DelayLineView makeDelayLineView(float* data, uint32_t length)
{
    DelayLineView v;
    v.data = data;
    v.length = length;
    v.mask = length == 0 ? 0 : length - 1;
    v.writeIndex = 0;
    return v;
}

// The steps every delay effect takes per sample, inline so the effects' loops keep their state in
// registers.

/// Reads the line `delaySamples` behind the write index, linearly interpolated. The delay is
/// clamped to 1 .. mask - 1. Audio thread; never allocates.
inline float delayTap(const DelayLineView& line, double delaySamples)
{
    // The upper bound keeps both interpolation points behind the write position.
    const double highest = static_cast<double>(line.mask) - 1.0;
    double d = delaySamples;
    if (!(d >= 1.0))
        d = 1.0; // also catches NaN
    if (d > highest)
        d = highest;
    // Adding the length keeps r positive; the masks below make the offset vanish.
    const double r = (static_cast<double>(line.writeIndex) - d) + (static_cast<double>(line.mask) + 1.0);
    const int64_t whole = static_cast<int64_t>(r);
    const uint32_t i = static_cast<uint32_t>(whole);
    // The fraction comes from the full-width integer part: once the write index passes
    // 2^32 - length, r exceeds 2^32 and the 32-bit index alone would give a fraction above 1.
    const double e = r - static_cast<double>(whole);
    const float a = line.data[i & line.mask];
    const float b = line.data[(i + 1u) & line.mask];
    return static_cast<float>(static_cast<double>(b - a) * e + static_cast<double>(a));
}

/// Writes one sample (magnitudes below 1e-30 become 0) and advances the write index.
inline void delayWrite(DelayLineView& line, float value)
{
    line.data[line.writeIndex & line.mask] = flushTiny(value);
    ++line.writeIndex;
}

/// Stores `value` and returns the one stored 128 steps earlier.
inline float ringStep(FeedbackRing& ring, float value)
{
    const float out = ring.values[ring.index];
    ring.values[ring.index] = value;
    ring.index = (ring.index + 1) & (kFeedbackRingLength - 1);
    return out;
}

/// Comb delays of the reverb in seconds: left combs 0..3, right combs 4..7.
extern const double reverbCombTunings[8];
/// Centre frequencies in Hz of the reverb's four all-pass sections per channel.
extern const double reverbAllpassFrequencies[4];

} // namespace veskmurl::dsp
