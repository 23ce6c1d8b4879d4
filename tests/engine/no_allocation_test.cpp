// Rendering and applying commands never allocate.
#include "AllocationCounter.h"
#include "EngineHarness.h"

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

TEST(NoAllocation, CommandsAndRenderingAllocateNothing)
{
    // Engines, buffers and the attachment exist before the counter starts, because their setup may
    // allocate.
    auto top = makeEngine();
    auto inner = makeEngine(48000, true, top.get());
    top->apply(add(100, SourceStage, 500, 500));
    ASSERT_TRUE(top->attachInner(100, inner.get()));
    std::vector<float> in(4096, 0.25f), outL(4096), outR(4096);
    std::vector<int32_t> pairs(2 * 64);

    veskmurl::test::AllocationCounter counter;
    const uint16_t types[] = { SourceAudioIn, FxReverb, FxStereoDelay, FxChorus, FxPitchShifter, FxCompressor,
                               FxConvolver, PowerSoundLaser, SourceNoise, FxVibrato, PowerLaser, InputComputerKeyboard };
    int32_t id = 1;
    // The id also sets the position, so the blocks stand 2 units apart from x = 2 to x = 24.
    for (uint16_t type : types)
    {
        top->push(add(id, type, id * 2.0, 0));
        ++id;
    }
    inner->push(add(1, SourceAudioIn, 0, 0));
    top->process(in.data(), in.data(), outL.data(), outR.data(), 4096);
    // From here the commands are applied directly, whereas the blocks above went through push and
    // were left for process to pick up.
    top->apply(command(CommandType::MoveBlock, 2, 0, 40, 0));
    top->apply(setParam(1, 0, 0.5));
    top->apply(command(CommandType::Tempo, 0, 90, 1, 1));
    top->apply(command(CommandType::WorldPower, 0, 0, 0));
    top->apply(command(CommandType::WorldPower, 0, 1));
    top->apply(command(CommandType::Relink, 1, 3));
    top->apply(command(CommandType::RemoveBlock, 1));
    top->apply(command(CommandType::Reset, 0));
    top->process(in.data(), nullptr, outL.data(), outR.data(), 1000);
    top->exportConnections(pairs.data(), 64);
    // Read before the assertions, whose own bookkeeping could allocate.
    const long allocations = counter.count();

    EXPECT_EQ(allocations, 0);
    // Guards against an empty pass: if the pushed blocks had been dropped, zero allocations would
    // prove nothing.
    EXPECT_GT(top->activeCount, 5);
}

} // namespace
