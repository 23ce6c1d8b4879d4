/*
 * Pins down the numeric base of the engine: portable maths functions, the twiddle tables, the
 * random generator and the conversions from double to integer. Where results must repeat to the
 * last bit, the tests compare for equality with hexadecimal constants or with the same formula
 * written out. Accuracy is measured separately against the standard library, within small
 * tolerances. The conversion tests concentrate on the edges of each integer type, NaN, infinities
 * and divisors that a plain operator could not handle.
 */
#include "veskmurl/Convert.h"
#include "veskmurl/Maths.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

using namespace veskmurl::dsp;

namespace {

// This double lies slightly below the real pi/2, so its true cosine is a tiny positive number
// rather than 0.
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;

// The reference seeding, multiplied out: state = (inc + initState) * multiplier + inc (mod 2^64).
uint64_t seededState(uint64_t initState, uint64_t inc) { return (inc + initState) * Pcg32::kMultiplier + inc; }

} // namespace

// Hexadecimal literals spell out every bit of the mantissa, so a change in the last bit of any
// function fails here.
TEST(Maths, ReferenceValuesBitForBit)
{
    EXPECT_EQ(portableExp2(0.5), 0x1.6a09e667f3bccp+0);
    EXPECT_EQ(portableLog2(3.0), 0x1.95c01a39fbd69p+0);
    EXPECT_EQ(portableSin(2.0), 0x1.d18f6ead1b445p-1);
}

TEST(Maths, Pcg32ReferenceSeeding)
{
    Pcg32 g;
    // One seeding, then three draws in a row: this checks the step from state to state as well as
    // the first output.
    g.seed(42, 54);
    EXPECT_EQ(g.next(), 0xa15c02b7u);
    EXPECT_EQ(g.next(), 0x7b47f409u);
    EXPECT_EQ(g.next(), 0xba1d3330u);
}

TEST(Maths, Exp2IsExactAtIntegersAndSymmetricAtHalves)
{
    EXPECT_EQ(portableExp2(0.0), 1.0);
    // Covers all exponents of normal doubles. ldexp builds the power exactly, so no tolerance is
    // needed.
    for (int k = -1022; k <= 1023; ++k)
        ASSERT_EQ(portableExp2(k), std::ldexp(1.0, k)) << k;
    // Both evaluate the series at f = -0.5; only the power of two differs.
    EXPECT_EQ(portableExp2(0.5), 2.0 * portableExp2(-0.5));
    // 3.5 is 4 - 0.5, so the factor is 2^4 = 16; for 0.5, which is 1 - 0.5, it is 2.
    EXPECT_EQ(portableExp2(3.5), 16.0 * portableExp2(-0.5));
    // Out of range: overflow and underflow, no undefined conversion of the exponent.
    EXPECT_EQ(portableExp2(1e300), HUGE_VAL);
    EXPECT_EQ(portableExp2(-1e300), 0.0);
    EXPECT_TRUE(std::isnan(portableExp2(std::nan(""))));
}

TEST(Maths, Log2IsExactAtPowersOfTwo)
{
    EXPECT_EQ(portableLog2(1.0), 0.0);
    // Goes down to 2^-1074, the smallest denormal. Below 2^-1022 the exponent field no longer
    // holds the exponent, so the function has to treat those inputs separately.
    for (int k = -1074; k <= 1023; ++k)
        ASSERT_EQ(portableLog2(std::ldexp(1.0, k)), static_cast<double>(k)) << k;
}

