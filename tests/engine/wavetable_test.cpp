/*
 * Tests the path from Fourier transform to played sample: the FFT pair, the recipes that place
 * partials in a spectrum, the two banks of band-limited tables, and the voice that reads the
 * morphing bank. Expected values come from a reference transform, direct correlation of table
 * data, or hand interpolation between stored samples. The fixture tests share two banks at 48 kHz,
 * built once, and where they check that tables are shared or selected they compare addresses
 * rather than contents. Many voice checks demand exact equality, so a change in the order of
 * arithmetic can fail them even when the sound is the same.
 */
#include "AllocationCounter.h"
#include "ReferenceFft.h"
#include "dsp/Fft.h"
#include "dsp/Wavetable.h"
#include "veskmurl/Maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace veskmurl::dsp;

namespace {

// Comparing bytes is stricter than ==: it tells -0.0 from 0.0. The size test must come first,
// since memcmp reads a.size() elements from both vectors.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Sine amplitude of harmonic k of one period of n floats (direct correlation).
double sineAmplitude(const float* x, int n, int k)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += x[i] * std::sin(2.0 * M_PI * k * i / n);
    // Over a whole period a sine of amplitude A correlates with itself to A * n / 2, so 2 / n
    // gives A back. The sign survives, which the shape checks on alternating harmonics need.
    return 2.0 * s / n;
}

// Combines the sine and cosine correlations, so the result does not depend on the harmonic's
// phase. It suits the morphing tables, whose partials may start at hashed phases. The 2 / n scale
// holds for 0 < k < n / 2; at k = n / 2 a cosine would read twice its amplitude.
double harmonicMagnitude(const float* x, int n, int k)
{
    double s = 0.0, c = 0.0;
    for (int i = 0; i < n; ++i)
    {
        s += x[i] * std::sin(2.0 * M_PI * k * i / n);
        c += x[i] * std::cos(2.0 * M_PI * k * i / n);
    }
    return 2.0 * std::hypot(s, c) / n;
}

float peakOf(const float* x, int n)
{
    float p = 0.0f;
    for (int i = 0; i < n; ++i)
        p = std::fmax(p, std::fabs(x[i]));
    return p;
}

// Both banks live from the first test of the suite to the last. The tests hold plain pointers into
// them, and the sharing test relies on the 48 kHz tables still being alive when it creates its own
// banks.
class Banks : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        tone = std::make_unique<WavetableBank>(48000.0);
        morphing = std::make_unique<TableBank>(48000.0);
    }
    static void TearDownTestSuite()
    {
        tone.reset();
        morphing.reset();
    }
    static std::unique_ptr<WavetableBank> tone;
    static std::unique_ptr<TableBank> morphing;
};
std::unique_ptr<WavetableBank> Banks::tone;
std::unique_ptr<TableBank> Banks::morphing;

} // namespace

