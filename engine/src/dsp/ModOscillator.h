#pragma once
// The low-frequency oscillator record of vibrato, scuzz, chopper, chorus, phaser and pitch shifter.
#include <cstdint>

namespace veskmurl::dsp {

class WavetableBank;

struct ModOscillator
{
    double rate = 0.0;            // Hz
    double phaseOffset = 0.0;     // cycles
    double low = 0.0;             // output range
    double high = 0.0;
    double rateDenominator = 48000.0; // the sample rate the phase steps in
    double phase = 0.0;           // cycles, 0 <= phase < 1
    uint8_t shape = 0;            // 0 sine; 1 square, 2 triangle, 3 sawtooth from the wavetable bank
};

/// Shape value in -1..1 at the current phase (no step). Shapes other than 0 read the lower
/// band-limited table the bank gives for max(0.001, rate); without a bank, or with an empty
/// table, they read 0. Audio thread; no allocation.
double modOscillatorWave(const ModOscillator& osc, const WavetableBank* bank);

/// Linear read of a one-period table of `size` samples (a power of two) at phase f (0..1);
/// the difference of neighbours is taken in single precision, the rest in double.
double readPeriodTable(const float* table, int size, double f);

/// Advances the phase by rate / rateDenominator cycles, wrapped to 0..1. A phase that is not
/// finite (a zero denominator) restarts at 0.
void stepModOscillator(ModOscillator& osc);

/// The per-frame value: the wave at the current phase mapped onto low..high, then one step.
double nextModOscillatorValue(ModOscillator& osc, const WavetableBank* bank);

} // namespace veskmurl::dsp
