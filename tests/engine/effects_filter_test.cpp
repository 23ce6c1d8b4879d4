// Filter and modulation effects rendered from the state the refresh derives.
#include "EffectFixture.h"

#include "dsp/Biquad.h"

#include <complex>
#include <set>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

constexpr int kRate = 48000;

// Steady-state amplitude of a sine through an effect, relative to the input's.
template <typename Render>
double sineGain(Render render, double hz, int frames = kRate)
{
    std::vector<float> left = sine(hz, 0.25, frames), right = left;
    renderInBlocks(left, right, render);
    return peak(left, frames / 2) / 0.25;
}

TEST(EqEffect, FlatBandsAreTransparentAndABoostedBandLifts)
{
    auto engine = makeEngine();
    EqState& flat = engine->nodes[addEffect(*engine, 1, FxEq, {})].dsp.eq;
    const std::vector<float> input = noise(0.5, 4096);
    std::vector<float> left = input, right = input;
    renderInBlocks(left, right, [&](float* l, float* r, int32_t n) { renderEq(flat, l, r, n); });
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_NEAR(left[i], input[i], 1e-6) << i;
        ASSERT_NEAR(right[i], input[i], 1e-6) << i;
    }

    // +12 dB on band 2 at 440 Hz lifts a 440 Hz sine by 10^(12/20) on both channels.
    EqState& boosted = engine->nodes[addEffect(*engine, 2, FxEq, { { "gain_2", 12.0 } })].dsp.eq;
    std::vector<float> l = sine(440.0, 0.1, kRate), r = l;
    renderInBlocks(l, r, [&](float* a, float* b, int32_t n) { renderEq(boosted, a, b, n); });
    EXPECT_NEAR(peak(l, kRate / 2) / 0.1, 3.981, 0.02);
    EXPECT_NEAR(peak(r, kRate / 2) / 0.1, 3.981, 0.02);
}

TEST(FilterEffect, TypesAndOutputGain)
{
    struct Case
    {
        double type, gain, q, probeHz, expectedGain, tolerance;
    };
    const Case cases[] = {
        { 3, 6.0, 1.0, 1000.0, 1.9953, 0.01 },  // band-pass peak times its output gain
        { 3, 0.0, 1.0, 16000.0, 0.0, 0.08 },    // band-pass far above its centre
        { 1, 6.0, 1.0, 100.0, 1.0, 0.01 },      // low-pass: the gain is a resonance, no output gain
        { 1, 6.0, 1.0, 1000.0, 1.9953, 0.02 },  // ... which peaks at the cut-off
        { 2, 0.0, 1.0, 100.0, 0.0, 0.02 },      // high-pass stops far below
        { 0, 6.0, 1.0, 1000.0, 1.9953, 0.01 },  // peaking at its centre
    };
    auto engine = makeEngine(); // one engine, one block per case
    int32_t nextId = 1;
    for (const Case& c : cases)
    {
        const int32_t id = nextId++;
        FilterState& s = engine->nodes[addEffect(*engine, id, FxFilter,
                                                 { { "frequency", 1000.0 }, { "type", c.type }, { "gain", c.gain }, { "Q", c.q } })]
                             .dsp.filter;
        const double g = sineGain([&](float* l, float* r, int32_t n) { renderFilter(s, l, r, n); }, c.probeHz);
        EXPECT_NEAR(g, c.expectedGain, c.tolerance) << "type " << c.type << " at " << c.probeHz << " Hz";
    }
}