TEST(Fft, MatchesTheInlineTwiddleTransformBitForBitAndTheDft)
{
    Pcg32 rng;
    // A fixed seed gives the same input on each run, so a bit mismatch can be reproduced.
    rng.seed(7, 11);
    for (int n : { 1, 2, 4, 8, 16, 64, 1024, 2048, 4096, 16384 })
    {
        SCOPED_TRACE(n);
        std::vector<double> re(n), im(n);
        for (int i = 0; i < n; ++i)
        {
            re[i] = rng.nextUnit() * 2.0 - 1.0;
            im[i] = rng.nextUnit() * 2.0 - 1.0;
        }
        // The transforms work in place, so each gets its own copy; re and im stay intact for the
        // direct sum and the round trip below.
        std::vector<double> refRe = re, refIm = im, gotRe = re, gotIm = im;
        reference::inverseFft(refRe.data(), refIm.data(), n);
        inverseFft(gotRe.data(), gotIm.data(), n);
        EXPECT_TRUE(sameBits(refRe, gotRe));
        EXPECT_TRUE(sameBits(refIm, gotIm));
        // The direct sum costs n * n steps, so it runs for the small sizes only; larger ones rest
        // on the bit comparison and the round trip.
        if (n <= 64)
            for (int k = 0; k < n; ++k)
            {
                double sr = 0.0, si = 0.0;
                for (int j = 0; j < n; ++j)
                {
                    // The positive angle makes this the inverse direction, e^(+i a), with no
                    // division by n. That matches inverseFft, which leaves the factor n in its
                    // result.
                    const double a = 2.0 * M_PI * j * k / n;
                    sr += re[j] * std::cos(a) - im[j] * std::sin(a);
                    si += re[j] * std::sin(a) + im[j] * std::cos(a);
                }
                EXPECT_NEAR(gotRe[k], sr, 1e-12);
                EXPECT_NEAR(gotIm[k], si, 1e-12);
            }

        // The forward transform undoes the inverse one up to the factor n.
        forwardFft(gotRe.data(), gotIm.data(), n);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_NEAR(gotRe[i] / n, re[i], 1e-12);
            ASSERT_NEAR(gotIm[i] / n, im[i], 1e-12);
        }
    }
}

TEST(WavetableBankShape, TableSizeAndRangesFollowTheSampleRate)
{
    struct Case
    {
        double rate;
        int size, ranges;
    };
    // The rates sit on both sides of each switch: 24000 still gets 2048 samples and 24001 gets
    // 4096; 88200 gets 4096 and 88201 gets 16384. The range count is three per octave of table
    // size: 4096 is 2^12, hence 36, and 16384 is 2^14, hence 42.
    for (const Case c : { Case{ 22050, 2048, 33 }, Case{ 24000, 2048, 33 }, Case{ 24001, 4096, 36 },
                          Case{ 44100, 4096, 36 }, Case{ 48000, 4096, 36 }, Case{ 88200, 4096, 36 },
                          Case{ 88201, 16384, 42 }, Case{ 96000, 16384, 42 } })
    {
        SCOPED_TRACE(c.rate);
        const WavetableBank bank(c.rate);
        EXPECT_EQ(bank.tableSize(), c.size);
        EXPECT_EQ(bank.rangeCount(), c.ranges);
        EXPECT_EQ(bank.baseFrequency(), c.rate / c.size);
    }
}

TEST_F(Banks, LiveBanksShareTablesThatDoNotDependOnTheRate)
{
    // 44.1 kHz and 48 kHz use the same table size, so they share the 48 kHz fixture's tables; the
    // morphing tables are the same at every rate. Rate-dependent values stay each bank's own.
    const WavetableBank tone44(44100.0), tone96(96000.0);
    const TableBank morphing96(96000.0);
    // These are pointer comparisons: equal means the very same storage, not just equal samples.
    EXPECT_EQ(tone44.table(1, 5), tone->table(1, 5));
    EXPECT_NE(tone96.table(1, 5), tone->table(1, 5));
    EXPECT_EQ(tone44.baseFrequency(), 44100.0 / 4096.0);
    EXPECT_EQ(morphing96.levelData(3, 17, 2), morphing->levelData(3, 17, 2));
    EXPECT_EQ(morphing96.nyquist(), 48000.0);
    EXPECT_EQ(morphing->nyquist(), 24000.0);

    // Once the last bank of a size is gone, a new one builds the same tables again.
    std::vector<float> first;
    {
        const WavetableBank low(22050.0);
        // The samples are copied because the pointer dies with the last bank of this size. The
        // fixture's bank has 4096 samples, so it does not keep these 2048-sample tables alive past
        // the block.
        first.assign(low.table(2, 3), low.table(2, 3) + 2048);
        const WavetableBank other(24000.0);
        EXPECT_EQ(other.table(2, 3), low.table(2, 3));
    }
    const WavetableBank rebuilt(16000.0);
    EXPECT_EQ(std::vector<float>(rebuilt.table(2, 3), rebuilt.table(2, 3) + 2048), first);
}

