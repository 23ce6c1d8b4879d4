#pragma once
// Sample or impulse audio handed to a block by Engine::attachSample.
#include <cstdint>

namespace veskmurl::dsp {

struct SampleView
{
    const float* left = nullptr;
    const float* right = nullptr; // null: use left
    uint32_t frames = 0;
    double sampleRate = 0.0;      // 0 or less: the engine's rate
};

} // namespace veskmurl::dsp
