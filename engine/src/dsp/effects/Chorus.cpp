// The chorus: two modulated lines that feed each other crosswise; the left output feeds the right
// line at once, the right output returns to the left line through the 128-frame ring.
#include "veskmurl/Engine.h"

#include "dsp/ModOscillator.h"
#include "dsp/effects/SectionHelpers.h"

namespace veskmurl::dsp {

void renderChorus(ChorusState& s, float* left, float* right, int32_t frames, const WavetableBank* bank)
{
    if (s.lines[0].length == 0)
        return;
    DelayLineView& lineOne = s.lines[0];
    DelayLineView& lineTwo = s.lines[1];
    for (int32_t i = 0; i < frames; ++i)
    {
        // The oscillators give delays in seconds.
        const double d1 = nextModOscillatorValue(s.oscillators[0], bank) * s.sampleRate;
        const double d2 = nextModOscillatorValue(s.oscillators[1], bank) * s.sampleRate;
        const float l = left[i], r = right[i];
        const float in1 = feedbackSafe(static_cast<float>(static_cast<double>(s.lastFeedback) * s.feedback) + l);
        const float y1 = delayTap(lineTwo, d2) + in1;
        delayWrite(lineTwo, in1);
        const float in2 = feedbackSafe(static_cast<float>(static_cast<double>(y1) * s.feedback) + r);
        const float y2 = delayTap(lineOne, d1) + in2;
        delayWrite(lineOne, in2);
        s.lastFeedback = feedbackSafe(ringStep(s.ring, y2));
        right[i] = static_cast<float>(static_cast<double>(y2) * s.wet + static_cast<double>(r) * s.dry);
        left[i] = static_cast<float>(static_cast<double>(l) * s.dry + static_cast<double>(y1) * s.wet);
    }
}

} // namespace veskmurl::dsp