TEST_F(Banks, TablesForPicksTheThirdOctaveRange)
{
    struct Case
    {
        double frequency;
        int lower, upper;
        double fraction;
    };
    // The range position is 1 + 3 * log2(frequency / base), held between 0 and 35. For 440 Hz the
    // ratio is 37.55, its log2 is 5.2306, and the position is 16.69: tables 16 and 17 at fraction
    // 0.69. A negative frequency counts by its magnitude, and at the top end both pointers name
    // table 35.
    const double base = 48000.0 / 4096.0;
    for (const Case c : { Case{ 440.0, 16, 17, 0.6918387844242488 }, Case{ -440.0, 16, 17, 0.6918387844242488 },
                          Case{ base, 1, 2, 0.0 }, Case{ 0.0, 0, 1, 0.0 }, Case{ 1.0, 0, 1, 0.0 },
                          Case{ 23000.0, 33, 34, -1.0 }, Case{ 1e9, 35, 35, 0.0 },
                          Case{ INFINITY, 35, 35, 0.0 } })
    {
        SCOPED_TRACE(c.frequency);
        for (int waveform : { 1, 2, 3 })
        {
            // Waveform codes 1 to 3 map to stored tables 0 to 2.
            const int stored = waveform - 1;
            const WavetableBank::Tables t = tone->tablesFor(waveform, c.frequency);
            EXPECT_EQ(t.size, 4096);
            EXPECT_EQ(t.lower, tone->table(stored, c.lower));
            EXPECT_EQ(t.upper, tone->table(stored, c.upper));
            // A fraction of -1 in the case list means that the exact value is not pinned; the
            // bounds below still apply.
            if (c.fraction >= 0.0)
            {
                EXPECT_EQ(t.fraction, c.fraction);
            }
            EXPECT_GE(t.fraction, 0.0);
            EXPECT_LT(t.fraction, 1.0);
        }
    }
    // Waveform 0 and any unknown code read the sawtooth.
    EXPECT_EQ(tone->tablesFor(0, 440.0).lower, tone->table(2, 16));
    EXPECT_EQ(tone->tablesFor(9, 440.0).lower, tone->table(2, 16));
}

TEST_F(Banks, ToneTablesAreSineSeriesOfTheirShapeBelowNyquist)
{
    const int n = tone->tableSize();
    for (int w = 0; w < 3; ++w)
    {
        SCOPED_TRACE(w);
        // Range 0 is normalised to a peak of 1; the rest share its gain.
        EXPECT_FLOAT_EQ(peakOf(tone->table(w, 0), n), 1.0f);
        // Range 6 serves fundamentals up to four times the base frequency, 46.875 Hz at 48 kHz,
        // whose 512th harmonic lands on 24 kHz.
        const float* t = tone->table(w, 6);
        const double fundamental = sineAmplitude(t, n, 1);
        EXPECT_GT(std::fabs(fundamental), 0.5);
        // The ratios to the fundamental cancel the normalising gain and identify the shapes: odd
        // harmonics at 1 / k for a square, odd ones at 1 / k^2 with alternating sign for a
        // triangle, and all harmonics at 1 / k with alternating sign for a sawtooth.
        const double want3[] = { 1.0 / 3.0, -1.0 / 9.0, 1.0 / 3.0 };
        const double want2[] = { 0.0, 0.0, -0.5 };
        EXPECT_NEAR(sineAmplitude(t, n, 3) / fundamental, want3[w], 1e-9);
        EXPECT_NEAR(sineAmplitude(t, n, 2) / fundamental, want2[w], 1e-9);
        // Range 6 keeps harmonics below floor(2048 / 4) + 1 = 513.
        EXPECT_GT(harmonicMagnitude(t, n, 511), 1e-6);
        // 511 and 513 are both odd, so each of the three shapes would contain them; an even
        // harmonic would read as zero in two of them whether or not the cut worked.
        EXPECT_LT(harmonicMagnitude(t, n, 513), 1e-7);
        EXPECT_LT(harmonicMagnitude(t, n, 600), 1e-7);
        // Every range is quieter or equal in harmonics than range 0: the same fundamental.
        EXPECT_NEAR(sineAmplitude(tone->table(w, 0), n, 1), fundamental, 1e-6);
    }
    // The last ranges keep no harmonic at all.
    EXPECT_EQ(peakOf(tone->table(2, 35), n), 0.0f);
}

