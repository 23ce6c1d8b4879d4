#pragma once
// The band-limited oscillator of a tone voice: a sine, or two neighbouring ranges of the
// WavetableBank's square, triangle or sawtooth crossfaded by pitch.
#include <cstdint>

namespace veskmurl::dsp {

class WavetableBank;

struct Oscillator
{
    const WavetableBank* bank = nullptr;
    const float* lower = nullptr;     // one period of size floats
    const float* upper = nullptr;
    double crossfade = 0.0;           // weight of the upper table
    uint32_t size = 0;                // the bank's table length (a power of two); 0 until set up
    double phase = 0.0;               // table samples, 0 <= phase < size
    double increment = 0.0;           // size x frequency / bank sample rate
    double frequency = 0.0;           // Hz
    uint8_t waveform = 0;             // 0 sine; 1 square, 2 triangle, 3 sawtooth

    /// Re-binds the oscillator to `hz` and `wavetables` (may be null): size and increment from the
    /// bank, and for waveform 1..3 the two tables for that frequency. Audio thread; no allocation.
    void setup(double hz, const WavetableBank* wavetables);

    /// One sample in -1..1, then the phase advances by the increment. An oscillator never set up
    /// up with a bank (size 0) gives 0. Audio thread; no allocation.
    double next();

    /// next() at the frequency shifted by `cents`, with tables chosen for that frequency; only the
    /// phase keeps the shifted step. 0 cents, or no bank, is next() itself.
    double nextDetuned(double cents);

    /// What a silent voice 0 does per frame: the phase runs on, nothing is read.
    void advanceSilent();
};

} // namespace veskmurl::dsp
