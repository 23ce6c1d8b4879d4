// A busy self-playing world renders without allocating.
#include "AllocationCounter.h"
#include "BusyPatch.h"
#include "SimHarness.h"

#include <cmath>
#include <vector>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

// Runs a crowded patch through many process calls, first to show that rendering leaves the heap
// alone, then to show that two engines built alike stay in step. Both cases empty the engine's
// event log after each call, as the host of a top-level engine has to. Both also check that enough
// particles were alive for the result to mean something.
TEST(SimAllocation, ABusyWorldTicksWithoutAllocating)
{
    auto e = makeEngine();
    busy::buildBusyPatch(*e);
    std::vector<float> in(512), outL(512), outR(512);
    for (int i = 0; i < 512; ++i)
        in[static_cast<size_t>(i)] = 0.8f * static_cast<float>(portableSin(i * 0.05));

    // 384000 / 512 = 750 calls.
    const int calls = 48000 * 8 / 512; // eight seconds: the pool fills up
    int most = 0;
    // Created after the engine, the patch and the buffers, so their allocations stay out of the
    // count.
    veskmurl::test::AllocationCounter counter;
    for (int c = 0; c < calls; ++c)
    {
        e->process(in.data(), in.data(), outL.data(), outR.data(), 512);
        // The peak is kept because the population may have dropped again by the last call.
        most = std::max(most, e->particleCount);
        e->eventCount = 0;
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_GT(most, 3500) << "the pool runs near its limit";
    EXPECT_GT(e->beamCount, 8) << "beams fan through prisms";
    for (float v : outL)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(SimAllocation, TwoRunsOfTheBusyWorldAgree)
{
    auto a = makeEngine(48000, false, nullptr, true, 3);
    auto b = makeEngine(48000, false, nullptr, true, 3);
    busy::buildBusyPatch(*a);
    busy::buildBusyPatch(*b);
    std::vector<float> in(480, 0.3f), outA(480), outB(480);
    for (int c = 0; c < 200; ++c)
    {
        a->process(in.data(), in.data(), outA.data(), outA.data(), 480);
        b->process(in.data(), in.data(), outB.data(), outB.data(), 480);
        // Checked first, and fatally, so the loop below can index both logs with one count.
        ASSERT_EQ(a->eventCount, b->eventCount) << c;
        for (int i = 0; i < a->eventCount; ++i)
        {
            ASSERT_EQ(a->events[i].type, b->events[i].type) << c << " " << i;
            ASSERT_EQ(a->events[i].block, b->events[i].block) << c << " " << i;
        }
        a->eventCount = b->eventCount = 0;
        ASSERT_EQ(a->particleCount, b->particleCount) << c;
        for (int i = 0; i < a->particleCount; ++i)
        {
            // Exact equality on purpose: a difference in the last bit can grow into different
            // collisions later.
            ASSERT_EQ(a->particles[i].x, b->particles[i].x);
            ASSERT_EQ(a->particles[i].y, b->particles[i].y);
            ASSERT_EQ(a->particles[i].size, b->particles[i].size);
        }
        ASSERT_EQ(a->beamCount, b->beamCount);
    }
    // Guards against two empty worlds agreeing trivially.
    EXPECT_GT(a->particleCount, 500);
}

} // namespace