TEST_F(Banks, NoHarmonicAboveNyquistAtAnyPitch)
{
    const int n = tone->tableSize();
    // Steps of 1.37 are wider than a third of an octave and not a multiple of it, so the pitches
    // fall at varied places within their ranges.
    for (double f = 20.0; f < 12000.0; f *= 1.37)
    {
        SCOPED_TRACE(f);
        const WavetableBank::Tables t = tone->tablesFor(3, f);
        // The first harmonic past 24 kHz is gone from both tables; the one below it is kept by
        // at least the lower table unless the range is one with no harmonics left.
        const int above = static_cast<int>(24000.0 / f) + 1;
        // At 20 Hz, 24000 / 20 + 1 gives harmonic 1201. The guard keeps the correlation below the
        // table's own Nyquist bin, above which a harmonic would be read as its mirror image.
        if (above < n / 2)
        {
            EXPECT_LT(harmonicMagnitude(t.lower, n, above), 1e-6);
            EXPECT_LT(harmonicMagnitude(t.upper, n, above), 1e-6);
        }
        EXPECT_GT(harmonicMagnitude(t.lower, n, 1), 0.5);
    }
}

TEST(TablePartials, PeriodsAreLookedUpClamped)
{
    struct Case
    {
        int table, periods;
    };
    for (const Case c : { Case{ -3, 20 }, Case{ 0, 20 }, Case{ 1, 8 }, Case{ 2, 48 }, Case{ 3, 24 }, Case{ 4, 1 },
                          Case{ 8, 1 }, Case{ 99, 1 } })
        EXPECT_EQ(tablePeriodOf(c.table), c.periods) << c.table;
    EXPECT_STREQ(tableNames[0], "BELL");
    EXPECT_STREQ(tableNames[8], "PULSE");
}

TEST_F(Banks, LevelForMapsRateToMipLevel)
{
    struct Case
    {
        double rate;
        int level;
        double fraction;
    };
    // The level is log2(rate / 23.4375), held between 0 and 9. For 440 the ratio is 18.77, giving
    // level 4 and fraction 0.23. NaN, zero and negative rates fall to level 0, and from 12000 up
    // the answer is level 9 with nothing to blend towards.
    for (const Case c : { Case{ 440.0, 4, 0.23061292814141643 }, Case{ 0.0, 0, 0.0 }, Case{ -5.0, 0, 0.0 },
                          Case{ NAN, 0, 0.0 }, Case{ 10.0, 0, 0.0 }, Case{ 23.4375, 0, 0.0 },
                          Case{ 46.875, 1, 0.0 }, Case{ 6000.0, 8, 0.0 }, Case{ 12000.0, 9, 0.0 }, Case{ 1e12, 9, 0.0 },
                          Case{ INFINITY, 9, 0.0 } })
    {
        SCOPED_TRACE(c.rate);
        const TableBank::Level l = morphing->levelFor(c.rate);
        EXPECT_EQ(l.level, c.level);
        EXPECT_EQ(l.fraction, c.fraction);
    }
    // Just above the point where level 0's top partial reaches half the Nyquist frequency.
    const TableBank::Level l = morphing->levelFor(23.5);
    EXPECT_EQ(l.level, 0);
    EXPECT_GT(l.fraction, 0.0);
}

