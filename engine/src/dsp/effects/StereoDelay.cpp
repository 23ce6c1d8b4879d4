// The ping-pong delay: the left echo after the delay time, the right one after twice that (the
// right input first runs through a pre-delay), each echo feeding the other channel's line.
#include "veskmurl/Engine.h"

#include "dsp/effects/SectionHelpers.h"

namespace veskmurl::dsp {

void renderStereoDelay(StereoDelayState& s, float* left, float* right, int32_t frames)
{
    if (s.lines[0].length == 0)
        return;
    DelayLineView& leftLine = s.lines[0];
    DelayLineView& rightLine = s.lines[1];
    DelayLineView& preDelay = s.lines[2];
    for (int32_t i = 0; i < frames; ++i)
    {
        // The delay time glides towards its target, which bends the echoes' pitch while it moves.
        s.currentDelay = (s.targetDelay - s.currentDelay) * s.smoothing + s.currentDelay;
        const double d = s.currentDelay * s.sampleRate;
        const float a = delayTap(leftLine, d);
        const float b = delayTap(rightLine, d);
        const float c = delayTap(preDelay, d);
        const float aLate = ringStep(s.ring, a);
        const float l = left[i], r = right[i];
        delayWrite(leftLine, feedbackSafe(static_cast<float>(static_cast<double>(b) * s.feedback) + l));
        delayWrite(preDelay, feedbackSafe(r));
        delayWrite(rightLine, feedbackSafe(static_cast<float>(static_cast<double>(aLate) * s.feedback) + c));
        left[i] = static_cast<float>(static_cast<double>(l) * s.dry + static_cast<double>(a) * s.wet);
        right[i] = static_cast<float>(static_cast<double>(r) * s.dry + static_cast<double>(b) * s.wet);
    }
}

} // namespace veskmurl::dsp
