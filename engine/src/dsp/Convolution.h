#pragma once
// Zero-latency non-uniform partitioned convolution for fx.convolver.
// (Placeholder shape; the full convolver replaces it.)
#include <cstdint>

namespace veskmurl::dsp {

class ConvolutionKernel
{
public:
    /// Sizes and zeroes every buffer for impulses of up to `length` samples (allocates).
    void init(int length) { capacity = length < 1024 ? 1024 : length; }
    /// Loads an impulse (right may be null), resampled from impulseRate to engineRate.
    void build(const float* left, const float* right, uint32_t frames, double impulseRate, double engineRate)
    {
        (void) left; (void) right; (void) frames; (void) impulseRate; (void) engineRate;
        activeLength = 0;
    }
    int capacity = 0;
    int activeLength = 0;
};

class ConvolverState
{
public:
    void init(int maxTailPartitions) { tailPartitions = maxTailPartitions; }
    void reset() {}
    int tailPartitions = 0;
};

/// Fills `frames` samples of the synthetic default impulse response.
inline void makeDefaultImpulse(float* left, float* right, int frames, double sampleRate)
{
    (void) sampleRate;
    for (int i = 0; i < frames; ++i)
        left[i] = right[i] = 0.0f;
}

} // namespace veskmurl::dsp
