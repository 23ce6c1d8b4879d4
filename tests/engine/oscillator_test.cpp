/*
 * Checks the wavetable oscillator and the distortion curve sample by sample against formulas
 * worked out in the tests. The oscillators read tables from one shared WavetableBank: setup picks
 * the tables and the increment for a pitch, and each sample then interpolates at the phase and
 * moves it on, wrapped to the table size. Many comparisons are exact, because the detuned, silent
 * and in-period paths have to give the same bits as the plain one. Rendering code is also run
 * under an allocation counter that must stay at zero.
 */
#include "AllocationCounter.h"
#include "dsp/Distortion.h"
#include "dsp/Oscillator.h"
#include "dsp/WavetableBank.h"
#include "veskmurl/Maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace veskmurl::dsp;

namespace {

// The bank is built once at 48 kHz for the whole suite. Oscillators made here keep pointers into
// its tables, so they must not outlive it.
class ToneOscillator : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { bank = std::make_unique<WavetableBank>(48000.0); }
    static void TearDownTestSuite() { bank.reset(); }

    static Oscillator make(int waveform, double hz)
    {
        Oscillator o;
        // The waveform has to be set before setup, which takes only the pitch and the bank and
        // chooses the tables by the waveform already stored.
        o.waveform = static_cast<uint8_t>(waveform);
        o.setup(hz, bank.get());
        return o;
    }

    static std::unique_ptr<WavetableBank> bank;
};
std::unique_ptr<WavetableBank> ToneOscillator::bank;

struct RunStats
{
    double peak = 0.0;
    int upwardCrossings = 0;
};

// Plays the oscillator on from its present phase. The first sample only serves as the previous
// value for the crossing count, so it does not enter the peak. A crossing is a step from below
// zero to zero or above, which happens once a period for these shapes.
RunStats run(Oscillator& o, int frames)
{
    RunStats r;
    double previous = o.next();
    for (int i = 1; i < frames; ++i)
    {
        const double x = o.next();
        r.peak = std::fmax(r.peak, std::fabs(x));
        r.upwardCrossings += (previous < 0.0 && x >= 0.0);
        previous = x;
    }
    return r;
}

} // namespace

TEST_F(ToneOscillator, SineAt440HzHasUnitAmplitudeAndItsPitch)
{
    Oscillator o = make(0, 440.0);
    EXPECT_EQ(o.size, 4096u);
    // The increment is in table samples per output sample: 4096 * 440 / 48000 is about 37.55.
    EXPECT_EQ(o.increment, 4096.0 * 440.0 / 48000.0);
    for (int n = 0; n < 48000; ++n)
    {
        // fmod keeps the argument of the sine within one turn, so the reference stays precise up
        // to the last sample.
        const double want = std::sin(2.0 * M_PI * std::fmod(440.0 * n / 48000.0, 1.0));
        ASSERT_NEAR(o.next(), want, 1e-9) << n;
        ASSERT_GE(o.phase, 0.0);
        ASSERT_LT(o.phase, 4096.0);
    }
    // The first oscillator has already moved on by a second, so the count starts with a fresh one.
    // One second of signal makes the number of crossings equal to the pitch in hertz.
    Oscillator again = make(0, 440.0);
    const RunStats r = run(again, 48000);
    EXPECT_NEAR(r.peak, 1.0, 1e-6);
    EXPECT_NEAR(r.upwardCrossings, 440, 1);
}

TEST_F(ToneOscillator, BandLimitedShapesDoubleTheirCrossingsAnOctaveUp)
{
    for (int waveform : { 0, 1, 2, 3 })
        for (double hz : { 55.0, 440.0, 3520.0 })
        {
            SCOPED_TRACE(testing::Message() << "waveform " << waveform << " at " << hz);
            Oscillator low = make(waveform, hz), high = make(waveform, hz * 2.0);
            const RunStats a = run(low, 48000), b = run(high, 48000);
            EXPECT_NEAR(a.upwardCrossings, hz, 2);
            EXPECT_NEAR(b.upwardCrossings, 2 * hz, 2);
            // Band-limited shapes ring a little past their unit peak, never far.
            EXPECT_GT(a.peak, 0.5);
            EXPECT_LT(a.peak, 1.2);
        }
}