TEST(Maths, FunctionsStayCloseToTheTrueValues)
{
    double worstTrig = 0.0, worstExp = 0.0, worstLog = 0.0;
    // Trigonometric errors are taken as absolute: near a zero of the sine a relative error would
    // grow without meaning.
    for (double x = -20.0; x < 20.0; x += 0.00123)
    {
        worstTrig = std::fmax(worstTrig, std::fabs(portableSin(x) - std::sin(x)));
        worstTrig = std::fmax(worstTrig, std::fabs(portableCos(x) - std::cos(x)));
    }
    // The results span 2^-60 to 2^60, so only a relative error treats them alike.
    for (double x = -60.0; x < 60.0; x += 0.0123)
        worstExp = std::fmax(worstExp, std::fabs(portableExp2(x) / std::exp2(x) - 1.0));
    // x grows by a constant factor to cover about 600 decades. The error is relative to the
    // logarithm but divided by at least 1, since log2 goes to 0 near x = 1.
    for (double x = 1e-300; x < 1e300; x *= 1.37)
        worstLog = std::fmax(worstLog, std::fabs(portableLog2(x) - std::log2(x)) / std::fmax(1.0, std::fabs(std::log2(x))));
    EXPECT_LT(worstTrig, 1e-15);
    EXPECT_LT(worstExp, 1e-15);
    EXPECT_LT(worstLog, 1e-15);

    EXPECT_NEAR(portableExp(1.0), 2.718281828459045, 1e-15);
    EXPECT_EQ(dbToGain(0.0), 1.0);
    // Decibels are of amplitude, 20 per factor of ten: 20 dB is 10 and -40 dB is 0.01.
    EXPECT_NEAR(dbToGain(20.0), 10.0, 1e-13);
    EXPECT_NEAR(dbToGain(-40.0), 0.01, 1e-16);
    EXPECT_EQ(gainToDb(1.0), 0.0);
    EXPECT_NEAR(gainToDb(0.5), -6.020599913279624, 1e-13);
    EXPECT_NEAR(gainToDb(dbToGain(-17.5)), -17.5, 1e-12);
}

TEST(Maths, SineAndCosineByQuadrant)
{
    EXPECT_EQ(portableSin(0.0), 0.0);
    EXPECT_EQ(portableCos(0.0), 1.0);
    // pi/2 lies in quadrant 1: sine comes from the cosine kernel (exactly 1), cosine from the sine
    // kernel (the tiny remainder of the reduction, positive like the true cos of the double pi/2).
    EXPECT_EQ(portableSin(kHalfPi), 1.0);
    EXPECT_GT(portableCos(kHalfPi), 0.0);
    EXPECT_LT(portableCos(kHalfPi), 1e-16);

    struct Case
    {
        double x, sin, cos;
    };
    // Quadrants 0..3 and, through the two's complement quadrant number, negative ones.
    const Case cases[] = {
        { 0.3, std::sin(0.3), std::cos(0.3) },
        { kHalfPi + 0.3, std::cos(0.3), -std::sin(0.3) },
        { kPi + 0.3, -std::sin(0.3), -std::cos(0.3) },
        { 3 * kHalfPi + 0.3, -std::cos(0.3), std::sin(0.3) },
        { -kHalfPi, -1.0, 0.0 },
        { -kPi, 0.0, -1.0 },
        { -3 * kHalfPi, 1.0, 0.0 },
        { -2.0, std::sin(-2.0), std::cos(-2.0) },
        { 101.0, std::sin(101.0), std::cos(101.0) },
    };
    // The tolerance absorbs the rounding of sums such as kPi + 0.3, which do not hit the intended
    // angle exactly.
    for (const Case& c : cases)
    {
        EXPECT_NEAR(portableSin(c.x), c.sin, 1e-15) << c.x;
        EXPECT_NEAR(portableCos(c.x), c.cos, 1e-15) << c.x;
        double sine = 0.0, cosine = 0.0;
        portableSinCos(c.x, sine, cosine);
        EXPECT_EQ(sine, portableSin(c.x)) << "both at once, to the bit: " << c.x;
        EXPECT_EQ(cosine, portableCos(c.x)) << c.x;
    }
    // At these edges the cosine kernel sees a remainder so small that it returns exactly 1, and
    // the quadrant supplies the sign.
    EXPECT_EQ(portableSin(-kHalfPi), -1.0);
    EXPECT_EQ(portableCos(-kPi), -1.0);
    // Odd and even symmetry holds bit for bit away from quadrant edges.
    EXPECT_EQ(portableSin(-0.7), -portableSin(0.7));
    EXPECT_EQ(portableCos(-0.7), portableCos(0.7));
}

