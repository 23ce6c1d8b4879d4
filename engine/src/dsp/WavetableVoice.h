#pragma once
// The morphing-table reader inside each voice of a source.wavetable block.
#include <cstdint>

namespace veskmurl::dsp {

class TableBank;

struct WavetableVoice
{
    const TableBank* bank = nullptr;
    int32_t table = 0;                // 0..8
    double phase = 0.0;               // 0..1 within the stored period
    double increment = 0.0;           // phase advance per sample
    double baseRate = 0.0;            // stored periods per second
    double sampleRate = 48000.0;
    double position = 0.0;            // smoothed morph position 0..1
    double targetPosition = 0.0;
    double smoothing = 0.0;           // one-pole coefficient per sample
    int32_t level = 0;                // mip level 0..9
    double levelFraction = 0.0;       // toward the next level

    /// Binds the voice to frequency f (Hz; its magnitude is used), `tableBank` (may be null) and the
    /// engine's sample rate r (Hz, > 0). Audio thread; no allocation.
    void setup(double f, const TableBank* tableBank, double r);

    /// One sample at mip level `mipLevel` (clamped 0..9) crossfaded by `mipFraction` toward the
    /// next, then advances the phase by `phaseIncrement` and the morph position toward its target.
    /// Without a bank it returns 0 and still advances. Audio thread; no allocation.
    double sample(int mipLevel, double mipFraction, double phaseIncrement);

    /// sample() at the stored level and increment shifted by `cents` (the stored ones stay).
    double sampleDetuned(double cents);

    /// sample() at the stored level and increment.
    double next() { return sample(level, levelFraction, increment); }

    /// What a silent voice 0 does per frame: the phase and the morph position run on, nothing is read.
    void advanceSilent();
};

} // namespace veskmurl::dsp