// The unit value is the top 53 bits of the hash times 2^-53, which a double holds exactly, so the
// result lies in [0, 1) without rounding. The last check relies on unsigned arithmetic wrapping
// modulo 2^64.
TEST(TablePartials, HashIsTheSplitmixOutput)
{
    // splitmix64's first output from state 0 is 0xe220a8397b1dcdaf.
    EXPECT_EQ(hashUnit(0, 1), static_cast<double>(0xe220a8397b1dcdafULL >> 11) * 0x1p-53);
    EXPECT_EQ(hashPhase(0, 1), 6.283185307179586 * hashUnit(0, 1));
    // Adding i golden-ratio steps equals subtracting i times its negation.
    EXPECT_EQ(hashUnit(11, 24), hashUnit(11 - 24 * 0x61c8864680b583ebULL, 0));
}

TEST(TablePartials, MorphCurveIsPiecewiseLinearAndClamped)
{
    // The five values sit at positions 0, 0.25, 0.5, 0.75 and 1. Position 0.625 is half-way
    // between 730 and 530, hence 630; NaN takes the first value.
    const double y[5] = { 300, 570, 730, 530, 270 };
    struct Case
    {
        double x, want;
    };
    for (const Case c : { Case{ 0.0, 300 }, Case{ 0.125, 435 }, Case{ 0.25, 570 }, Case{ 0.625, 630 },
                          Case{ 1.0, 270 }, Case{ -3.0, 300 }, Case{ 7.0, 270 }, Case{ NAN, 300 } })
        EXPECT_DOUBLE_EQ(morphCurve(y, c.x), c.want) << c.x;
}

TEST(TablePartials, AddPartialRoundsToABinAndSkipsTheRest)
{
    auto s = std::make_unique<TableSpectrum>();
    std::memset(s.get(), 0, sizeof(TableSpectrum));
    addPartial(*s, 20, 2.65, 0.5, 0.0);          // bin 53
    addPartial(*s, 20, 2.65, 0.25, M_PI / 2.0);  // adds onto it
    addPartial(*s, 1, 0.4, 1.0, 0.0);            // bin 0: dropped
    addPartial(*s, 48, 11.0, 1.0, 0.0);          // bin 528: dropped
    addPartial(*s, 1, 7.0, 0.0, 0.0);            // silent: dropped
    // The cosine part goes to re and the sine part to im. portableCos(M_PI / 2.0) need not be
    // exactly zero, as M_PI is itself rounded, so the expected value keeps that term.
    EXPECT_EQ(s->re[53], 0.5 + 0.25 * portableCos(M_PI / 2.0));
    EXPECT_EQ(s->im[53], 0.25 * portableSin(M_PI / 2.0));
    int nonzero = 0;
    for (int k = 0; k < kSpectrumBins; ++k)
        nonzero += (s->re[k] != 0.0 || s->im[k] != 0.0);
    EXPECT_EQ(nonzero, 1);
}

