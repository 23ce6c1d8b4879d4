#pragma once
// The sample audio attached to a block (not owned: the caller keeps it alive) and its grains.
#include <cstdint>

namespace veskmurl::dsp {

struct Grain
{
    uint8_t active = 0;
    double position = 0.0; // frames
    double rate = 1.0;
    int32_t age = 0;
    int32_t length = 0;
};

struct NodeSample
{
    static constexpr int kMaxGrains = 12;

    const float* left = nullptr;
    const float* right = nullptr;
    uint32_t frames = 0;
    double sampleRate = 0.0;
    Grain grains[kMaxGrains];
};

} // namespace veskmurl::dsp
