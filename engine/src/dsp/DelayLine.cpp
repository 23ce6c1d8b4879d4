/*
 * Holds the reverb's tuning tables; comb delays are 44.1 kHz sample counts converted to seconds,
 * independent of the engine rate.
 */
#include "DelayLine.h"

#include "veskmurl/Convert.h"

#include <cmath>

namespace veskmurl::dsp {

const double reverbCombTunings[8] = {
    1557.0 / 44100.0, 1617.0 / 44100.0, 1491.0 / 44100.0, 1422.0 / 44100.0,
    1277.0 / 44100.0, 1356.0 / 44100.0, 1188.0 / 44100.0, 1116.0 / 44100.0,
};

const double reverbAllpassFrequencies[4] = { 225.0, 556.0, 441.0, 341.0 };

} // namespace veskmurl::dsp