TEST(Maths, AsinBranches)
{
    EXPECT_EQ(portableAsin(1.0), 1.5707963267948966);
    // Inputs beyond 1 in magnitude give the end value, where std::asin would return NaN.
    EXPECT_EQ(portableAsin(1.5), 1.5707963267948966);
    EXPECT_EQ(portableAsin(1e300), 1.5707963267948966);
    EXPECT_EQ(portableAsin(-1.0), -1.5707963267948966);
    EXPECT_EQ(portableAsin(-7.0), -1.5707963267948966);
    EXPECT_EQ(portableAsin(0.0), 0.0);
    // 0.5 itself takes the Newton branch (the half-angle form would call itself with 0.5 forever).
    EXPECT_NEAR(portableAsin(0.5), kPi / 6.0, 2.5e-16);
    // Just above 0.5 the half-angle form is taken.
    const double x = 0.5000001;
    // The identity asin(x) = pi/2 - 2 * asin(sqrt((1 - x) / 2)). For this x the inner argument is
    // about 0.49999995, below 0.5, so the nested call takes the other branch and the recursion
    // ends after one step.
    EXPECT_EQ(portableAsin(x), 1.5707963267948966 - 2.0 * portableAsin(std::sqrt((1.0 - x) * 0.5)));
    EXPECT_EQ(portableAsin(-0.3), -portableAsin(0.3));

    double worst = 0.0;
    for (double v = -1.0; v <= 1.0; v += 0.000123)
        worst = std::fmax(worst, std::fabs(portableAsin(v) - std::asin(v)));
    EXPECT_LT(worst, 1e-15);
}

TEST(Maths, TwiddleTables)
{
    EXPECT_EQ(cosTable[0], 1.0f);
    EXPECT_EQ(sinTable[0], 0.0f);
    // Entry 512 is a quarter turn: the float of a tiny cosine, not exactly 0.
    EXPECT_EQ(cosTable[512], static_cast<float>(portableCos(std::ldexp(512 * 6.283185307179586, -11))));
    EXPECT_NE(cosTable[512], 0.0f);
    EXPECT_EQ(sinTable[512], 1.0f);
    // The angle is i / 2048 of a full turn, since ldexp with -11 divides by 2048. Each value is
    // computed as a double and rounded to float once; computing in float could differ in the last
    // bit.
    for (int i = 0; i < kTwiddleTableSize; ++i)
    {
        const double angle = std::ldexp(i * 6.283185307179586, -11);
        ASSERT_EQ(cosTable[i], static_cast<float>(portableCos(angle))) << i;
        ASSERT_EQ(sinTable[i], static_cast<float>(portableSin(angle))) << i;
    }
}

TEST(Maths, Pcg32UnitDraws)
{
    Pcg32 a, b;
    // Equal seeds make twins. Each round draws twice from both, so they stay in step and raw draws
    // from one can check the scaled draws of the other.
    a.seed(7, 11);
    b.seed(7, 11);
    for (int i = 0; i < 10000; ++i)
    {
        const double u = a.nextUnit();
        // A double holds all 32 bits exactly, so the largest result is 1 - 2^-32 and stays below
        // 1.
        ASSERT_EQ(u, b.next() * 0x1p-32);
        ASSERT_TRUE(u >= 0.0 && u < 1.0);
        const float f = a.nextUnit24();
        // A float holds 24 bits, so the low 8 are dropped first. Converting all 32 would round
        // 0xffffffff up to 2^32 and yield exactly 1.
        ASSERT_EQ(f, static_cast<float>(b.next() >> 8) * 0x1p-24f);
        ASSERT_TRUE(f >= 0.0f && f < 1.0f);
    }
}

