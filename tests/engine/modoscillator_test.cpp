/*
 * Checks the modulation oscillator against independently computed numbers. A caller fills in the
 * oscillator's fields, then each call of nextModOscillatorValue returns the value at the current
 * phase and moves the phase on by rate over rateDenominator, wrapping it into 0 to 1. The phase
 * step and the table read are also tested on their own.
 */
#include "dsp/ModOscillator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace veskmurl::dsp;

TEST(ModOscillator, SineValuesSweepTheRangeAtTheRateAndOffset)
{
    struct Case
    {
        double rate, offset, low, high, denominator;
    };
    for (const Case c : { Case{ 1.0, 0.0, -1.0, 1.0, 48000.0 }, Case{ 0.5, 0.5, 0.002, 0.008, 44100.0 },
                          Case{ 7.3, 0.25, 200.0, 3200.0, 48000.0 }, Case{ 0.0, 0.1, -50.0, 50.0, 48000.0 } })
    {
        SCOPED_TRACE(c.rate);
        ModOscillator osc;
        osc.rate = c.rate;
        osc.phaseOffset = c.offset;
        osc.low = c.low;
        osc.high = c.high;
        osc.rateDenominator = c.denominator;
        for (int n = 0; n < 100000; ++n)
        {
            // Computed from n directly rather than by adding steps, so rounding drift in the
            // stored phase would show. With offset 0.25, frame 0 gives sin(-pi/2) = -1, which is
            // the low end.
            const double cycles = n * c.rate / c.denominator - c.offset;
            const double want = c.low + (c.high - c.low) * (std::sin(2.0 * M_PI * cycles) + 1.0) * 0.5;
            const double got = nextModOscillatorValue(osc, nullptr);
            ASSERT_NEAR(got, want, 1e-9 * (c.high - c.low)) << n;
            ASSERT_GE(osc.phase, 0.0);
            ASSERT_LT(osc.phase, 1.0);
        }
    }
}

TEST(ModOscillator, ValueIsReadBeforeThePhaseSteps)
{
    ModOscillator osc;
    osc.rate = 12000.0; // a quarter cycle per frame
    osc.low = -1.0;
    osc.high = 1.0;
    osc.rateDenominator = 48000.0;
    // Phases 0, 0.25, 0.5, 0.75 and the wrapped 0 give these five sines.
    const double want[] = { 0.0, 1.0, 0.0, -1.0, 0.0 };
    for (double w : want)
        EXPECT_NEAR(nextModOscillatorValue(osc, nullptr), w, 1e-12);
    EXPECT_DOUBLE_EQ(osc.phase, 0.25);
}

TEST(ModOscillator, ZeroDenominatorRestartsThePhaseInsteadOfPoisoningIt)
{
    ModOscillator osc;
    // 2 / 0 is infinite and 0 / 0 below is NaN; neither may reach the phase.
    osc.rate = 2.0;
    osc.rateDenominator = 0.0;
    osc.phase = 0.3;
    stepModOscillator(osc);
    EXPECT_EQ(osc.phase, 0.0);
    osc.rate = 0.0;
    osc.phase = 0.3;
    stepModOscillator(osc);
    EXPECT_EQ(osc.phase, 0.0);
}

TEST(ModOscillator, TableReadInterpolatesAndWraps)
{
    const float table[8] = { 0.0f, 1.0f, 0.5f, -0.25f, -1.0f, 0.125f, 0.75f, 0.3f };
    for (int k = 0; k < 64; ++k)
    {
        const double f = k / 64.0;
        const double x = f * 8.0;
        const int i = static_cast<int>(x);
        const double e = x - i;
        // The last entry blends into the first: f = 60/64 gives x = 7.5, halfway between 0.3 and
        // 0.
        const double want = static_cast<double>(table[(i + 1) % 8] - table[i]) * e + table[i];
        EXPECT_EQ(readPeriodTable(table, 8, f), want) << f;
    }
    // The end of the period reads the first sample.
    EXPECT_EQ(readPeriodTable(table, 8, 1.0), 0.0);
    // Shapes read from the bank; without one they sit at the middle of their range.
    ModOscillator square;
    square.shape = 1;
    square.low = 2.0;
    square.high = 4.0;
    EXPECT_EQ(nextModOscillatorValue(square, nullptr), 3.0);
}