TEST(BitCrusherEffect, StaircaseAndMix)
{
    struct Case
    {
        double bits, mix;
        float input;
        double expected;
    };
    const double half = 0.7071067811865476; // equal-power gains of mix 0.5
    const Case cases[] = {
        { 1, 1, -1.0f, -1.0 }, { 1, 1, -0.5f, -1.0 }, { 1, 1, -0.01f, -1.0 }, { 1, 1, 0.0f, 0.0 },
        { 1, 1, 0.25f, 0.0 },  { 1, 1, 0.99f, 0.0 },  { 1, 1, 1.0f, 1.0 },    { 3, 1, 0.3f, 0.25 },
        { 3, 1, -0.3f, -0.5 }, { 3, 1, 0.8f, 0.75 },  { 1, 0.5, -0.5f, (-1.0 - 0.5) * half },
        { 1, 0, -0.5f, -0.5 },
    };
    auto engine = makeEngine(); // one engine, one block per case
    int32_t nextId = 1;
    for (const Case& c : cases)
    {
        const int32_t id = nextId++;
        const BitCrusherState& s = engine->nodes[addEffect(*engine, id, FxBitCrusher, { { "bits", c.bits }, { "mix", c.mix } })]
                                       .dsp.bitCrusher;
        float l = c.input, r = c.input;
        renderBitCrusher(s, &l, &r, 1);
        EXPECT_NEAR(l, c.expected, 1e-6) << "bits " << c.bits << " mix " << c.mix << " input " << c.input;
        EXPECT_EQ(l, r);
    }
}

TEST(ChopperEffect, DepthSpreadAndShape)
{
    auto engine = makeEngine();
    const WavetableBank* bank = engine->wavetableBank.get();

    // Depth 0 leaves half of the wet signal.
    ChopperState& still = engine->nodes[addEffect(*engine, 1, FxChopper, { { "depth", 0.0 } })].dsp.chopper;
    std::vector<float> l(512, 0.8f), r(512, -0.4f);
    renderChopper(still, l.data(), r.data(), 512, bank);
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_FLOAT_EQ(l[static_cast<size_t>(i)], 0.4f);
        ASSERT_FLOAT_EQ(r[static_cast<size_t>(i)], -0.2f);
    }

    // Full depth swings the gain between 0 and 1; a spread of 180 degrees puts the channels in
    // opposition, so their gains add up to 1 (sine and triangle alike).
    for (double waveform : { 0.0, 2.0 })
    {
        ChopperState& s = engine->nodes[addEffect(*engine, 2 + static_cast<int>(waveform), FxChopper,
                                                  { { "depth", 1.0 }, { "spread", 180.0 }, { "waveform", waveform }, { "rate", 8.0 } })]
                              .dsp.chopper;
        std::vector<float> a(kRate, 1.0f), b(kRate, 1.0f);
        renderInBlocks(a, b, [&](float* x, float* y, int32_t n) { renderChopper(s, x, y, n, bank); });
        double lowest = 1.0, highest = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            ASSERT_NEAR(a[i] + b[i], 1.0, 2e-3) << "waveform " << waveform << " frame " << i;
            lowest = std::min(lowest, static_cast<double>(a[i]));
            highest = std::max(highest, static_cast<double>(a[i]));
        }
        EXPECT_LT(lowest, 0.01) << waveform;
        EXPECT_GT(highest, 0.99) << waveform;
    }
}