TEST(TablePartials, RecipesPlaceTheirPartials)
{
    auto s = std::make_unique<TableSpectrum>();
    auto scratch = std::make_unique<PartialScratch>();
    auto occupied = [&](int k) { return s->re[k] != 0.0 || s->im[k] != 0.0; };

    // BELL at morph 0: fifteen partials on the bins of twenty fundamental cycles, nothing else.
    buildTablePartials(0, 0.0, *s, *scratch);
    int bins = 0;
    for (int k = 0; k < kSpectrumBins; ++k)
        bins += occupied(k);
    EXPECT_EQ(bins, 15);
    for (int k : { 10, 20, 24, 30, 40, 50, 53, 60, 80, 84, 107, 120, 133, 160, 187 })
        EXPECT_TRUE(occupied(k)) << k;
    EXPECT_NEAR(std::hypot(s->re[40], s->im[40]), 1.0, 1e-15);
    // A hashed phase runs up to 2 pi while atan2 answers within -pi to pi, so the expected phase
    // takes the same route through sine, cosine and atan2 before the exact comparison.
    EXPECT_EQ(std::atan2(s->im[20], s->re[20]), std::atan2(portableSin(hashPhase(11, 20)), portableCos(hashPhase(11, 20))));

    // GONG's noise band appears only as the morph moves.
    buildTablePartials(3, 0.0, *s, *scratch);
    EXPECT_FALSE(occupied(171));
    // The same spectrum is built again without clearing it here, so each recipe has to start from
    // an empty one.
    buildTablePartials(3, 1.0, *s, *scratch);
    EXPECT_TRUE(occupied(171));

    // SYNC at morph 0 is a plain sawtooth: -2 / (k pi) sine amplitudes.
    buildTablePartials(6, 0.0, *s, *scratch);
    for (int k : { 1, 2, 3, 10 })
    {
        EXPECT_NEAR(s->re[k], -2.0 / (k * M_PI), 2e-3) << k;
        EXPECT_NEAR(s->im[k], 0.0, 2e-3) << k;
    }

    // PULSE at morph 0 is a square: odd harmonics 4 / (k pi) in magnitude, even ones only the
    // rounding of sin(k pi / 2).
    buildTablePartials(8, 0.0, *s, *scratch);
    for (int k = 1; k <= 512; ++k)
    {
        const double a = std::hypot(s->re[k], s->im[k]);
        if (k % 2 == 1)
        {
            EXPECT_NEAR(a, 2.0 / (k * M_PI), 1e-12) << k;
        }
        else
        {
            EXPECT_LT(a, 1e-15) << k;
        }
    }

    // Out-of-range tables clear the spectrum.
    buildTablePartials(9, 0.5, *s, *scratch);
    for (int k = 0; k < kSpectrumBins; ++k)
        ASSERT_FALSE(occupied(k));
}

TEST_F(Banks, LevelsShareLevelZeroGainAndKeepFewerHarmonics)
{
    for (int table = 0; table < kTableCount; ++table)
        for (int morph : { 0, 31, 63 })
        {
            SCOPED_TRACE(testing::Message() << "table " << table << " morph " << morph);
            const float* level0 = morphing->levelData(table, morph, 0);
            EXPECT_FLOAT_EQ(peakOf(level0, 2048), 1.0f);
            for (int level : { 1, 4, 7 })
            {
                const int size = TableBank::kLevelSizes[level];
                // Each level halves the kept bins: 256 at level 1, 32 at level 4 and 4 at level 7.
                const int bins = 512 >> level;
                const float* data = morphing->levelData(table, morph, level);
                for (int k : { 1, bins / 2, bins })
                {
                    if (k >= 1 && k < size / 2)
                    {
                        // Absolute magnitudes are compared, not ratios, so a level normalised to
                        // its own peak would fail here. That would be heard as a volume step when
                        // a voice crosses levels.
                        EXPECT_NEAR(harmonicMagnitude(data, size, k), harmonicMagnitude(level0, 2048, k), 2e-6) << k;
                    }
                }
                if (bins + 1 < size / 2)
                {
                    EXPECT_LT(harmonicMagnitude(data, size, bins + 1), 1e-6);
                }
            }
        }
    // Level 9 keeps only bin 1, so it is one sine for the tables that store one cycle and silence
    // for BELL, whose lowest partial lies on bin 10.
    EXPECT_EQ(peakOf(morphing->levelData(0, 0, 9), 64), 0.0f);
    const float* voice = morphing->levelData(4, 0, 9);
    const double a = harmonicMagnitude(voice, 64, 1);
    EXPECT_GT(a, 0.01);
    double residual = 0.0;
    for (int k = 2; k < 32; ++k)
        residual += harmonicMagnitude(voice, 64, k);
    EXPECT_LT(residual, 1e-6);
}

