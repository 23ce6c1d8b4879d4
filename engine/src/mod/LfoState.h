#pragma once
// LFO state: the parameters of a block that LFOs currently drive with the values they move
// around, and the fx.lfo's own free-running phase and monitors.
#include <cstdint>

namespace veskmurl::dsp {

struct NodeLfo
{
    static constexpr int kMaxDriven = 32; // one mask bit per parameter number

    uint32_t drivenMask = 0;  // bit p: parameter p is driven by an LFO
    double base[15] {};       // the values the LFOs move around
    double phase = 0.0;       // fx.lfo: cycles 0..1, free-running mode
    int32_t targetId = 0;     // fx.lfo: the block it moved this tick, 0 when none was usable
    int32_t targetParam = 0;
    float targetValue = 0.0f; // fx.lfo: the target parameter's present value
};

} // namespace veskmurl::dsp
