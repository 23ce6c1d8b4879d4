/*
 * Feeds synthetic signals through the master compressor and checks timing, level curve, meters and
 * robustness. Helpers build a compressor for a sample rate and make stereo sines or constants,
 * which process then overwrites in place; tests that need the input again therefore work on a
 * copy. Delay, gain and detector state carry over from one call to the next until reset, so
 * comparisons use a new compressor for each run. Level checks skip the first part of the output,
 * where the gain is still settling.
 */
#include "AllocationCounter.h"
#include "dsp/MasterCompressor.h"
#include "veskmurl/Maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using veskmurl::dsp::MasterCompressor;

namespace {

// The compressor holds two 4 KiB rings; keep it off the test stack.
std::unique_ptr<MasterCompressor> makeCompressor(int rate)
{
    auto c = std::make_unique<MasterCompressor>();
    c->setSampleRate(rate);
    return c;
}

struct Stereo
{
    std::vector<float> left, right;
};

Stereo sine(int frames, double amplitude, double hz, int rate)
{
    Stereo s{ std::vector<float>(frames), std::vector<float>(frames) };
    for (int i = 0; i < frames; ++i)
    {
        // Taking the remainder in whole turns before scaling by 2 pi keeps the sine's argument
        // small, so late frames are as precise as early ones.
        const double phase = std::fmod(hz * i / rate, 1.0) * 6.283185307179586;
        s.left[i] = static_cast<float>(amplitude * std::sin(phase));
        // The right channel leads by 0.5 radians, so the two channels differ and a mix-up between
        // them would show.
        s.right[i] = static_cast<float>(amplitude * std::sin(phase + 0.5));
    }
    return s;
}

Stereo constant(int frames, float value)
{
    return { std::vector<float>(frames, value), std::vector<float>(frames, value) };
}

// The peak is taken from frame `from` on, which lets callers leave out the settling time. An
// all-zero range gives minus infinity.
double peakDb(const std::vector<float>& v, int from)
{
    double peak = 0.0;
    for (size_t i = static_cast<size_t>(from); i < v.size(); ++i)
        peak = std::max(peak, static_cast<double>(std::fabs(v[i])));
    return 20.0 * std::log10(peak);
}

} // namespace

TEST(MasterCompressor, LookAheadDelaysTheOutputByTheRateDependentPreDelay)
{
    struct Case
    {
        int rate;
        int preDelay;
    };
    // The delay is 6 ms in whole frames: 44100 * 0.006 = 264.6 gives 264. At 192000 that would be
    // 1152, more than a ring of 1024 floats can hold, so it stops at 1023.
    for (const Case c : { Case{ 44100, 264 }, Case{ 48000, 288 }, Case{ 96000, 576 }, Case{ 192000, 1023 } })
    {
        SCOPED_TRACE(c.rate);
        auto comp = makeCompressor(c.rate);
        EXPECT_EQ(comp->preDelayFrames(), c.preDelay);

        // Long enough for the second impulse to come out at every rate: the latest is frame 1500 +
        // 1023 = 2523 of 2624. By then the write position has passed the end of the ring.
        const int frames = 1500 + MasterCompressor::kRingLength + 100;
        Stereo s = constant(frames, 0.0f);
        s.left[0] = 0.5f;
        // Opposite signs tell the channels apart at the output.
        s.right[0] = -0.25f;
        s.left[1500] = 0.5f;
        comp->process(s.left.data(), s.right.data(), frames);
        for (int i = 0; i < frames; ++i)
        {
            if (i == c.preDelay || i == 1500 + c.preDelay)
                continue;
            ASSERT_EQ(s.left[i], 0.0f) << i;
            ASSERT_EQ(s.right[i], 0.0f) << i;
        }
        EXPECT_GT(s.left[c.preDelay], 0.0f);
        EXPECT_LT(s.right[c.preDelay], 0.0f);
        // Still aligned after the rings have wrapped.
        EXPECT_GT(s.left[1500 + c.preDelay], 0.0f);
    }
}

TEST(MasterCompressor, SilenceGivesExactZerosWhileTheDetectorRisesToUnity)
{
    auto comp = makeCompressor(48000);
    Stereo s = constant(48000, 0.0f);
    comp->process(s.left.data(), s.right.data(), 48000);
    for (int i = 0; i < 48000; ++i)
    {
        ASSERT_EQ(s.left[i], 0.0f);
        ASSERT_EQ(s.right[i], 0.0f);
    }
    // No level means no reduction: the detector climbs to 1 and the gain releases to it.
    EXPECT_NEAR(comp->detectorAverage(), 1.0, 1e-9);
    EXPECT_NEAR(comp->compressorGain(), 1.0, 1e-6);
}

