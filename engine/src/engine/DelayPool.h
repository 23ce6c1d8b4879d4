#pragma once
// A pool of delay-line instances for one delay effect type, sized at construction.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace veskmurl::dsp {

struct DelayPool
{
    int32_t linesPerInstance = 0;
    int32_t instances = 0;
    uint32_t lineLength = 0; // a power of two
    std::vector<float> samples; // instances x linesPerInstance x lineLength
    std::vector<int16_t> owners; // node slot per instance, -1 when free

    /// Allocates and clears every line (construction only).
    void init(int32_t lines, int32_t count, uint32_t length);
    /// First line of instance b, line i.
    float* line(int32_t b, int32_t i)
    {
        return samples.data() + (static_cast<size_t>(b) * static_cast<size_t>(linesPerInstance) + static_cast<size_t>(i)) * lineLength;
    }
};

/// Smallest power of two, at least 2, not below `minimum`.
uint32_t delayLineLength(double minimum);

} // namespace veskmurl::dsp
