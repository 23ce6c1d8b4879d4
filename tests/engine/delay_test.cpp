#include "AllocationCounter.h"
#include "dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace veskmurl::dsp;

namespace {

// Every sample ever written, by absolute position, and the interpolated read of the past.
struct NaiveLine
{
    std::vector<float> history;

    double tap(double d, uint32_t mask) const
    {
        d = std::min(std::max(d, 1.0), static_cast<double>(mask) - 1.0);
        const double pos = static_cast<double>(history.size()) - d;
        const auto i = static_cast<long>(std::floor(pos));
        const double e = pos - static_cast<double>(i);
        auto at = [&](long k) { return k >= 0 && k < static_cast<long>(history.size()) ? history[k] : 0.0f; };
        // At a whole delay of 1 the next point wraps to the oldest sample of the line, weighted by 0.
        const float next = i + 1 < static_cast<long>(history.size()) ? at(i + 1) : at(i + 1 - (mask + 1));
        return static_cast<double>(static_cast<float>(static_cast<double>(next - at(i)) * e + at(i)));
    }
};

uint32_t nextRandom(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return s;
}

} // namespace

TEST(DelayLine, TapMatchesANaiveInterpolatedHistory)
{
    // The write index starts at 0 and, in the second case, just before it wraps past 2^32.
    for (const uint32_t start : { 0u, 0xFFFFFF00u })
    {
        SCOPED_TRACE(start);
        std::vector<float> storage(64, 0.0f);
        DelayLineView line = makeDelayLineView(storage.data(), 64);
        line.writeIndex = start;
        NaiveLine naive;
        uint32_t seed = 12345;
        const double delays[] = { 0.0, 0.5, 1.0, 1.25, 7.5, 31.999, 40.3, 61.0, 62.0, 63.5, 1000.0, -3.0 };
        for (int n = 0; n < 600; ++n)
        {
            const float x = static_cast<float>(static_cast<int32_t>(nextRandom(seed)) / 2147483648.0);
            delayWrite(line, x);
            naive.history.push_back(x);
            for (double d : delays)
            {
                // Only delays the naive history covers: the line forgets after its length.
                if (naive.history.size() < 64)
                    continue;
                ASSERT_NEAR(delayTap(line, d), naive.tap(d, line.mask), 1e-6) << "frame " << n << " delay " << d;
            }
        }
    }
}

TEST(DelayLine, WriteFlushesTinyValuesAndWrapsTheIndex)
{
    std::vector<float> storage(8, 5.0f);
    DelayLineView line = makeDelayLineView(storage.data(), 8);
    EXPECT_EQ(line.mask, 7u);
    line.writeIndex = 0xFFFFFFFEu;
    const float values[] = { 1e-31f, -1e-31f, 1e-29f, -0.5f };
    for (float v : values)
        delayWrite(line, v);
    EXPECT_EQ(line.writeIndex, 2u);
    EXPECT_EQ(storage[6], 0.0f);
    EXPECT_EQ(storage[7], 0.0f);
    EXPECT_EQ(storage[0], 1e-29f);
    EXPECT_EQ(storage[1], -0.5f);
    EXPECT_EQ(storage[2], 5.0f);
    // A delay of 1 reads the sample just written.
    EXPECT_EQ(delayTap(line, 1.0), -0.5f);
}

TEST(DelayLine, FeedbackRingReturnsEachValue128StepsLater)
{
    FeedbackRing ring;
    for (int i = 0; i < 3 * kFeedbackRingLength; ++i)
    {
        const float back = ringStep(ring, static_cast<float>(i + 1));
        EXPECT_EQ(back, i < kFeedbackRingLength ? 0.0f : static_cast<float>(i + 1 - kFeedbackRingLength)) << i;
        ASSERT_GE(ring.index, 0);
        ASSERT_LT(ring.index, kFeedbackRingLength);
    }
}

TEST(DelayLine, CombTuningsFitTheReverbLines)
{
    const int n[8] = { 1557, 1617, 1491, 1422, 1277, 1356, 1188, 1116 };
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(reverbCombTunings[k], n[k] / 44100.0) << k;
    EXPECT_DOUBLE_EQ(reverbCombTunings[1] * 48000.0, 1760.0);
    // The longest comb stays inside the 2048-sample reverb line up to 48 kHz (and 44.1 kHz).
    for (double rate : { 44100.0, 48000.0 })
        for (double t : reverbCombTunings)
            EXPECT_LT(t * rate, 2048.0 - 1.0);
}

TEST(DelayLine, TapWriteAndRingNeverAllocate)
{
    std::vector<float> storage(1024, 0.0f);
    DelayLineView line = makeDelayLineView(storage.data(), 1024);
    FeedbackRing ring;
    veskmurl::test::AllocationCounter counter;
    float acc = 0.0f;
    for (int i = 0; i < 5000; ++i)
    {
        acc += delayTap(line, 300.5);
        delayWrite(line, ringStep(ring, static_cast<float>(i)));
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_GT(acc, 0.0f);
}