TEST(MasterCompressor, FirstFramesAfterResetAreZeroEvenForLoudInput)
{
    auto comp = makeCompressor(48000);
    Stereo s = sine(1000, 0.9, 440.0, 48000);
    comp->process(s.left.data(), s.right.data(), 1000);
    // Without the reset, the last 288 frames of the first sine would still sit in the rings and
    // come out at the start of the second.
    comp->reset();
    Stereo t = sine(400, 0.9, 440.0, 48000);
    comp->process(t.left.data(), t.right.data(), 400);
    for (int i = 0; i < comp->preDelayFrames(); ++i)
        ASSERT_EQ(t.left[i], 0.0f) << i;
    // The sine starts at 0, so the check looks 5 frames later, where the input has risen to about
    // 0.26.
    EXPECT_NE(t.left[comp->preDelayFrames() + 5], 0.0f);
}

TEST(MasterCompressor, AttackBelowOneMillisecondBehavesAsOneMillisecond)
{
    const Stereo input = sine(9600, 1.0, 220.0, 48000);
    auto render = [&](double attack) {
        auto comp = makeCompressor(48000);
        comp->setParameters(-24.0, 6.0, 12.0, attack, 0.1);
        Stereo s = input;
        comp->process(s.left.data(), s.right.data(), static_cast<int>(s.left.size()));
        return std::make_pair(comp->attackFrames(), s.left);
    };
    const auto reference = render(0.001);
    // 0.001 s at 48000 is 48 frames, the shortest attack. Zero and negative values end up there
    // too, and the output has to match sample for sample.
    EXPECT_DOUBLE_EQ(reference.first, 48.0);
    for (double attack : { 0.0, 0.0005, -1.0 })
    {
        SCOPED_TRACE(attack);
        const auto r = render(attack);
        EXPECT_EQ(r.first, reference.first);
        EXPECT_EQ(r.second, reference.second);
    }
    // Shows that the attack time does affect this signal; otherwise the equalities above would
    // prove nothing.
    EXPECT_NE(render(0.01).second, reference.second);
}

TEST(MasterCompressor, ReleasePolynomialScalesWithReleaseFramesAndClampsAtTenMilliseconds)
{
    auto comp = makeCompressor(48000);
    const double fit[5] = { 0.08999999999999994, 0.005988750244256685, 0.050409513441085324, 0.012655416910923124,
                            0.0009463194037350395 };
    struct Case
    {
        double release;
        double frames;
    };
    // Release is held between 480 frames (10 ms) and 48000 frames (one second), so 0.0 acts as
    // 0.01 and 5.0 as 1.0. Each coefficient is the frame count times its fixed factor: the first
    // is 480 * 0.09 = 43.2 for the shortest release.
    for (const Case c : { Case{ 0.01, 480.0 }, Case{ 0.0, 480.0 }, Case{ 0.25, 12000.0 }, Case{ 5.0, 48000.0 } })
    {
        SCOPED_TRACE(c.release);
        comp->setParameters(-24.0, 10.0, 4.0, 0.003, c.release);
        for (int i = 0; i < 5; ++i)
            EXPECT_DOUBLE_EQ(comp->releaseCoefficients()[i], c.frames * fit[i]);
    }
}

TEST(MasterCompressor, KneeSteepnessMatchesTheRatioSlopeAtTheKneeEnd)
{
    auto comp = makeCompressor(48000);
    struct Case
    {
        double threshold, knee, ratio;
    };
    for (const Case c : { Case{ -24.0, 10.0, 4.0 }, Case{ -8.0, 10.0, 8.0 }, Case{ -40.0, 30.0, 20.0 }, Case{ -12.0, 2.0, 2.0 } })
    {
        SCOPED_TRACE(c.threshold);
        comp->setParameters(c.threshold, c.knee, c.ratio, 0.003, 0.25);
        // dB slope of the knee curve just below its end, measured independently of the bisection.
        const double end = std::pow(10.0, (c.threshold + c.knee) / 20.0);
        // A step of 0.1 percent is about 0.0087 dB, small enough for the difference quotient to
        // stand for the slope at the knee's end. For ratio 4 that slope should be 0.25.
        const double below = end / 1.001;
        const double k = comp->kneeSteepness();
        const double slopeDb = (20.0 * std::log10(comp->kneeCurve(end, k)) - 20.0 * std::log10(comp->kneeCurve(below, k)))
            / (20.0 * std::log10(end) - 20.0 * std::log10(below));
        EXPECT_NEAR(slopeDb, 1.0 / c.ratio, 0.01);
        // The curve is continuous where the knee hands over to the ratio line.
        EXPECT_NEAR(comp->saturate(end * 0.99999, k), comp->saturate(end, k), end * 1e-4);
    }
}

