/*
 * Checks the biquad designer and the per-sample step against the section's analytic transfer
 * function. Most design checks run no audio: they design a section and evaluate its response
 * straight from the coefficients, while one test measures the gain of a real sine and compares it
 * with that same evaluation. The remaining tests pin limit frequencies and Q values, decay to
 * exact zero, recovery from non-finite samples and the absence of allocations. A section holds its
 * filter memory next to its coefficients, so stepping changes it and a test that needs a clean
 * start designs or copies a new one.
 */
#include "AllocationCounter.h"
#include "dsp/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

using namespace veskmurl::dsp;

namespace {

constexpr double kRate = 48000.0;

// Expected coefficients with a0 normalised to 1, which is why there is no field for it.
struct Coefficients
{
    double b0, b1, b2, a1, a2;
};

// |H(e^jw)| of the section's transfer function at `hz`.
double magnitudeAt(const BiquadSection& s, double hz, double rate = kRate)
{
    // z^-1 on the unit circle. At 0 Hz it is 1, so the response reduces to (b0 + b1 + b2) / (1 +
    // a1 + a2); at half the sample rate it is -1 up to rounding.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
}

BiquadSection designed(int type, double f, double q, double g, double rate = kRate)
{
    BiquadSection s;
    computeBiquad(s, type, f, q, g, rate);
    return s;
}

} // namespace

