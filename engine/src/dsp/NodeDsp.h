#pragma once
// Per-type DSP state of one block, derived from its parameters by the refresh and advanced by the
// chain renderer. Each effect family keeps its own record so it can grow on its own.
#include "dsp/DelayLine.h"
#include "dsp/ModOscillator.h"

#include <cstdint>

namespace veskmurl::dsp {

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
    ModOscillator modulation; // fx.vibrato, fx.scuzz: keeps running while the block is in no chain
    ReverbState reverb;
    StereoDelayState stereoDelay;
    ChorusState chorus;
    PitchShifterState pitchShifter;
};

} // namespace veskmurl::dsp