// Every generator seeding of the engine, checked against the multiplied-out reference seeding over
// seeds and ids that wrap the 64-bit arithmetic.
TEST(Maths, SeedingRules)
{
    const uint64_t seeds[] = { 0, 1, 42, 0x123456789abcdef0ULL, ~0ULL };
    const uint32_t ids[] = { 0, 1, 7, 0x80000000u, 0xffffffffu };
    struct Rule
    {
        const char* what;
        uint64_t initState, stream, inc;
    };
    for (uint64_t seed : seeds)
        for (uint32_t id32 : ids)
        {
            // With sign extension 0x80000000 would turn into 0xffffffff80000000 and change both
            // the state and the stream.
            const uint64_t id = id32; // widened without sign
            // The increment is the stream number doubled plus 1, so it is always odd: stream 50187
            // gives 100375, and node id 7 gives 15.
            std::vector<Rule> rules = {
                { "engine", seed, kPcgDefaultStream, 0xb47c73972972b7b7ULL },
                { "node", id ^ 0x6a1a5eedULL, id, (id << 1) | 1 },
                { "chomp", id + seed * 0x9E3779B97F4A7C15ULL, 50187, 100375 },
            };
            // The nine voices share one stream and differ only in the initial state, by 16777619
            // per voice.
            for (uint64_t v = 0; v <= 8; ++v)
                rules.push_back({ "noise voice", seed * 0x9E3779B97F4A7C15ULL + id + v * 16777619ULL,
                                  0x2545F4914F6CDD1DULL, 0x4a8be9229ed9ba3bULL });
            for (const Rule& r : rules)
            {
                Pcg32 g;
                g.seed(r.initState, r.stream);
                // Checked before the state, because the expected state below is computed from the
                // rule's increment.
                ASSERT_EQ(g.inc, r.inc) << r.what << " seed " << seed << " id " << id;
                ASSERT_EQ(g.state, seededState(r.initState, r.inc)) << r.what << " seed " << seed << " id " << id;
            }
        }

    // The nine noise voices of one block, and the same voice under two seeds, draw differently.
    std::set<uint32_t> firsts;
    for (uint64_t v = 0; v <= 8; ++v)
    {
        Pcg32 g;
        g.seed(5 * 0x9E3779B97F4A7C15ULL + 3 + v * 16777619ULL, 0x2545F4914F6CDD1DULL);
        // The set drops duplicates, so a size of 9 means that no two voices share a first draw.
        firsts.insert(g.next());
    }
    EXPECT_EQ(firsts.size(), 9u);
}

TEST(Maths, DefaultImpulseGeneratorStartsFromItsFixedState)
{
    // Not seeded: it starts directly in a fixed state with increment 9323.
    Pcg32 g;
    g.state = 0xcee92b42999d6885ULL;
    g.inc = 9323;
    // Copied before the draw, so the twin repeats the same first draw through nextUnit24 below.
    Pcg32 twin = g;
    // Saved because next() replaces the state, while the output is formed from the previous one.
    const uint64_t old = g.state;
    const uint32_t first = g.next();
    EXPECT_EQ(g.state, 0xcee92b42999d6885ULL * 6364136223846793005ULL + 9323ULL);
    // The first draw is made from the fixed state itself (XSH-RR of the old state).
    const auto xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    // The top 5 bits give a rotation of 0 to 31.
    const auto rot = static_cast<uint32_t>(old >> 59);
    // A rotation to the right. The mask turns a left shift of 32, undefined for a 32-bit value,
    // into 0 when rot is 0.
    EXPECT_EQ(first, (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31)));
    EXPECT_EQ(twin.nextUnit24(), static_cast<float>(first >> 8) * 0x1p-24f);
}

// ---- double-to-integer conversions ---------------------------------------------------------------