TEST(Biquad, DesignerEdgeCases)
{
    // A^2 for 6 dB: 10^(6/20) = 1.9952623149688795 to within one unit in the last place; the
    // designer squares A = 2^(6/40 log2 10) and lands one below it.
    const double A2 = 1.9952623149688793;
    struct Case
    {
        const char* name;
        int type;
        double f, q, g;
        Coefficients want;
    };
    // Passing is b0 = 1 with the rest 0, stopping is all zeros, and scaling is b0 alone. For the
    // low- and highpass rows a Q of 0 is an ordinary resonance of 0 dB, so there the frequency
    // makes the limit case; for the bandpass, peaking, notch and allpass rows Q 0 is a limit of
    // its own.
    const Case cases[] = {
        { "lowpass at Nyquist passes", kLowpass, 24000.0, 0.0, 0.0, { 1, 0, 0, 0, 0 } },
        { "lowpass above Nyquist passes", kLowpass, 30000.0, 3.0, 0.0, { 1, 0, 0, 0, 0 } },
        { "lowpass at 0 Hz stops", kLowpass, 0.0, 0.0, 0.0, { 0, 0, 0, 0, 0 } },
        { "lowpass below 0 Hz stops", kLowpass, -5.0, 0.0, 0.0, { 0, 0, 0, 0, 0 } },
        { "highpass at Nyquist stops", kHighpass, 24000.0, 0.0, 0.0, { 0, 0, 0, 0, 0 } },
        { "highpass at 0 Hz passes", kHighpass, 0.0, 0.0, 0.0, { 1, 0, 0, 0, 0 } },
        { "bandpass at 0 Hz stops", kBandpass, 0.0, 1.0, 0.0, { 0, 0, 0, 0, 0 } },
        { "bandpass at Nyquist stops", kBandpass, 24000.0, 1.0, 0.0, { 0, 0, 0, 0, 0 } },
        { "bandpass with Q 0 passes", kBandpass, 1000.0, 0.0, 0.0, { 1, 0, 0, 0, 0 } },
        { "bandpass with negative Q passes", kBandpass, 1000.0, -3.0, 0.0, { 1, 0, 0, 0, 0 } },
        { "peaking Q 0 scales by A^2", kPeaking, 1000.0, 0.0, 6.0, { A2, 0, 0, 0, 0 } },
        { "peaking at 0 Hz passes", kPeaking, 0.0, 1.0, 6.0, { 1, 0, 0, 0, 0 } },
        { "peaking at Nyquist passes", kPeaking, 24000.0, 1.0, 6.0, { 1, 0, 0, 0, 0 } },
        { "notch Q 0 stops", kNotch, 1000.0, 0.0, 0.0, { 0, 0, 0, 0, 0 } },
        { "notch at Nyquist passes", kNotch, 24000.0, 1.0, 0.0, { 1, 0, 0, 0, 0 } },
        { "allpass Q 0 inverts", kAllpass, 1000.0, 0.0, 0.0, { -1, 0, 0, 0, 0 } },
        { "allpass at 0 Hz passes", kAllpass, 0.0, 1.0, 0.0, { 1, 0, 0, 0, 0 } },
        { "lowshelf at Nyquist scales by A^2", kLowshelf, 24000.0, 0.0, 6.0, { A2, 0, 0, 0, 0 } },
        { "lowshelf at 0 Hz passes", kLowshelf, 0.0, 0.0, 6.0, { 1, 0, 0, 0, 0 } },
        { "highshelf at Nyquist passes", kHighshelf, 24000.0, 0.0, 6.0, { 1, 0, 0, 0, 0 } },
        { "highshelf at 0 Hz scales by A^2", kHighshelf, 0.0, 0.0, 6.0, { A2, 0, 0, 0, 0 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BiquadSection s;
        s.b0 = 7.0; // a stale design must be overwritten in full
        s.b1 = s.b2 = s.a1 = s.a2 = 7.0;
        computeBiquad(s, c.type, c.f, c.q, c.g, kRate);
        // Compared without tolerance: a limit case must yield a plain gain with no feedback terms,
        // not a design that merely comes close to one.
        EXPECT_EQ(s.b0, c.want.b0);
        EXPECT_EQ(s.b1, c.want.b1);
        EXPECT_EQ(s.b2, c.want.b2);
        EXPECT_EQ(s.a1, c.want.a1);
        EXPECT_EQ(s.a2, c.want.a2);
    }
}

TEST(Biquad, TypesOutsideTheTableLeaveTheSectionUnchanged)
{
    for (int type : { 8, 9, 100, -1 })
    {
        SCOPED_TRACE(type);
        BiquadSection s = designed(kPeaking, 1200.0, 2.0, -4.0);
        // Non-zero memory lets the bytewise comparison below also notice a call that keeps the
        // coefficients but resets the state.
        s.x1 = 0.25;
        s.y2 = -0.5;
        const BiquadSection before = s;
        computeBiquad(s, type, 300.0, 1.0, 3.0, kRate);
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
    }
}

TEST(Biquad, DesignsMatchTheirClosedFormResponses)
{
    // Peaking sections reach exactly their gain at the centre frequency.
    struct Peak
    {
        double f, q, g, rate;
    };
    // The rates differ between rows, so the rate has to reach both the designer and the
    // evaluation. As an example, 6 dB expects 10^(6/20) = 1.995 at the centre and 1 at 0 Hz.
    for (const Peak p : { Peak{ 1000.0, 1.0, 6.0, kRate }, Peak{ 80.0, 0.5, -12.0, 44100.0 },
                          Peak{ 8000.0, 4.0, 18.0, kRate }, Peak{ 15000.0, 10.0, -30.0, 96000.0 } })
    {
        SCOPED_TRACE(p.f);
        const BiquadSection s = designed(kPeaking, p.f, p.q, p.g, p.rate);
        EXPECT_NEAR(magnitudeAt(s, p.f, p.rate), std::pow(10.0, p.g / 20.0), 1e-9);
        EXPECT_NEAR(magnitudeAt(s, 0.0, p.rate), 1.0, 1e-9);
    }

    // Low- and highpass read Q as the resonance in dB: that is their gain at the cut-off.
    for (double resonance : { -6.0, 0.0, 6.0, 12.0 })
    {
        // A resonance of 0 expects a gain of exactly 1 at the cut-off, not the 0.707 of a
        // Butterworth filter; 12 expects about 3.98.
        SCOPED_TRACE(resonance);
        const double want = std::pow(10.0, resonance / 20.0);
        EXPECT_NEAR(magnitudeAt(designed(kLowpass, 2000.0, resonance, 0.0), 2000.0), want, 1e-9);
        EXPECT_NEAR(magnitudeAt(designed(kHighpass, 2000.0, resonance, 0.0), 2000.0), want, 1e-9);
        EXPECT_NEAR(magnitudeAt(designed(kLowpass, 2000.0, resonance, 0.0), 0.0), 1.0, 1e-12);
        EXPECT_NEAR(magnitudeAt(designed(kHighpass, 2000.0, resonance, 0.0), 24000.0), 1.0, 1e-12);
    }

    const BiquadSection band = designed(kBandpass, 3000.0, 2.0, 0.0);
    EXPECT_NEAR(magnitudeAt(band, 3000.0), 1.0, 1e-9);
    EXPECT_NEAR(magnitudeAt(band, 0.0), 0.0, 1e-12);
    EXPECT_NEAR(magnitudeAt(designed(kNotch, 3000.0, 2.0, 0.0), 3000.0), 0.0, 1e-9);

    // An allpass turns only the phase, so the gain must be 1 on both sides of its 556 Hz centre.
    for (double hz : { 10.0, 225.0, 1000.0, 10000.0, 23000.0 })
        EXPECT_NEAR(magnitudeAt(designed(kAllpass, 556.0, 1.0, 0.0), hz), 1.0, 1e-9) << hz;

    // Shelves: the shelf gain on their side, unity on the other.
    for (double g : { -12.0, 6.0, 15.0 })
    {
        SCOPED_TRACE(g);
        const double want = std::pow(10.0, g / 20.0);
        const BiquadSection lowShelf = designed(kLowshelf, 500.0, 0.0, g);
        const BiquadSection highShelf = designed(kHighshelf, 5000.0, 0.0, g);
        EXPECT_NEAR(magnitudeAt(lowShelf, 0.0), want, 1e-9);
        EXPECT_NEAR(magnitudeAt(lowShelf, 24000.0), 1.0, 1e-9);
        EXPECT_NEAR(magnitudeAt(highShelf, 24000.0), want, 1e-9);
        EXPECT_NEAR(magnitudeAt(highShelf, 0.0), 1.0, 1e-9);
        // Half the shelf gain (in dB) at the corner frequency.
        EXPECT_NEAR(magnitudeAt(lowShelf, 500.0), std::pow(10.0, g / 40.0), 1e-6);
    }
}

TEST(Biquad, StepFollowsTheTransferFunctionForASteadySine)
{
    struct Case
    {
        int type;
        double f, q, g, probe;
    };
    for (const Case c : { Case{ kPeaking, 1000.0, 1.0, 9.0, 1000.0 }, Case{ kLowpass, 500.0, 3.0, 0.0, 1500.0 },
                          Case{ kHighshelf, 4000.0, 0.0, -9.0, 9000.0 }, Case{ kNotch, 2000.0, 1.0, 0.0, 1700.0 } })
    {
        SCOPED_TRACE(c.type);
        BiquadSection s = designed(c.type, c.f, c.q, c.g);
        const double want = magnitudeAt(s, c.probe);
        double inPower = 0.0, outPower = 0.0;
        // One second of signal, of which the second half is measured. Those 24000 samples hold a
        // whole number of cycles for each probe, such as 750 at 1500 Hz, so no partial cycle skews
        // the power sums.
        for (int i = 0; i < 48000; ++i)
        {
            const float x = static_cast<float>(0.5 * std::sin(2.0 * M_PI * c.probe * i / kRate));
            const double y = biquadStep(s, x);
            if (i >= 24000) // past the transient
            {
                inPower += static_cast<double>(x) * x;
                outPower += y * y;
            }
        }
        // The root of the power ratio is the amplitude gain. The small absolute term keeps the
        // tolerance from vanishing where the expected gain is near 0.
        EXPECT_NEAR(std::sqrt(outPower / inPower), want, 2e-3 * want + 1e-5);
    }
}

TEST(Biquad, DecayingImpulseEndsInExactZerosWithoutDenormals)
{
    for (const BiquadSection& design : { designed(kLowpass, 100.0, 12.0, 0.0), designed(kPeaking, 200.0, 2.0, 12.0),
                                        designed(kAllpass, 225.0, 1.0, 0.0) })
    {
        BiquadSection s = design;
        double y = biquadStep(s, 1.0f);
        int zeroRun = 0;
        // A single zero could be a chance crossing, so ten in a row are required. The sample limit
        // ends the loop if the tail never dies out, and the check on zeroRun then fails.
        for (int i = 1; i < 2000000 && zeroRun < 10; ++i)
        {
            y = biquadStep(s, 0.0f);
            // The bound of 1e-30 lies far above the denormal range of both float (below about
            // 1.2e-38) and double (below about 2.2e-308).
            ASSERT_TRUE(y == 0.0 || std::fabs(y) >= 1e-30) << i;
            zeroRun = y == 0.0 ? zeroRun + 1 : 0;
        }
        EXPECT_EQ(zeroRun, 10);
        EXPECT_EQ(s.y1, 0.0);
        EXPECT_EQ(s.y2, 0.0);
    }
}

TEST(Biquad, BadSamplesPassWithoutPoisoningTheMemory)
{
    BiquadSection s = designed(kLowpass, 800.0, 6.0, 0.0);
    // Fills the memory with ordinary signal first, so the bad sample meets a running filter rather
    // than an empty one.
    for (int i = 0; i < 100; ++i)
        biquadStep(s, 0.25f);
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(std::isfinite(biquadStep(s, bad)));
        for (int i = 0; i < 48000; ++i)
            ASSERT_TRUE(std::isfinite(biquadStep(s, 0.25f))) << i;
        // Back to the steady DC gain of a lowpass.
        EXPECT_NEAR(biquadStep(s, 0.25f), 0.25, 1e-6);
    }

    // Coefficients that blow up replace the runaway output by 0 rather than infinity.
    BiquadSection unstable;
    // Feeds back four times the previous output. Growth of that size leaves the range of double
    // after about 512 steps (4^512 = 2^1024), well within the 2000 run below.
    unstable.a1 = -4.0;
    double y = 0.0;
    for (int i = 0; i < 2000; ++i)
    {
        y = biquadStep(unstable, 1.0f);
        ASSERT_TRUE(std::isfinite(y)) << i;
    }
}

TEST(Biquad, DesignAndStepNeverAllocate)
{
    BiquadSection s;
    // Created right before the loop, which contains no test macros, so allocations made by the
    // test framework stay out of the count.
    veskmurl::test::AllocationCounter counter;
    for (int i = 0; i < 1000; ++i)
    {
        // i % 8 walks through the eight filter types, 125 designs each, while the frequency moves
        // from 100 to 1099 Hz.
        computeBiquad(s, i % 8, 100.0 + i, 1.0, 3.0, kRate);
        biquadStep(s, 0.1f);
    }
    EXPECT_EQ(counter.count(), 0);
}
