// What a long run, a full pool and out-of-range values do to an engine, seen through process.
#include "EffectFixture.h"
#include "SimHarness.h"
#include "sim/Simulation.h"

#include <climits>
#include <cmath>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

bool allFinite(const std::vector<float>& v)
{
    for (float x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

TEST(LongRuns, RenderingAcrossTick2To31IsAsPromptAsAnyOtherBlock)
{
    // 44.1 kHz: ticks fall between samples, so moving the anchor must not move any tick.
    constexpr int kRate = 44100;
    auto e = makeEngine(kRate);
    // The timeline as it stands after about 103 days at 240 ticks per second.
    const int64_t startTick = INT32_MAX - 100;
    e->tick = static_cast<int32_t>(startTick);
    e->now = (startTick * kRate) / 240;
    const int64_t startNow = e->now;
    e->apply(add(1, PowerEmitter, 0, 0));
    e->apply(setParam(1, EmitterParam::SelfPoweredMode, 1.0));

    const std::vector<float> out = render(*e, kRate * 2);
    EXPECT_TRUE(allFinite(out));
    EXPECT_EQ(e->now, startNow + kRate * 2);
    const int64_t ticksRun = static_cast<int64_t>(static_cast<uint32_t>(e->tick) - static_cast<uint32_t>(startTick));
    EXPECT_EQ(ticksRun, 480) << "two seconds of ticks, no more";
    EXPECT_LT(e->tick, 0) << "the counter wrapped";
    EXPECT_EQ(e->sampleOfTick(e->tick), ((startTick + ticksRun) * kRate) / 240)
        << "every tick keeps the sample it had on the original timeline";
    EXPECT_FALSE(eventsOf(*e, EventType::Emit).empty()) << "the simulation kept running";
}

TEST(FullPools, ABlockLeftWithoutAnInstanceTakesTheFirstOneFreed)
{
    struct Case { const char* what; uint16_t type; bool inner; } const cases[] = {
        { "convolvers, top", FxConvolver, false },
        { "convolver, inner", FxConvolver, true },
        { "reverbs, inner", FxReverb, true },
        { "compressors, inner", FxCompressor, true },
        { "stages", SourceStage, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto top = makeEngine();
        auto inner = c.inner ? makeEngine(48000, true, top.get()) : nullptr;
        Engine& e = c.inner ? *inner : *top;
        // Every instance in use, each block in a chain with a source that feeds it.
        int used = 0;
        for (int32_t id = 1; id <= 40; ++id)
        {
            e.apply(add(id, c.type, id * 100.0, 0.0));
            if (c.type != SourceStage)
                e.apply(add(1000 + id, SourceAudioIn, id * 100.0 - 3.0, 0.0));
            if (node(e, id).poolSlot < 0)
            {
                e.apply(command(CommandType::RemoveBlock, id));
                break;
            }
            ++used;
        }
        ASSERT_GT(used, 0);
        render(e, 4800, 0.25f);

        // Removing one and adding another in the same drain: the new block waits for the swap.
        e.push(command(CommandType::RemoveBlock, 1));
        e.push(add(500, c.type, 100.0, 0.0));
        render(e, 48000 / 4, 0.25f);
        EXPECT_GE(node(e, 500).poolSlot, 0) << "the new block sounds from then on";
    }
}

TEST(FullPools, AReleasedInstanceIsZeroedOverSeveralTicksNotInOneCallback)
{
    auto e = makeEngine(384000);
    e->apply(add(1, FxConvolver, 0, 0));
    ConvolverState& state = e->convolverStates[0];
    state.channels[0].tailHistRe.back() = 1.0f; // what a long sound leaves in the history
    e->apply(command(CommandType::RemoveBlock, 1));
    e->apply(add(2, FxConvolver, 0, 0));
    EXPECT_EQ(node(*e, 2).poolSlot, 1) << "the released instance is not free yet";

    render(*e, 384000 / 240, 0.0f, 384000 / 240); // one tick
    EXPECT_EQ(e->convolverOwners[0], Engine::kClearingOwner) << "megabytes are not zeroed in one tick";
    render(*e, 384000, 0.0f, 512);
    EXPECT_EQ(e->convolverOwners[0], -1);
    EXPECT_EQ(state.channels[0].tailHistRe.back(), 0.0f);
}

TEST(OutOfRangeValues, GainsStayWithinTheirHostRange)
{
    // An absurd value sounds exactly like the end of the range it lies beyond.
    struct Case { uint16_t type; const char* key; double absurd, limit; } const cases[] = {
        { SourceAudioIn, "gain", 1e39, 2.0 },
        { FxVolume, "gain", 600.0, 20.0 },
        { FxVolume, "gain", 1000.0, 20.0 },
        { FxVolume, "gain", -1e9, -20.0 },
        { FxFilter, "gain", 1e3, 35.0 },
        { FxChomp, "gain", 1e3, 20.0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(blockCatalogue[c.type].id) + " " + std::to_string(c.absurd));
        auto play = [&c](double value) {
            auto e = makeEngine(48000, false, nullptr, false);
            if (c.type == SourceAudioIn)
            {
                addEffect(*e, 1, SourceAudioIn, { { c.key, value } });
            }
            else
            {
                e->apply(add(1, SourceAudioIn, 0, 0));
                addEffect(*e, 2, c.type, { { c.key, value } }, 3.0, 0.0);
            }
            const std::vector<float> input = sine(440.0, 0.25, 9600);
            std::vector<float> left(input.size()), right(input.size());
            e->process(input.data(), input.data(), left.data(), right.data(), static_cast<uint32_t>(input.size()));
            return left;
        };
        const std::vector<float> absurd = play(c.absurd);
        EXPECT_TRUE(allFinite(absurd));
        EXPECT_EQ(absurd, play(c.limit));
    }
}

TEST(OutOfRangeValues, NoInfinityOrNaNLeavesTheEngine)
{
    // An equaliser band of 100,000 dB has no host range; its sections overflow.
    auto e = makeEngine();
    e->apply(add(1, SourceAudioIn, 0, 0));
    addEffect(*e, 2, FxEq, { { "gain_1", 1e5 } }, 3.0, 0.0);
    std::vector<float> right;
    const std::vector<float> left = render(*e, 9600, 0.5f, 512, &right);
    EXPECT_TRUE(allFinite(left));
    EXPECT_TRUE(allFinite(right));
    EXPECT_TRUE(std::isfinite(e->outputCompressor.compressorGain())) << "the compressor never sees them either";
}

} // namespace
