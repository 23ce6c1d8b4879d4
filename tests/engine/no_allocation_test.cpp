// Rendering and applying commands never allocate. This file replaces the global allocation
// functions for the whole test program, counting calls while `counting` is set.
#include "EngineHarness.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

void* allocate(std::size_t size, std::size_t alignment)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0)
        size = 1;
    void* p = alignment > alignof(std::max_align_t) ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                                                     : std::malloc(size);
    return p;
}
} // namespace

void* operator new(std::size_t size)
{
    void* p = allocate(size, 0);
    if (p == nullptr)
        std::abort();
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t a)
{
    void* p = allocate(size, static_cast<std::size_t>(a));
    if (p == nullptr)
        std::abort();
    return p;
}
void* operator new[](std::size_t size, std::align_val_t a) { return operator new(size, a); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate(size, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

TEST(NoAllocation, CommandsAndRenderingAllocateNothing)
{
    auto top = makeEngine();
    auto inner = makeEngine(48000, true, top.get());
    top->apply(add(100, SourceStage, 500, 500));
    ASSERT_TRUE(top->attachInner(100, inner.get()));
    std::vector<float> in(4096, 0.25f), outL(4096), outR(4096);
    std::vector<int32_t> pairs(2 * 64);

    counting = true;
    const uint16_t types[] = { SourceAudioIn, FxReverb, FxStereoDelay, FxChorus, FxPitchShifter, FxCompressor,
                               FxConvolver, PowerSoundLaser, SourceNoise, FxVibrato, PowerLaser, InputComputerKeyboard };
    int32_t id = 1;
    for (uint16_t type : types)
    {
        top->push(add(id, type, id * 2.0, 0));
        ++id;
    }
    inner->push(add(1, SourceAudioIn, 0, 0));
    top->process(in.data(), in.data(), outL.data(), outR.data(), 4096);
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
    counting = false;

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GT(top->activeCount, 5);
}

} // namespace
