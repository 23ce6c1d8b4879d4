#pragma once
// Band-limited wavetable banks, built once by a top engine and shared read-only with its inner engines.
// (Placeholder shape; the full banks replace it.)
#include <cstdint>

namespace veskmurl::dsp {

class WavetableBank
{
public:
    explicit WavetableBank(int sampleRate) : rate(sampleRate) {}

    struct Tables
    {
        int size = 0;
        const float* lower = nullptr;
        const float* upper = nullptr;
        double fraction = 0.0;
    };

    /// Waveform 1 square, 2 triangle, any other sawtooth; frequency in Hz.
    Tables tablesFor(int waveform, double frequency) const { (void) waveform; (void) frequency; return {}; }

private:
    int rate;
};

class TableBank
{
public:
    explicit TableBank(int sampleRate) : rate(sampleRate) {}

    struct Level
    {
        int level = 0;
        double fraction = 0.0;
    };

    /// Rate in stored periods per second to level 0..9 and a fraction toward the next level.
    Level levelFor(double periodsPerSecond) const { (void) periodsPerSecond; return {}; }

private:
    int rate;
};

} // namespace veskmurl::dsp