TEST_F(Banks, BellVoiceAt440HzRunsAt22PeriodsPerSecond)
{
    WavetableVoice v;
    v.table = 0;
    v.setup(440.0, morphing.get(), 48000.0);
    // The bell table stores 20 cycles, so 440 Hz needs 440 / 20 = 22 passes per second. The mip
    // level must follow that rate and not the pitch.
    EXPECT_EQ(v.baseRate, 22.0);
    EXPECT_EQ(v.increment, 22.0 / 48000.0);
    const TableBank::Level l = morphing->levelFor(22.0);
    EXPECT_EQ(v.level, l.level);
    EXPECT_EQ(v.levelFraction, l.fraction);

    v.table = 42; // clamped by setup
    v.setup(-440.0, morphing.get(), 48000.0);
    EXPECT_EQ(v.table, 8);
    // Table 8 stores one cycle, so its rate equals the pitch; the sign of the frequency is
    // dropped.
    EXPECT_EQ(v.baseRate, 440.0);
}

TEST_F(Banks, VoiceReadsAndCrossfadesMorphAndLevel)
{
    const float* m62 = morphing->levelData(5, 62, 2);
    const float* m63 = morphing->levelData(5, 63, 2);
    const float* m63next = morphing->levelData(5, 63, 3);
    WavetableVoice v;
    v.bank = morphing.get();
    v.table = 5;
    // Setting the position and its target alike keeps the glide from moving the morph between
    // reads.
    v.position = v.targetPosition = 1.0;
    // Position 1 reads morph 62 and 63 with fraction 1, and phase 0 reads sample 0 exactly.
    EXPECT_EQ(v.sample(2, 0.0, 0.25), m62[0] + (static_cast<double>(m63[0]) - m62[0]) * 1.0);
    // The read uses the phase as it stood and advances it afterwards.
    EXPECT_EQ(v.phase, 0.25);
    // Half-way between samples 128 and 129 of the 512-sample level, and half-way to level 3.
    v.phase = 128.5 / 512.0;
    const double at2 = (static_cast<double>(m63[128]) + m63[129]) * 0.5;
    // Level 3 has 256 samples, half of level 2, so the same phase falls at 128.5 / 2 = 64.25:
    // sample 64 plus a quarter of the way to 65.
    const double at3 = m63next[64] + (static_cast<double>(m63next[65]) - m63next[64]) * 0.25;
    EXPECT_NEAR(v.sample(2, 0.5, 0.0), at2 + (at3 - at2) * 0.5, 1e-7);

    // The phase wraps within the stored period.
    v.phase = 0.9;
    v.sample(0, 0.0, 0.3);
    EXPECT_NEAR(v.phase, 0.2, 1e-15);
}

TEST_F(Banks, MorphPositionGlidesTowardItsTarget)
{
    WavetableVoice v;
    v.bank = morphing.get();
    v.targetPosition = 1.0;
    v.smoothing = 0.01;
    for (int i = 0; i < 100; ++i)
        v.sample(v.level, 0.0, 0.001);
    // Each read closes one hundredth of the remaining distance, so after 100 reads 0.99^100, about
    // 0.366, is still left and the position is about 0.634.
    EXPECT_NEAR(v.position, 1.0 - std::pow(0.99, 100), 1e-12);
    WavetableVoice silent = v;
    // A skipped sample must move phase and morph exactly as a read would, or a voice would resume
    // out of step after silence.
    silent.advanceSilent();
    v.sample(0, 0.0, v.increment);
    EXPECT_EQ(silent.position, v.position);
    EXPECT_EQ(silent.phase, v.phase);
}

TEST_F(Banks, DetunedVoiceEqualsTheVoiceAtTheShiftedPitch)
{
    WavetableVoice shifted, plain;
    shifted.table = plain.table = 4;
    shifted.setup(440.0, morphing.get(), 48000.0);
    plain.setup(880.0, morphing.get(), 48000.0);
    // The copies are taken before the loop because each read advances its voice's phase. The pairs
    // then run side by side: 1200 cents is one octave, 440 to 880 Hz, and a detune of 0 must equal
    // next().
    WavetableVoice unshifted = shifted, reference = shifted;
    for (int i = 0; i < 500; ++i)
    {
        ASSERT_EQ(shifted.sampleDetuned(1200.0), plain.next()) << i;
        ASSERT_EQ(unshifted.sampleDetuned(0.0), reference.next()) << i;
    }
    // The stored pitch is untouched.
    EXPECT_EQ(shifted.increment, 440.0 / 48000.0);
    EXPECT_EQ(shifted.level, morphing->levelFor(440.0).level);
}