TEST(Convert, SaturatingTruncation)
{
    const double inf = HUGE_VAL, nan = std::nan("");
    struct Case32
    {
        double v;
        int32_t expected;
    };
    // The limits apply after truncation: 2147483647.9 still fits and becomes 2147483647, while
    // 2147483648.0 saturates. A plain cast of such a value, or of NaN, is undefined in C++.
    const Case32 cases32[] = {
        { nan, 0 }, { 1.9, 1 }, { -1.9, -1 }, { -0.0, 0 },
        { 2147483647.0, 2147483647 }, { 2147483647.9, 2147483647 }, { 2147483648.0, INT32_MAX }, { 1e300, INT32_MAX },
        { inf, INT32_MAX }, { -2147483648.0, INT32_MIN }, { -2147483648.9, INT32_MIN }, { -2147483649.0, INT32_MIN },
        { -inf, INT32_MIN },
    };
    for (const Case32& c : cases32)
        EXPECT_EQ(saturatingTrunc<int32_t>(c.v), c.expected) << c.v;

    struct Case64
    {
        double v;
        int64_t expected;
    };
    // INT64_MAX has no exact double; it converts to 2^63, which is already too large. The value
    // just below 2^63 must come through unchanged.
    const Case64 cases64[] = {
        { nan, 0 }, { 0x1p63, INT64_MAX }, { 9.3e18, INT64_MAX }, { inf, INT64_MAX },
        { 0x1.fffffffffffffp62, 9223372036854774784LL }, // the largest double below 2^63
        { -0x1p63, INT64_MIN }, { -1e19, INT64_MIN }, { -inf, INT64_MIN }, { -12345.7, -12345 },
    };
    for (const Case64& c : cases64)
        EXPECT_EQ(saturatingTrunc<int64_t>(c.v), c.expected) << c.v;

    struct CaseU16
    {
        double v;
        uint16_t expected;
    };
    // For an unsigned type the lower limit is 0, so negative values and minus infinity end there
    // instead of wrapping round.
    const CaseU16 casesU16[] = {
        { nan, 0 }, { -1.0, 0 }, { -inf, 0 }, { 0.5, 0 }, { 65535.0, 65535 }, { 65535.9, 65535 },
        { 65536.0, 65535 }, { 70000.0, 65535 }, { inf, 65535 },
    };
    for (const CaseU16& c : casesU16)
        EXPECT_EQ(saturatingTrunc<uint16_t>(c.v), c.expected) << c.v;

    EXPECT_EQ(saturatingTrunc<uint64_t>(-5.0), 0u);
    EXPECT_EQ(saturatingTrunc<uint64_t>(0x1p64), UINT64_MAX);
    // 2^63 fits the unsigned type but not the signed one, so the conversion must not pass through
    // int64_t.
    EXPECT_EQ(saturatingTrunc<uint64_t>(0x1p63), 0x8000000000000000ULL);
    // Floor and truncation part for negative fractions: truncating -0.5 would give 0.
    EXPECT_EQ(saturatingFloor<int32_t>(-0.5), -1);
    EXPECT_EQ(saturatingFloor<int32_t>(nan), 0);
}

TEST(Convert, RoundHalfAwayFromZero)
{
    struct Case
    {
        double v;
        int64_t expected;
    };
    // 0.49999999999999994 guards against rounding by adding 0.5: that sum rounds to 1.0 in double
    // and would give 1 instead of 0.
    const Case cases[] = {
        { 0.5, 1 }, { -0.5, -1 }, { 1.5, 2 }, { 2.5, 3 }, { -2.5, -3 }, { 0.49999999999999994, 0 },
        { 1.4999999999999998, 1 }, { -0.0, 0 }, { std::nan(""), 0 }, { 1e300, INT64_MAX }, { -HUGE_VAL, INT64_MIN },
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundToInt64(c.v), c.expected) << c.v;
    EXPECT_EQ(roundToInt32(2147483647.4), INT32_MAX);
    // Rounding gives 2147483648, one past the limit, so it saturates; 2147483647.4 above reaches
    // the same number by rounding down.
    EXPECT_EQ(roundToInt32(2147483647.5), INT32_MAX);
    EXPECT_EQ(roundToInt32(-2147483648.5), INT32_MIN);
    EXPECT_EQ(roundToInt32(-7.5), -8);
}

