#include "Oscillator.h"

#include "WavetableBank.h"
#include "veskmurl/Maths.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

// Linear read of one table at j + d; the neighbours' difference is taken in single precision.
inline double readTable(const float* t, uint32_t i0, uint32_t i1, double d)
{
    return static_cast<double>(t[i1] - t[i0]) * d + static_cast<double>(t[i0]);
}

// phase + increment wrapped into 0..size. A phase that is no longer finite (an infinite
// frequency) restarts at 0 rather than poisoning every later sample.
inline double wrapPhase(double phase, double increment, double size)
{
    const double advanced = phase + increment;
    // Within the period the wrap changes nothing, and skipping it keeps every bit: size is a
    // power of two, so advanced / size is exact and below 1, its floor 0, and advanced - 0 is
    // advanced (0 itself takes the full path, which turns -0 into +0).
    if (advanced > 0.0 && advanced < size)
        return advanced;
    const double wrapped = advanced - std::floor(advanced / size) * size;
    return std::isfinite(wrapped) ? wrapped : 0.0;
}

// The step and, for the table waveforms, the two tables of `hz`; the bank and size must be set.
inline void tuneTo(Oscillator& o, double hz)
{
    o.increment = static_cast<double>(o.size) * hz / o.bank->sampleRate();
    if (o.waveform != 0)
    {
        const WavetableBank::Tables tables = o.bank->tablesFor(o.waveform, hz);
        o.lower = tables.lower;
        o.upper = tables.upper;
        o.crossfade = tables.fraction;
    }
}

} // namespace

void Oscillator::setup(double hz, const WavetableBank* wavetables)
{
    frequency = hz;
    bank = wavetables;
    if (bank == nullptr)
    {
        size = 0;
        increment = 0.0;
        return;
    }
    size = static_cast<uint32_t>(bank->tableSize());
    tuneTo(*this, frequency);
}

double Oscillator::next()
{
    if (size == 0)
        return 0.0;
    const double tableSize = static_cast<double>(size);
    double x;
    if (waveform != 0 && bank != nullptr && lower != nullptr && upper != nullptr)
    {
        const auto j = static_cast<int64_t>(phase);
        const double d = phase - static_cast<double>(j);
        const uint32_t mask = size - 1u;
        const uint32_t i0 = static_cast<uint32_t>(j) & mask;
        const uint32_t i1 = static_cast<uint32_t>(j + 1) & mask;
        const double lo = readTable(lower, i0, i1, d);
        const double hi = readTable(upper, i0, i1, d);
        x = (hi - lo) * crossfade + lo;
    }
    else
    {
        x = portableSin(phase / tableSize * 6.283185307179586);
    }
    phase = wrapPhase(phase, increment, tableSize);
    return x;
}

double Oscillator::nextDetuned(double cents)
{
    if (cents == 0.0 || bank == nullptr)
        return next();
    const float* savedLower = lower;
    const float* savedUpper = upper;
    const double savedCrossfade = crossfade;
    const double savedIncrement = increment;

    const double shifted = portableExp2(cents / 1200.0) * frequency;
    tuneTo(*this, shifted);
    const double x = next();

    lower = savedLower;
    upper = savedUpper;
    crossfade = savedCrossfade;
    increment = savedIncrement;
    return x;
}

void Oscillator::advanceSilent()
{
    if (size == 0)
        return;
    phase = wrapPhase(phase, increment, static_cast<double>(size));
}

} // namespace veskmurl::dsp