// Response of the ten-section cascade mixed with the dry signal, from one section's design.
double phaserMagnitude(const BiquadSection& s, double dry, double wet, double hz)
{
    const std::complex<double> z1 = std::polar(1.0, -6.283185307179586 * hz / kRate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    return std::abs(dry + wet * std::pow(h, 10));
}

TEST(PhaserEffect, AllPassWetIsFlatAndTheMixNotches)
{
    auto engine = makeEngine();
    const WavetableBank* bank = engine->wavetableBank.get();

    // Wet alone: ten all-pass sections keep the level of broadband noise.
    PhaserState& wetOnly = engine->nodes[addEffect(*engine, 1, FxPhaser, { { "mix", 1.0 } })].dsp.phaser;
    const std::vector<float> input = noise(0.5, kRate);
    std::vector<float> l = input, r = input;
    renderInBlocks(l, r, [&](float* a, float* b, int32_t n) { renderPhaser(wetOnly, a, b, n, bank); });
    EXPECT_NEAR(energy(l) / energy(input), 1.0, 0.02);
    EXPECT_NEAR(energy(r) / energy(input), 1.0, 0.02);

    // Standing still (rate 0) at half mix, the cascade cancels the dry signal where its phase
    // reaches -180 degrees and doubles it where the phase comes round to 0.
    PhaserState& mixed = engine->nodes[addEffect(*engine, 2, FxPhaser, { { "rate", 0.0 }, { "mix", 0.5 } })].dsp.phaser;
    float probeL = 0.0f, probeR = 0.0f;
    renderPhaser(mixed, &probeL, &probeR, 1, bank);
    const BiquadSection design = mixed.sections[0];
    double notchHz = 0.0, best = 10.0;
    for (double hz = 20.0; hz < 2000.0; hz += 0.25)
    {
        const double m = phaserMagnitude(design, mixed.dry, mixed.wet, hz);
        if (m < best)
            best = m, notchHz = hz;
    }
    ASSERT_LT(best, 0.01);
    const double notch = sineGain([&](float* a, float* b, int32_t n) { renderPhaser(mixed, a, b, n, bank); }, notchHz);
    EXPECT_LT(notch, 0.03) << notchHz;
    // The sweep sits at the middle of its range: baseFrequency x (1 + 2^depth) / 2.
    const double centre = 400.0 * (1.0 + std::exp2(3.2)) * 0.5;
    const double peakGain = sineGain([&](float* a, float* b, int32_t n) { renderPhaser(mixed, a, b, n, bank); }, centre);
    EXPECT_NEAR(peakGain, mixed.dry + mixed.wet, 0.01);
}

TEST(AutoWahEffect, ResonantPeakAtTheSweepFrequency)
{
    // A quiet input leaves the follower near 0, the middle of the sweep curve, where the curve is
    // sqrt(1 / 8191): F = base + (top - base) x 0.011049, about 134.25 Hz with the defaults. There
    // the three low-passes give 2 dB each and the peak 30 dB: 10^(36/20) in all.
    struct Case
    {
        double hz, expected, tolerance;
    };
    const Case cases[] = { { 134.25, 63.1, 1.5 }, { 2000.0, 0.0, 0.01 }, { 8000.0, 0.0, 0.001 } };
    for (const Case& c : cases)
    {
        auto engine = makeEngine();
        AutoWahState& s = engine->nodes[addEffect(*engine, 1, FxAutoWah, { { "mix", 1.0 } })].dsp.autoWah;
        std::vector<float> l = sine(c.hz, 0.001, kRate), r = l;
        renderInBlocks(l, r, [&](float* a, float* b, int32_t n) { renderAutoWah(s, a, b, n); });
        EXPECT_NEAR(peak(l, kRate / 2) / 0.001, c.expected, c.tolerance) << c.hz;
        EXPECT_NEAR(peak(r, kRate / 2) / 0.001, c.expected, c.tolerance) << c.hz;
    }
}

TEST(AutoWahEffect, FollowerRisesAtTheReleaseSpeedAndFallsAtTheAttackSpeed)
{
    // The follower compares the level with its own output 128 frames earlier: while the level is
    // above it, it moves at the release speed; below it, at the attack speed. Each run starts the
    // follower at rest on `from` and holds the input at `to`.
    auto travel = [](double attack, double release, float from, float to) {
        auto engine = makeEngine();
        AutoWahState& s = engine->nodes[addEffect(*engine, 1, FxAutoWah, { { "attack", attack }, { "release", release } })]
                              .dsp.autoWah;
        for (BiquadSection* f : { &s.follower, &s.followerRight })
            f->x1 = f->x2 = f->y1 = f->y2 = from;
        std::fill(std::begin(s.ringLeft), std::end(s.ringLeft), from);
        std::fill(std::begin(s.ringRight), std::end(s.ringRight), from);
        std::vector<float> l(kRate / 4, static_cast<float>(to / s.inputBoost)), r = l;
        renderInBlocks(l, r, [&](float* a, float* b, int32_t n) { renderAutoWah(s, a, b, n); });
        EXPECT_EQ(s.followerRight.y1, s.follower.y1) << "both channels follow alike";
        return (s.follower.y1 - from) / (to - from);
    };
    const double quickRise = travel(2.0, 0.01, 0.0f, 0.5f), slowRise = travel(0.01, 2.0, 0.0f, 0.5f);
    EXPECT_GT(slowRise, 0.0);
    EXPECT_GT(quickRise, 10.0 * slowRise);
    const double quickFall = travel(0.01, 2.0, 0.5f, 0.0f), slowFall = travel(2.0, 0.01, 0.5f, 0.0f);
    EXPECT_GT(slowFall, 0.0);
    EXPECT_GT(quickFall, 10.0 * slowFall);
}

TEST(AutoWahEffect, TailFadesAndSilenceStaysSilent)
{
    auto engine = makeEngine();
    AutoWahState& s = engine->nodes[addEffect(*engine, 1, FxAutoWah, {})].dsp.autoWah;
    std::vector<float> l(4800, 0.0f), r = l;
    renderInBlocks(l, r, [&](float* a, float* b, int32_t n) { renderAutoWah(s, a, b, n); });
    EXPECT_EQ(peak(l), 0.0);
    EXPECT_EQ(peak(r), 0.0);

    // After a burst the resonant sections ring down to nothing audible, and no sample on the way is
    // a subnormal float.
    l = noise(0.5, 2000);
    r = l;
    l.resize(2 * kRate, 0.0f);
    r.resize(2 * kRate, 0.0f);
    renderInBlocks(l, r, [&](float* a, float* b, int32_t n) { renderAutoWah(s, a, b, n); });
    EXPECT_LT(peak(l, kRate), 1e-20);
    EXPECT_LT(peak(r, kRate), 1e-20);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE(std::fpclassify(l[i]) != FP_SUBNORMAL && std::fpclassify(r[i]) != FP_SUBNORMAL) << i;
}

TEST(ChompEffect, CentreJumpsOnlyOnBoundariesAtLeastAnIntervalApart)
{
    struct Case
    {
        double rate;
        int64_t first, spacing;
    };
    // At 48 kHz: rate 13 gives an interval of 624 frames, its first change at the first 128-frame
    // boundary at or after 624; rate 1 an interval of 192 (at least 4 ms) starting at 128.
    const Case cases[] = { { 13, 640, 640 }, { 1, 128, 256 }, { 100, 4864, 4864 } };
    auto engine = makeEngine(); // one engine, one block per case
    int32_t nextId = 1;
    for (const Case& c : cases)
    {
        const int32_t id = nextId++;
        ChompState& s = engine->nodes[addEffect(*engine, id, FxChomp, { { "rate", c.rate } })].dsp.chomp;
        EXPECT_EQ(s.centre, std::round(101.0 - c.rate));
        std::vector<int64_t> changes;
        for (int64_t frame = 0; frame < 20000; ++frame)
        {
            const uint64_t before = s.rng.state;
            float l = 0.1f, r = 0.1f;
            renderChomp(s, &l, &r, 1);
            if (s.rng.state != before)
            {
                changes.push_back(frame);
                EXPECT_GE(s.centre, 100.0);
                EXPECT_LE(s.centre, 10100.0);
                EXPECT_EQ(s.left.b0, s.right.b0);
                EXPECT_EQ(s.left.a2, s.right.a2);
            }
        }
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes[0], c.first) << c.rate;
        for (size_t k = 1; k < changes.size(); ++k)
            EXPECT_EQ(changes[k] - changes[k - 1], c.spacing) << c.rate << " change " << k;
    }
}

TEST(VolumeEffect, GainInSixDecibelSteps)
{
    const std::pair<double, float> cases[] = { { 0.0, 0.5f }, { 6.0, 1.0f }, { -6.0, 0.25f }, { -12.0, 0.125f } };
    auto engine = makeEngine(); // one engine, one block per case
    int32_t nextId = 1;
    for (const auto& [gain, expected] : cases)
    {
        const int32_t id = nextId++;
        const VolumeState& s = engine->nodes[addEffect(*engine, id, FxVolume, { { "gain", gain } })].dsp.volume;
        float l = 0.5f, r = -0.5f;
        renderVolume(s, &l, &r, 1);
        EXPECT_FLOAT_EQ(l, expected) << gain;
        EXPECT_FLOAT_EQ(r, -expected) << gain;
    }
}

} // namespace
