#pragma once
// LFO state: the parameters of a block that an LFO currently drives, and the fx.lfo's own phase.
#include <cstdint>

namespace veskmurl::dsp {

struct NodeLfo
{
    uint32_t drivenMask = 0;  // bit p: parameter p is driven by an LFO
    double base[15] {};       // the values the LFO moves around
    double phase = 0.0;       // fx.lfo: 0..1, free-running mode
    float targetId = 0.0f;    // monitors of the fx.lfo
    float targetParam = 0.0f;
    float targetValue = 0.0f;
};

} // namespace veskmurl::dsp
