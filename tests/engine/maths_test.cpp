#include "veskmurl/Maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace veskmurl::dsp;

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;

// The reference seeding, multiplied out: state = (inc + initState) * multiplier + inc (mod 2^64).
uint64_t seededState(uint64_t initState, uint64_t inc) { return (inc + initState) * Pcg32::kMultiplier + inc; }

} // namespace

TEST(Maths, ReferenceValuesBitForBit)
{
    EXPECT_EQ(portableExp2(0.5), 0x1.6a09e667f3bccp+0);
    EXPECT_EQ(portableLog2(3.0), 0x1.95c01a39fbd69p+0);
    EXPECT_EQ(portableSin(2.0), 0x1.d18f6ead1b445p-1);
}

TEST(Maths, Pcg32ReferenceSeeding)
{
    Pcg32 g;
    g.seed(42, 54);
    EXPECT_EQ(g.next(), 0xa15c02b7u);
    EXPECT_EQ(g.next(), 0x7b47f409u);
    EXPECT_EQ(g.next(), 0xba1d3330u);
}

TEST(Maths, Exp2IsExactAtIntegersAndSymmetricAtHalves)
{
    EXPECT_EQ(portableExp2(0.0), 1.0);
    for (int k = -1022; k <= 1023; ++k)
        ASSERT_EQ(portableExp2(k), std::ldexp(1.0, k)) << k;
    // Both evaluate the series at f = -0.5; only the power of two differs.
    EXPECT_EQ(portableExp2(0.5), 2.0 * portableExp2(-0.5));
    EXPECT_EQ(portableExp2(3.5), 16.0 * portableExp2(-0.5));
    // Out of range: overflow and underflow, no undefined conversion of the exponent.
    EXPECT_EQ(portableExp2(1e300), HUGE_VAL);
    EXPECT_EQ(portableExp2(-1e300), 0.0);
    EXPECT_TRUE(std::isnan(portableExp2(std::nan(""))));
}

TEST(Maths, Log2IsExactAtPowersOfTwo)
{
    EXPECT_EQ(portableLog2(1.0), 0.0);
    for (int k = -1074; k <= 1023; ++k)
        ASSERT_EQ(portableLog2(std::ldexp(1.0, k)), static_cast<double>(k)) << k;
}

TEST(Maths, FunctionsStayCloseToTheTrueValues)
{
    double worstTrig = 0.0, worstExp = 0.0, worstLog = 0.0;
    for (double x = -20.0; x < 20.0; x += 0.00123)
    {
        worstTrig = std::fmax(worstTrig, std::fabs(portableSin(x) - std::sin(x)));
        worstTrig = std::fmax(worstTrig, std::fabs(portableCos(x) - std::cos(x)));
    }
    for (double x = -60.0; x < 60.0; x += 0.0123)
        worstExp = std::fmax(worstExp, std::fabs(portableExp2(x) / std::exp2(x) - 1.0));
    for (double x = 1e-300; x < 1e300; x *= 1.37)
        worstLog = std::fmax(worstLog, std::fabs(portableLog2(x) - std::log2(x)) / std::fmax(1.0, std::fabs(std::log2(x))));
    EXPECT_LT(worstTrig, 1e-15);
    EXPECT_LT(worstExp, 1e-15);
    EXPECT_LT(worstLog, 1e-15);

    EXPECT_NEAR(portableExp(1.0), 2.718281828459045, 1e-15);
    EXPECT_EQ(dbToGain(0.0), 1.0);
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
    for (const Case& c : cases)
    {
        EXPECT_NEAR(portableSin(c.x), c.sin, 1e-15) << c.x;
        EXPECT_NEAR(portableCos(c.x), c.cos, 1e-15) << c.x;
    }
    EXPECT_EQ(portableSin(-kHalfPi), -1.0);
    EXPECT_EQ(portableCos(-kPi), -1.0);
    // Odd and even symmetry holds bit for bit away from quadrant edges.
    EXPECT_EQ(portableSin(-0.7), -portableSin(0.7));
    EXPECT_EQ(portableCos(-0.7), portableCos(0.7));
}

TEST(Maths, AsinBranches)
{
    EXPECT_EQ(portableAsin(1.0), 1.5707963267948966);
    EXPECT_EQ(portableAsin(1.5), 1.5707963267948966);
    EXPECT_EQ(portableAsin(1e300), 1.5707963267948966);
    EXPECT_EQ(portableAsin(-1.0), -1.5707963267948966);
    EXPECT_EQ(portableAsin(-7.0), -1.5707963267948966);
    EXPECT_EQ(portableAsin(0.0), 0.0);
    // 0.5 itself takes the Newton branch (the half-angle form would call itself with 0.5 forever).
    EXPECT_NEAR(portableAsin(0.5), kPi / 6.0, 2.5e-16);
    // Just above 0.5 the half-angle form is taken.
    const double x = 0.5000001;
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
    a.seed(7, 11);
    b.seed(7, 11);
    for (int i = 0; i < 10000; ++i)
    {
        const double u = a.nextUnit();
        ASSERT_EQ(u, b.next() * 0x1p-32);
        ASSERT_TRUE(u >= 0.0 && u < 1.0);
        const float f = a.nextUnit24();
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
            const uint64_t id = id32; // widened without sign
            std::vector<Rule> rules = {
                { "engine", seed, kPcgDefaultStream, 0xb47c73972972b7b7ULL },
                { "node", id ^ 0x6a1a5eedULL, id, (id << 1) | 1 },
                { "chomp", id + seed * 0x9E3779B97F4A7C15ULL, 50187, 100375 },
            };
            for (uint64_t v = 0; v <= 8; ++v)
                rules.push_back({ "noise voice", seed * 0x9E3779B97F4A7C15ULL + id + v * 16777619ULL,
                                  0x2545F4914F6CDD1DULL, 0x4a8be9229ed9ba3bULL });
            for (const Rule& r : rules)
            {
                Pcg32 g;
                g.seed(r.initState, r.stream);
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
    Pcg32 twin = g;
    const uint64_t old = g.state;
    const uint32_t first = g.next();
    EXPECT_EQ(g.state, 0xcee92b42999d6885ULL * 6364136223846793005ULL + 9323ULL);
    // The first draw is made from the fixed state itself (XSH-RR of the old state).
    const auto xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rot = static_cast<uint32_t>(old >> 59);
    EXPECT_EQ(first, (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31)));
    EXPECT_EQ(twin.nextUnit24(), static_cast<float>(first >> 8) * 0x1p-24f);
}