TEST(Convert, FloorModTakesTheSignOfTheDivisor)
{
    struct Case
    {
        int64_t a, m, expected;
    };
    // For -5 mod 4 the operator % gives -1, and adding the divisor makes 3. INT64_MIN mod
    // INT64_MAX leaves -1 in the same way, hence INT64_MAX - 1. A divisor of zero is defined to
    // give 0.
    const Case cases[] = {
        { 5, 4, 1 }, { -1, 4, 3 }, { -4, 4, 0 }, { -5, 4, 3 }, { 0, 4, 0 },
        { 5, -4, -3 }, { -5, -4, -1 }, { 4, -4, 0 },
        { INT64_MIN, 3, 1 }, { INT64_MAX, 3, 1 }, { INT64_MIN, INT64_MAX, INT64_MAX - 1 },
        // Divisors that would trap in a plain %: zero, and -1 with the most negative value.
        { 17, 0, 0 }, { INT64_MIN, -1, 0 }, { 5, -1, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(floorMod<int64_t>(c.a, c.m), c.expected) << c.a << " mod " << c.m;
    EXPECT_EQ(floorMod<int32_t>(INT32_MIN, -1), 0);
    EXPECT_EQ(floorMod<int32_t>(-7, 3), 2);
    // Read as signed, this divisor would be -1 and the result 0.
    EXPECT_EQ(floorMod<uint32_t>(7u, 0xffffffffu), 7u); // unsigned: no sign games
    static_assert(floorMod<int>(-1, 12) == 11, "usable in constant expressions");
}

TEST(Convert, FloorModOfDoublesStaysInRange)
{
    struct Case
    {
        double a, m, expected;
    };
    const Case cases[] = {
        { 2.25, 1.0, 0.25 }, { -0.25, 1.0, 0.75 }, { -3.5, 2.0, 0.5 }, { 360.0, 360.0, 0.0 }, { -720.0, 360.0, 0.0 },
        { 0.25, -1.0, -0.75 },
        // The exact result 1 - 1e-20 rounds to the divisor itself; it wraps to 0 instead.
        { -1e-20, 1.0, 0.0 }, { -1e-20, 360.0, 0.0 }, { 1e-20, -1.0, 0.0 },
    };
    for (const Case& c : cases)
    {
        const double r = floorModDouble(c.a, c.m);
        EXPECT_EQ(r, c.expected) << c.a << " mod " << c.m;
        // The result must lie in [0, m), with the divisor itself excluded. Negative divisors are
        // checked only by their expected values.
        if (c.m > 0.0)
        {
            EXPECT_TRUE(r >= 0.0 && r < c.m) << c.a << " mod " << c.m;
        }
    }
}

TEST(Convert, StateGuards)
{
    // Each non-finite value is tried as double and as float, since finiteOrZero accepts both.
    for (double bad : { std::nan(""), HUGE_VAL, -HUGE_VAL })
    {
        EXPECT_EQ(finiteOrZero(bad), 0.0);
        EXPECT_EQ(finiteOrZero(static_cast<float>(bad)), 0.0f);
    }
    EXPECT_EQ(finiteOrZero(-3.5), -3.5);
    // Values are flushed by magnitude, whatever their sign. The threshold is strict: 1e-30 itself
    // is kept, as the lines below show.
    EXPECT_EQ(flushTiny(1e-31), 0.0);
    EXPECT_EQ(flushTiny(-1e-31), 0.0);
    EXPECT_EQ(flushTiny(4.9e-324), 0.0);
    EXPECT_EQ(flushTiny(1e-30), 1e-30);
    EXPECT_EQ(flushTiny(-2e-30), -2e-30);
    EXPECT_EQ(flushTiny(1e-31f), 0.0f);
    EXPECT_EQ(flushTiny(1e-40f), 0.0f); // a float denormal
    EXPECT_EQ(flushTiny(0.25f), 0.25f);
    EXPECT_EQ(clampValue(-2.0, -1.0, 1.0), -1.0);
    EXPECT_EQ(clampValue(2.0, -1.0, 1.0), 1.0);
}
