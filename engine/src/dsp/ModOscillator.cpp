/*
 * Produces control values from an oscillator whose phase, counted in turns, persists between
 * calls. Each value is read at the current phase before the phase advances, then scaled from -1..1
 * to low..high.
 */
#include "ModOscillator.h"

#include "Wavetable.h"
#include "veskmurl/Maths.h"

#include <cmath>

namespace veskmurl::dsp {

double readPeriodTable(const float* table, int size, double f)
{
    // The mask needs a power-of-two size. It makes the last entry interpolate towards the first,
    // and covers f rounding up to 1.
    const uint32_t mask = static_cast<uint32_t>(size - 1);
    const double x = f * static_cast<double>(size);
    const auto i = static_cast<uint32_t>(x);
    const float a = table[i & mask];
    const float b = table[(i + 1u) & mask];
    return static_cast<double>(b - a) * (x - static_cast<double>(i)) + static_cast<double>(a);
}

double modOscillatorWave(const ModOscillator& osc, const WavetableBank* bank)
{
    const double shifted = osc.phase - osc.phaseOffset;
    // Subtracting the floor also wraps negatives: phase 0.1 with offset 0.3 gives 0.8.
    const double f = shifted - std::floor(shifted);
    if (osc.shape == 0)
        return portableSin(f * 6.283185307179586);
    if (bank == nullptr)
        return 0.0;
    // A standing oscillator (rate 0) still selects the lowest band-limited table.
    const WavetableBank::Tables tables = bank->tablesFor(osc.shape, osc.rate > 0.001 ? osc.rate : 0.001);
    const int size = tables.size;
    if (size <= 0 || tables.lower == nullptr)
        return 0.0;
    return readPeriodTable(tables.lower, size, f);
}

void stepModOscillator(ModOscillator& osc)
{
    const double next = osc.rate / osc.rateDenominator + osc.phase;
    const double wrapped = next - std::floor(next);
    // A non-finite step restarts the phase at 0, since NaN would otherwise persist.
    osc.phase = std::isfinite(wrapped) ? wrapped : 0.0;
}

double nextModOscillatorValue(ModOscillator& osc, const WavetableBank* bank)
{
    const double w = modOscillatorWave(osc, bank);
    stepModOscillator(osc);
    // With low 2, high 6 and w = 0.5 this gives 5; a missing table (w = 0) gives the midpoint.
    return (osc.high - osc.low) * (w + 1.0) * 0.5 + osc.low;
}

} // namespace veskmurl::dsp
