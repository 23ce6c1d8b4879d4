// The reverb: eight damped feedback combs (four per channel) into four all-pass sections per
// channel. Each comb's feedback returns through a 128-frame ring.
#include "veskmurl/Engine.h"

#include "dsp/effects/SectionHelpers.h"

namespace veskmurl::dsp {

namespace {

// The damping low-passes (0 dB resonance, that is Q 1) peak at 2 / sqrt(3), about 1.155, just
// below their cut-off, so a comb whose feedback exceeds sqrt(3) / 2 (about 0.866) grows without
// bound around that frequency. Room sizes up to this cap keep the loop gain at most 0.98; larger
// ones (the top of the room-size range) ring as long as the cap allows instead of running away.
constexpr double kMaxCombFeedback = 0.85;

} // namespace

void renderReverb(ReverbState& s, float* left, float* right, int32_t frames)
{
    if (s.lines[0].length == 0)
        return;
    const double feedback = s.roomSize < kMaxCombFeedback ? s.roomSize : kMaxCombFeedback;
    double combDelay[8];
    for (int k = 0; k < 8; ++k)
        combDelay[k] = reverbCombTunings[k] * s.sampleRate;
    for (int32_t i = 0; i < frames; ++i)
    {
        const float l = left[i], r = right[i];
        float sumL = 0.0f, sumR = 0.0f;
        for (int k = 0; k < 8; ++k)
        {
            const float input = k < 4 ? l : r;
            const float x = delayTap(s.lines[k], combDelay[k]);
            const auto y = static_cast<float>(biquadStep(s.damping[k], x));
            const float fb = ringStep(s.rings[k], y);
            delayWrite(s.lines[k], feedbackSafe(static_cast<float>(static_cast<double>(fb) * feedback) + input));
            if (k < 4)
                sumL += y;
            else
                sumR += y;
        }
        for (int k = 0; k < 4; ++k)
            sumL = stepSection(s.allpass[k], sumL);
        for (int k = 4; k < 8; ++k)
            sumR = stepSection(s.allpass[k], sumR);
        left[i] = static_cast<float>(static_cast<double>(l) * s.dry + static_cast<double>(sumL) * s.wet);
        right[i] = static_cast<float>(static_cast<double>(r) * s.dry + static_cast<double>(sumR) * s.wet);
    }
}

} // namespace veskmurl::dsp
