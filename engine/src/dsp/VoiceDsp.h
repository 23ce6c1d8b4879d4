#pragma once
// Per-voice oscillator state the chain renderer reads (tone oscillator, wavetable voice).
#include <cstdint>

namespace veskmurl::dsp {

struct VoiceDsp
{
    double phase = 0.0; // oscillator phase, 0..1
};

} // namespace veskmurl::dsp