TEST(MasterCompressor, SteadyLevelsFollowTheStaticCurve)
{
    // The knee runs from -30 to -24 dB. The test levels keep clear of it: -45 lies below, and -18,
    // -10 and -2 lie on the ratio line, where 8 dB more input gives 2 dB more output.
    const double threshold = -30.0, kneeDb = 6.0, ratio = 4.0;
    // Steady output level in dB for a constant input level, after a second of settling.
    auto settle = [&](double inputDb, bool sineInput) {
        auto comp = makeCompressor(48000);
        comp->setParameters(threshold, kneeDb, ratio, 0.003, 0.1);
        const double amp = std::pow(10.0, inputDb / 20.0);
        // A fast sine keeps the peak detector close to its steady-state value between peaks.
        Stereo s = sineInput ? sine(48000, amp, 6000.0, 48000) : constant(48000, static_cast<float>(amp));
        comp->process(s.left.data(), s.right.data(), 48000);
        // Only the last 8000 of 48000 frames are measured. The makeup gain is returned as well,
        // because the output already contains it.
        return std::make_pair(peakDb(s.left, 40000), 20.0 * std::log10(comp->makeupGain()));
    };

    // Below the threshold only the makeup gain applies.
    const auto quiet = settle(-45.0, false);
    EXPECT_NEAR(quiet.first, -45.0 + quiet.second, 0.01);

    // Above the knee the output rises by 1/ratio dB per input dB.
    const auto a = settle(-18.0, false);
    const auto b = settle(-10.0, false);
    const auto c = settle(-2.0, false);
    EXPECT_NEAR(b.first - a.first, 8.0 / ratio, 0.01);
    EXPECT_NEAR(c.first - b.first, 8.0 / ratio, 0.01);
    // ...and the curve compresses: output stays well below input plus makeup.
    EXPECT_LT(c.first, -2.0 + c.second - 10.0);

    // A steady sine is reduced as a constant at its peak level.
    for (double level : { -18.0, -6.0 })
    {
        SCOPED_TRACE(level);
        EXPECT_NEAR(settle(level, true).first, settle(level, false).first, 0.5);
    }
}

TEST(MasterCompressor, MakeupAndReductionMeter)
{
    EXPECT_FLOAT_EQ(MasterCompressor::blockMakeupGain(0.0), 1.0f);
    EXPECT_NEAR(MasterCompressor::blockMakeupGain(6.0), 1.9952623, 1e-6);
    // Block makeup is limited to 24 dB in both directions, so 40 acts as 24.
    EXPECT_FLOAT_EQ(MasterCompressor::blockMakeupGain(40.0), MasterCompressor::blockMakeupGain(24.0));
    EXPECT_FLOAT_EQ(MasterCompressor::blockMakeupGain(-40.0), MasterCompressor::blockMakeupGain(-24.0));

    auto comp = makeCompressor(48000);
    EXPECT_NEAR(comp->reductionMeterDb(), 0.0f, 1e-6);
    // With no knee and ratio 20, an input of 0.9 lies about 39 dB over the threshold and comes out
    // about 2 dB over it. The reduction is near 37 dB, well past the -20 checked below.
    comp->setParameters(-40.0, 0.0, 20.0, 0.001, 0.25);
    Stereo s = constant(24000, 0.9f);
    comp->process(s.left.data(), s.right.data(), 24000);
    // The meter shows the gain after its sine shaping, sin(gain * pi / 2), not the raw value: a
    // gain of 1 reads 0 dB, while 0.5 reads about -3 dB.
    const double expected = 20.0 * std::log10(std::sin(comp->compressorGain() * 1.5707963267948966));
    EXPECT_NEAR(comp->reductionMeterDb(), expected, 1e-4);
    EXPECT_LT(comp->reductionMeterDb(), -20.0f);
}

TEST(MasterCompressor, BadSamplesDoNotSilenceIt)
{
    const int frames = 96000;
    const Stereo input = sine(frames, 0.5, 330.0, 48000);
    auto render = [&](float bad, int count) {
        auto comp = makeCompressor(48000);
        Stereo s = input;
        for (int i = 1000; i < 1000 + count; ++i)
            s.left[i] = s.right[i] = bad;
        comp->process(s.left.data(), s.right.data(), frames);
        return s;
    };

    // The reference has an exact zero in the place of the bad sample, so equality shows that the
    // bad value left no trace in the delay, detector or gain.
    const Stereo zeroed = render(0.0f, 1);
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE(bad);
        const Stereo out = render(bad, 1);
        for (int i = 0; i < frames; ++i)
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
        // A bad sample counts as silence.
        EXPECT_EQ(out.left, zeroed.left);
        EXPECT_EQ(out.right, zeroed.right);
    }

    // A burst so loud that the detector and the gain flush to 0: the release brings it back.
    const Stereo burst = render(3e38f, 4800);
    const Stereo clean = render(0.0f, 4800);
    // 3e38 is still finite, so a finiteness check does not catch it. The burst ends at frame 5800,
    // and the last 4800 frames are compared, leaving about 1.8 seconds to recover.
    EXPECT_NEAR(peakDb(burst.left, frames - 4800), peakDb(clean.left, frames - 4800), 0.1);
}

