#include "DelayLine.h"

#include "veskmurl/Convert.h"

#include <cmath>

namespace veskmurl::dsp {

float delayTap(const DelayLineView& line, double delaySamples)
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

void delayWrite(DelayLineView& line, float value)
{
    line.data[line.writeIndex & line.mask] = flushTiny(value);
    ++line.writeIndex;
}

float ringStep(FeedbackRing& ring, float value)
{
    const float out = ring.values[ring.index];
    ring.values[ring.index] = value;
    ring.index = (ring.index + 1) & (kFeedbackRingLength - 1);
    return out;
}

const double reverbCombTunings[8] = {
    1557.0 / 44100.0, 1617.0 / 44100.0, 1491.0 / 44100.0, 1422.0 / 44100.0,
    1277.0 / 44100.0, 1356.0 / 44100.0, 1188.0 / 44100.0, 1116.0 / 44100.0,
};

const double reverbAllpassFrequencies[4] = { 225.0, 556.0, 441.0, 341.0 };

} // namespace veskmurl::dsp
