// A busy self-playing world renders without allocating.
#include "AllocationCounter.h"
#include "BusyPatch.h"
#include "SimHarness.h"

#include <cmath>
#include <vector>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

TEST(SimAllocation, ABusyWorldTicksWithoutAllocating)
{
    auto e = makeEngine();
    busy::buildBusyPatch(*e);
    std::vector<float> in(512), outL(512), outR(512);
    for (int i = 0; i < 512; ++i)
        in[static_cast<size_t>(i)] = 0.8f * static_cast<float>(portableSin(i * 0.05));

    const int calls = 48000 * 8 / 512; // eight seconds: the pool fills up
    int most = 0;
    veskmurl::test::AllocationCounter counter;
    for (int c = 0; c < calls; ++c)
    {
        e->process(in.data(), in.data(), outL.data(), outR.data(), 512);
        most = std::max(most, e->particleCount);
        e->eventCount = 0;
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_GT(most, 3500) << "the pool runs near its limit";
    EXPECT_GT(e->beamCount, 8) << "beams fan through prisms";
    for (float v : outL)
        EXPECT_TRUE(std::isfinite(v));
}

} // namespace