TEST_F(ToneOscillator, TableReadInterpolatesBothRangesByTheCrossfade)
{
    Oscillator o = make(3, 440.0);
    const WavetableBank::Tables t = bank->tablesFor(3, 440.0);
    EXPECT_EQ(o.lower, t.lower);
    EXPECT_EQ(o.upper, t.upper);
    EXPECT_EQ(o.crossfade, t.fraction);
    // A phase of 100.25 lies a quarter of the way from sample 100 to 101. That reading is made in
    // both tables, and the crossfade then blends the two results.
    o.phase = 100.25;
    const double lo = static_cast<double>(t.lower[101] - t.lower[100]) * 0.25 + t.lower[100];
    const double hi = static_cast<double>(t.upper[101] - t.upper[100]) * 0.25 + t.upper[100];
    EXPECT_EQ(o.next(), (hi - lo) * t.fraction + lo);
    // The last sample interpolates toward the first.
    o.phase = 4095.5;
    const double wrapLo = static_cast<double>(t.lower[0] - t.lower[4095]) * 0.5 + t.lower[4095];
    const double wrapHi = static_cast<double>(t.upper[0] - t.upper[4095]) * 0.5 + t.upper[4095];
    EXPECT_EQ(o.next(), (wrapHi - wrapLo) * t.fraction + wrapLo);
    // With an increment of about 37.55, the phase goes from 4095.5 past the end and comes back in
    // at about 37.05.
    EXPECT_NEAR(o.phase, 4095.5 + o.increment - 4096.0, 1e-9);
}

TEST_F(ToneOscillator, DetunedSampleMatchesTheShiftedPitchAndRestoresTheRest)
{
    for (int waveform : { 0, 2 })
    {
        SCOPED_TRACE(waveform);
        Oscillator shifted = make(waveform, 440.0), octave = make(waveform, 880.0), plain = make(waveform, 440.0);
        // nextDetuned retunes the oscillator for a single sample, so this copy is what the pitch
        // fields must have returned to afterwards. Only the phase moves on for good, by the
        // detuned increment. 1,200 cents are an octave, hence the comparison with 880 Hz.
        const Oscillator before = shifted;
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(shifted.nextDetuned(1200.0), octave.next()) << i;
        EXPECT_EQ(shifted.phase, octave.phase);
        EXPECT_EQ(shifted.increment, before.increment);
        EXPECT_EQ(shifted.lower, before.lower);
        EXPECT_EQ(shifted.upper, before.upper);
        EXPECT_EQ(shifted.crossfade, before.crossfade);
        Oscillator same = make(waveform, 440.0);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(same.nextDetuned(0.0), plain.next());
    }
}

TEST_F(ToneOscillator, SilentAdvanceKeepsThePhaseOfThePlayingOscillator)
{
    Oscillator playing = make(1, 261.6), silent = make(1, 261.6);
    for (int i = 0; i < 5000; ++i)
    {
        playing.next();
        silent.advanceSilent();
    }
    EXPECT_EQ(playing.phase, silent.phase);
}

TEST_F(ToneOscillator, PhaseStepsAtThePeriodsEdgesKeepEveryBit)
{
    // The step within the period skips the wrap; it must give what the wrap gives, to the bit.
    Oscillator o = make(1, 261.6);
    const double size = o.size;
    const double edges[][2] = {
        { 0.0, 0.0 },           { -0.0, 0.0 },       { -0.0, -0.0 },        { size - 1e-9, 0.0 },
        { std::nextafter(size, 0.0), 0.0 },          { size - 0.5, 0.5 },   { size - 0.25, 0.5 },
        { 1e-300, 0.0 },        { 0.5, -0.5 },       { 0.25, -0.5 },        { 3.0, 1e-320 },
    };
    for (const auto& [phase, increment] : edges)
    {
        // The reference takes the general wrap on each pair: size - 0.25 + 0.5 gives 0.25, and
        // 0.25 - 0.5 gives size - 0.25.
        const double advanced = phase + increment;
        const double wrapped = advanced - std::floor(advanced / size) * size;
        o.phase = phase;
        o.increment = increment;
        o.advanceSilent();
        // The sign is compared on its own because -0.0 == 0.0 is true, so the equality below would
        // miss a lost sign.
        EXPECT_EQ(std::signbit(o.phase), std::signbit(wrapped)) << phase << " + " << increment;
        EXPECT_EQ(o.phase, wrapped) << phase << " + " << increment;
    }
}

TEST_F(ToneOscillator, UnboundOrRunawayOscillatorsStayFinite)
{
    // Without a bank there are no tables to read, so the oscillator gives silence both before and
    // after setup.
    Oscillator unbound;
    unbound.waveform = 2;
    EXPECT_EQ(unbound.next(), 0.0);
    unbound.setup(440.0, nullptr);
    EXPECT_EQ(unbound.next(), 0.0);
    EXPECT_EQ(unbound.nextDetuned(300.0), 0.0);

    for (int waveform : { 0, 3 })
    {
        Oscillator o = make(waveform, INFINITY);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(std::isfinite(o.next()));
        EXPECT_EQ(o.phase, 0.0);
        Oscillator huge = make(waveform, 440.0);
        // 1e7 cents are more than 8,333 octaves, and 2 to that power overflows a double to
        // infinity. The sample after it must be finite too, so the overflow may not stay in the
        // phase.
        ASSERT_TRUE(std::isfinite(huge.nextDetuned(1e7)));
        ASSERT_TRUE(std::isfinite(huge.next()));
    }
}

