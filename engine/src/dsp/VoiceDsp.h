#pragma once
// Per-voice signal state of the chain renderer beside the voice's oscillators: the noise filters.
#include <cstdint>

namespace veskmurl::dsp {

/// One pink/brown filter set; a noise voice keeps two, one per generator call of a frame.
struct NoiseFilter
{
    double b[7] = {};   // pink: the seven filter stages (b[6] holds the previous call's term)
    double brown = 0.0; // brown: the leaky integrator
};

struct NoiseVoice
{
    NoiseFilter filters[2];
    double previous = 0.0; // the previous frame's mono value
    int32_t type = 2;      // 0 white, 1 pink, 2 brown
};

struct VoiceDsp
{
    NoiseVoice noise; // source.noise (its generator is the voice's rng)
};

} // namespace veskmurl::dsp
