/*
 * Plays a morphing table one sample at a time. Setup turns a frequency into a phase increment and
 * a mip level with its fraction; sampling blends along the phase, between two morph positions, and
 * then between two mip levels. The phase and the smoothed morph position move on after the read,
 * with or without a bank. Setup leaves both untouched, so a voice can be retuned while it runs
 * without a jump in phase.
 */
#include "WavetableVoice.h"

#include "TableBank.h"
#include "veskmurl/Convert.h"
#include "veskmurl/Maths.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

// One level of one morph position at phase 0..1, linear between neighbouring samples.
inline double readLevel(const float* data, int size, double phase)
{
    const double t = static_cast<double>(size) * phase;
    const auto i = static_cast<int>(t);
    // Masking wraps only for power-of-two sizes. With 8 samples, phase 0.95 gives 7.6: samples 7
    // and 0 are blended with weight 0.6, and phase 1 lands back on sample 0.
    const int mask = size - 1;
    const double a = static_cast<double>(data[i & mask]);
    const double b = static_cast<double>(data[(i + 1) & mask]);
    return a + (b - a) * (t - static_cast<double>(i));
}

// Both morph neighbours at one level, crossfaded by the morph fraction.
inline double readMorph(const TableBank& bank, int table, int morph, double morphFraction, int level, double phase)
{
    const int size = TableBank::kLevelSizes[level];
    const double v0 = readLevel(bank.levelData(table, morph, level), size, phase);
    const double v1 = readLevel(bank.levelData(table, morph + 1, level), size, phase);
    return v0 + (v1 - v0) * morphFraction;
}

// frac(phase + increment); a phase that is no longer finite restarts at 0.
inline double advancePhase(double phase, double increment)
{
    const double advanced = phase + increment;
    // Floor wraps both directions: 1.2 becomes 0.2 and -0.25 becomes 0.75.
    const double wrapped = advanced - std::floor(advanced);
    return std::isfinite(wrapped) ? wrapped : 0.0;
}

} // namespace

void WavetableVoice::setup(double f, const TableBank* tableBank, double r)
{
    // Clamped before it indexes tablePeriods, and stored so that later reads use the same valid
    // index.
    table = table < 0 ? 0 : (table > kTableCount - 1 ? kTableCount - 1 : table);
    // A table holding 4 cycles played at 440 Hz repeats its stored period 110 times a second.
    baseRate = std::fabs(f) / static_cast<double>(tablePeriods[table]);
    increment = baseRate / r;
    const TableBank::Level mip = tableBank != nullptr ? tableBank->levelFor(baseRate) : TableBank::Level {};
    level = mip.level;
    levelFraction = mip.fraction;
    bank = tableBank;
    sampleRate = r;
}

double WavetableVoice::sample(int mipLevel, double mipFraction, double phaseIncrement)
{
    double out = 0.0;
    if (bank != nullptr)
    {
        constexpr int kLastLevel = TableBank::kLevels - 1;
        const int l = mipLevel < 0 ? 0 : (mipLevel > kLastLevel ? kLastLevel : mipLevel);
        // Past the last level there is nothing to fade to, so that level is blended with itself.
        const int l2 = l + 1 < kLastLevel ? l + 1 : kLastLevel;
        const double clamped = !(position > 0.0) ? 0.0 : (position > 1.0 ? 1.0 : position);
        const double g = clamped * 63.0;
        // Position 1 reads morph indices 62 and 63 with fraction 1, never a 65th index.
        int m = static_cast<int>(g);
        if (m > 62)
            m = 62;
        const double mf = g - static_cast<double>(m);

        out = readMorph(*bank, table, m, mf, l, phase);
        if (mipFraction > 0.0)
        {
            const double out2 = readMorph(*bank, table, m, mf, l2, phase);
            out = out + (out2 - out) * mipFraction;
        }
    }
    phase = advancePhase(phase, phaseIncrement);
    // Each call covers a fixed share of the remaining distance: from 0 toward 1 with smoothing
    // 0.25, the position goes 0.25, then 0.4375.
    position = flushTiny(position + (targetPosition - position) * smoothing);
    return out;
}

double WavetableVoice::sampleDetuned(double cents)
{
    // The bank is dereferenced below, so a null one must leave here; sample() handles it.
    if (cents == 0.0 || bank == nullptr)
        return sample(level, levelFraction, increment);
    const double factor = portableExp2(cents / 1200.0);
    // The level is looked up again for the shifted rate, since 1200 cents doubles it and calls for
    // fewer harmonics.
    const TableBank::Level mip = bank->levelFor(baseRate * factor);
    return sample(mip.level, mip.fraction, baseRate * factor / sampleRate);
}

void WavetableVoice::advanceSilent()
{
    // Matches the undetuned advance in sample(), so a voice that becomes audible again continues
    // where it would have been.
    phase = advancePhase(phase, increment);
    position = flushTiny(position + (targetPosition - position) * smoothing);
}

} // namespace veskmurl::dsp