TEST(MasterCompressor, BlockSizesDoNotChangeTheResult)
{
    const int frames = 5000;
    const Stereo input = sine(frames, 0.8, 97.0, 44100);
    Stereo whole = input;
    auto a = makeCompressor(44100);
    a->process(whole.left.data(), whole.right.data(), frames);
    // 5000 is no multiple of 37, 128 or 1024, so those runs end in a shorter block (5, 8 and 904
    // frames). Exact equality means that no result may depend on where a call begins or ends.
    for (int block : { 1, 37, 128, 1024 })
    {
        SCOPED_TRACE(block);
        Stereo parts = input;
        auto b = makeCompressor(44100);
        for (int start = 0; start < frames; start += block)
            b->process(parts.left.data() + start, parts.right.data() + start, std::min(block, frames - start));
        EXPECT_EQ(parts.left, whole.left);
        EXPECT_EQ(parts.right, whole.right);
    }
}

TEST(MasterCompressor, ProcessingAndParameterChangesNeverAllocate)
{
    auto comp = makeCompressor(48000);
    Stereo s = sine(4096, 0.7, 1000.0, 48000);
    // The counter comes after the compressor and the signal are built, since both of those
    // allocate.
    veskmurl::test::AllocationCounter counter;
    comp->process(s.left.data(), s.right.data(), 4096);
    comp->setParameters(-20.0, 5.0, 3.0, 0.01, 0.2);
    comp->reset();
    comp->process(s.left.data(), s.right.data(), 4096);
    EXPECT_EQ(counter.count(), 0);
}

TEST(MasterCompressor, BlockStepAppliesMakeupAndDrivesBothMeters)
{
    auto block = makeCompressor(48000);
    auto plain = makeCompressor(48000);
    block->setParameters(-24.0, 10.0, 4.0, 0.003, 0.25);
    plain->setParameters(-24.0, 10.0, 4.0, 0.003, 0.25);
    float inputMeter = -100.0f, reductionMeter = 0.0f;

    Stereo loud = sine(4800, 0.5, 440.0, 48000);
    Stereo reference = loud;
    block->processBlock(loud.left.data(), loud.right.data(), 4800, 6.0, 48000, inputMeter, reductionMeter);
    plain->process(reference.left.data(), reference.right.data(), 4800);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ(loud.left[i], reference.left[i] * MasterCompressor::blockMakeupGain(6.0)) << i;
    // The meter jumps to the block's peak at once.
    EXPECT_NEAR(inputMeter, 20.0 * std::log10(0.5), 0.01);
    EXPECT_EQ(reductionMeter, block->reductionMeterDb());
    EXPECT_LT(reductionMeter, -1.0f);

    // In silence it falls by 20 dB per second down to its -100 dB floor.
    const float start = inputMeter;
    // processBlock writes in place, so each block gets a new silent buffer. The meters are
    // captured by reference, which lets each block's fall continue from the last.
    auto silentBlocks = [&](int count) {
        for (int b = 0; b < count; ++b)
        {
            Stereo quiet = constant(480, 0.0f);
            block->processBlock(quiet.left.data(), quiet.right.data(), 480, 6.0, 48000, inputMeter, reductionMeter);
        }
    };
    // 100 blocks of 480 frames are one second, so the meter falls from about -6 to -26 dB. The 500
    // blocks after that would take it 100 dB lower, past the floor.
    silentBlocks(100);
    EXPECT_NEAR(inputMeter, start - 20.0f, 1e-3);
    silentBlocks(500);
    EXPECT_EQ(inputMeter, -100.0f);
    // A block of zero frames leaves the reading as it was, even with a louder peak.
    EXPECT_EQ(MasterCompressor::inputMeterDb(-30.0f, 0.5f, 0, 48000), -30.0f);
    // Both the old reading and the new peak, about -106 dB, lie under the floor, so the result is
    // lifted to -100.
    EXPECT_EQ(MasterCompressor::inputMeterDb(-120.0f, 5e-6f, 64, 48000), -100.0f);
}