TEST_F(Banks, VoiceWithoutBankIsSilentButRuns)
{
    WavetableVoice v;
    v.setup(440.0, nullptr, 48000.0);
    v.targetPosition = 1.0;
    v.smoothing = 0.5;
    EXPECT_EQ(v.sample(3, 0.5, 0.1), 0.0);
    EXPECT_EQ(v.phase, 0.1);
    EXPECT_EQ(v.sampleDetuned(700.0), 0.0);
    // Without a bank the 700 cents are not applied: the phase moves by the stored increment, 22 /
    // 48000 for the default table.
    EXPECT_EQ(v.phase, 0.1 + 22.0 / 48000.0);
    // Two reads at smoothing 0.5 take the position from 0 to 0.5 and then 0.75, so the glide goes
    // on without a bank.
    EXPECT_EQ(v.position, 0.75);
    // An infinite increment restarts the phase instead of leaving NaN behind.
    v.bank = morphing.get();
    v.sample(0, 0.0, INFINITY);
    EXPECT_EQ(v.phase, 0.0);
    EXPECT_TRUE(std::isfinite(v.sample(0, 0.0, 0.01)));
}

TEST_F(Banks, ReadingNeverAllocates)
{
    WavetableVoice v;
    v.table = 2;
    v.setup(330.0, morphing.get(), 48000.0);
    v.smoothing = 0.01;
    v.targetPosition = 0.6;
    double sum = 0.0;
    // The counter starts after setup, so the loop alone is measured: plain and detuned reads plus
    // both table lookups, as used while rendering audio.
    veskmurl::test::AllocationCounter counter;
    for (int i = 0; i < 2000; ++i)
    {
        sum += v.next() + v.sampleDetuned(i * 0.5);
        sum += tone->tablesFor(i % 4, 20.0 + i).fraction;
        sum += morphing->levelFor(i).fraction;
    }
    EXPECT_EQ(counter.count(), 0);
    // Using the sum keeps the reads from being discarded as dead code, and shows that none of them
    // gave NaN or infinity.
    EXPECT_TRUE(std::isfinite(sum));
}

TEST_F(Banks, TablePictureDrawsLevelZero)
{
    std::vector<float> picture(200);
    writeTablePicture(*morphing, picture.data(), 7, 0.5, 200, 1.0);
    // Position 0.5 lies between morph 31 and 32 at fraction 0.5.
    const float* a = morphing->levelData(7, 31, 0);
    const float* b = morphing->levelData(7, 32, 0);
    EXPECT_FLOAT_EQ(picture[0], static_cast<float>((a[0] + static_cast<double>(b[0])) * 0.5));
    // The points span the period end to end: point 199 falls on sample 2047, the last one, not on
    // the start of the next period.
    EXPECT_FLOAT_EQ(picture[199], static_cast<float>((a[2047] + static_cast<double>(b[2047])) * 0.5));
    // Half the period at scale 0.5; out-of-range arguments are clamped.
    std::vector<float> half(200), clamped(200);
    writeTablePicture(*morphing, half.data(), 0, 2.0, 200, 0.5);
    writeTablePicture(*morphing, clamped.data(), -3, 1.0, 200, 0.5);
    EXPECT_EQ(half, clamped);
    const float* bell = morphing->levelData(0, 63, 0);
    // At scale 0.5 the last point falls at 2047 * 0.5 = 1023.5, half-way between samples 1023 and
    // 1024. Position 2 was clamped to 1, which is morph 63.
    EXPECT_NEAR(half[199], bell[1023] + (bell[1024] - bell[1023]) * 0.5, 1e-6);
}
