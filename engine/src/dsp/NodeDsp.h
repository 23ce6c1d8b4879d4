#pragma once
// Per-type DSP state of one block, derived from its parameters by the refresh and advanced by the
// chain renderer. Each effect family keeps its own record so it can grow on its own.
#include <cstdint>

#if __has_include("dsp/DelayLine.h")
#include "dsp/DelayLine.h"
#else
namespace veskmurl::dsp {
// Until the delay effects land: the view the pools bind (same layout as theirs).
struct DelayLineView
{
    float* data = nullptr;
    uint32_t length = 0;
    uint32_t mask = 0;
    uint32_t writeIndex = 0;
};
inline DelayLineView makeDelayLineView(float* data, uint32_t length)
{
    DelayLineView v;
    v.data = data;
    v.length = length;
    v.mask = length == 0 ? 0 : length - 1;
    return v;
}
} // namespace veskmurl::dsp
#endif

namespace veskmurl::dsp {

/// fx.vibrato and fx.scuzz: the pitch modulator, which keeps running while the block is in no chain.
struct PitchModulationState
{
    double phase = 0.0; // 0..1
    double rate = 0.0;  // Hz
};

struct ReverbState
{
    DelayLineView lines[8];
};

struct StereoDelayState
{
    DelayLineView lines[3];
};

struct ChorusState
{
    DelayLineView lines[4];
};

struct PitchShifterState
{
    DelayLineView lines[4];
};

struct NodeDsp
{
    PitchModulationState modulation;
    ReverbState reverb;
    StereoDelayState stereoDelay;
    ChorusState chorus;
    PitchShifterState pitchShifter;
};

} // namespace veskmurl::dsp
