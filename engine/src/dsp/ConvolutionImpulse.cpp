#include "dsp/Convolution.h"

#include "veskmurl/Convert.h"
#include "veskmurl/Maths.h"

#include <algorithm>

namespace veskmurl::dsp {
namespace {

// The impulse's own generator: a fixed start state and increment, not the reference seeding.
constexpr uint64_t kImpulseState = 0xcee92b42999d6885ULL;
constexpr uint64_t kImpulseIncrement = 9323;
constexpr double kLog2E = 1.4426950408889634; // e^x = 2^(x log2 e)

} // namespace

void makeDefaultImpulse(float* left, float* right, int frames, double sampleRate)
{
    if (!left || frames <= 0)
        return;
    if (!(sampleRate > 0.0))
    {
        std::fill(left, left + frames, 0.0f);
        if (right)
            std::fill(right, right + frames, 0.0f);
        return;
    }
    Pcg32 noise;
    noise.state = kImpulseState;
    noise.inc = kImpulseIncrement;

    // 12 ms of silence, then a 4 ms fade-in.
    const int64_t silentFrames = saturatingTrunc<int64_t>(sampleRate * 0.012);
    const double fadeFrames = sampleRate * 0.004;
    double yL = 0.0;
    double yR = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        // One-pole low-passed noise whose cut-off falls from 10,500 Hz towards 1,500 Hz.
        const double cutoff = portableExp2((-t * 0.9) * kLog2E) * 9000.0 + 1500.0;
        const double a = portableExp2((cutoff * -6.283185307179586) / sampleRate * kLog2E);
        const double uL = noise.nextUnit24();
        const double uR = noise.nextUnit24();
        yL = (uL + uL - 1.0) * (1.0 - a) + a * yL;
        yR = (uR + uR - 1.0) * (1.0 - a) + a * yR;
        double e = 0.0;
        if (i >= silentFrames)
        {
            // 60 dB (ln 1000 = 6.907755) of decay over 2.4 s, measured from frame 0.
            const double decay = portableExp2((t * -6.907755) / 2.4 * kLog2E);
            e = decay * std::min(static_cast<double>(i - silentFrames) / fadeFrames, 1.0);
        }
        left[i] = static_cast<float>(e * yL);
        if (right)
            right[i] = static_cast<float>(e * yR);
    }
}

} // namespace veskmurl::dsp