TEST_F(ToneOscillator, RenderingNeverAllocates)
{
    Oscillator a = make(0, 440.0), b = make(3, 110.0);
    double sum = 0.0;
    // Counting starts once the oscillators exist, so it covers playing, detuning and repeated
    // setup but not their creation.
    veskmurl::test::AllocationCounter counter;
    for (int i = 0; i < 4096; ++i)
    {
        sum += a.next() + b.nextDetuned(std::sin(i * 0.01) * 50.0);
        b.setup(110.0 + i * 0.1, bank.get());
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_TRUE(std::isfinite(sum));
}

TEST(Distortion, CurveValues)
{
    EXPECT_NEAR(distortionCurveValue(65.0, 0), -0.34834, 5e-6);
    struct Case
    {
        double k;
        int i;
        double want;
    };
    // The curve is (k + 3) * x * 20 degrees / (k * |x| + pi) with x = i / 2048 - 1. Index 0 is x =
    // -1 and 3072 is x = 0.5. Indices 2046 to 2050 around the middle give exactly 0.
    const double toRadians = 0.017453292519943295;
    for (const Case c : { Case{ 65.0, 0, -(65.0 + 3.0) * 20.0 * toRadians / (65.0 + M_PI) },
                          Case{ 10.0, 0, -(10.0 + 3.0) * 20.0 * toRadians / (10.0 + M_PI) },
                          Case{ 65.0, 2046, 0.0 }, Case{ 65.0, 2048, 0.0 }, Case{ 65.0, 2050, 0.0 },
                          Case{ 65.0, 3072, 68.0 * 0.5 * 20.0 * toRadians / (65.0 * 0.5 + M_PI) } })
        EXPECT_NEAR(distortionCurveValue(c.k, c.i), c.want, 1e-15) << c.k << " " << c.i;
    // Just outside the dead zone around 0, and odd symmetry.
    EXPECT_NE(distortionCurveValue(65.0, 2045), 0.0);
    EXPECT_NE(distortionCurveValue(65.0, 2051), 0.0);
    // Index i and 4096 - i are the same distance from the middle. The loop starts at 1 because the
    // partner of 0 would be 4096, one past the last index 4095.
    for (int i = 1; i < 4096; i += 97)
        EXPECT_EQ(distortionCurveValue(65.0, 4096 - i), -distortionCurveValue(65.0, i)) << i;
}

TEST(Distortion, SamplesReadTheCurveAndMixTheDryPart)
{
    // The fields are the curve's amount, the dry share and the wet share. The curve stops at its
    // end points while the dry part follows the raw input: -3 reads curve(0) but still adds -3 *
    // 0.3.
    const DistortionState s { 65.0, 0.3, 0.8 };
    auto curve = [](int i) { return distortionCurveValue(65.0, i); };
    EXPECT_EQ(distortSample(s, -1.0f), static_cast<float>(curve(0) * 0.8 + -1.0 * 0.3));
    EXPECT_EQ(distortSample(s, -3.0f), static_cast<float>(curve(0) * 0.8 + -3.0 * 0.3));
    EXPECT_EQ(distortSample(s, 1.0f), static_cast<float>(curve(4095) * 0.8 + 1.0 * 0.3));
    EXPECT_EQ(distortSample(s, 0.0f), 0.0f);
    const float x = 0.37f;
    // An input of -1..1 is spread over indices 0..4095: 0.37 gives about 2805.07, so it reads 2805
    // and 2806 with a weight of about 0.07 on the second. Silence falls on 2047.5, between two
    // zero entries.
    const double v = (static_cast<double>(x) + 1.0) * 4095.0 * 0.5;
    const int j = static_cast<int>(v);
    const double d = v - j;
    EXPECT_EQ(distortSample(s, x), static_cast<float>((curve(j + 1) * d + curve(j) * (1.0 - d)) * 0.8 + x * 0.3));
    EXPECT_TRUE(std::isnan(distortSample(s, NAN)));

    std::vector<float> left { -1.0f, 0.0f, 0.37f, 2.0f }, right { 0.5f, -0.25f, 0.0f, -2.0f };
    // renderDistortion works in place, so the inputs are copied first for the comparison.
    const std::vector<float> inLeft = left, inRight = right;
    veskmurl::test::AllocationCounter counter;
    renderDistortion(s, left.data(), right.data(), 4);
    EXPECT_EQ(counter.count(), 0);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(left[i], distortSample(s, inLeft[i]));
        EXPECT_EQ(right[i], distortSample(s, inRight[i]));
    }
}
