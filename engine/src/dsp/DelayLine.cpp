#include "DelayLine.h"

#include "veskmurl/Convert.h"

#include <cmath>

namespace veskmurl::dsp {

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
