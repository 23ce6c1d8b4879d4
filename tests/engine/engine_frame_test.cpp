// Engine construction, pools, lookup, inner engines and attached samples.
#include "EngineHarness.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

// An engine can only come from Engine::create, which puts it on the heap.
static_assert(!std::is_default_constructible_v<Engine>, "no default construction");
// The trait is evaluated from outside the class, so it is false for an inaccessible constructor as
// well as for a missing one.
static_assert(!std::is_constructible_v<Engine, EngineConfig>, "construction only through Engine::create");
// Bindings hold engines by raw address, as findInner and boundParent show below, so a copied or
// moved engine would not be the one they point to.
static_assert(!std::is_copy_constructible_v<Engine> && !std::is_move_constructible_v<Engine>, "never copied");
static_assert(alignof(Engine) == 64, "64-byte aligned");
static_assert(!std::is_polymorphic_v<Engine>, "no virtual functions");

TEST(EngineFrame, RefusesUnsupportedConfigurations)
{
    // The two finite rates just outside the limits catch an off-by-one. NaN compares false with
    // everything, so a check that only asks "below the minimum or above the maximum" would let it
    // through.
    for (double rate : { 0.0, -48000.0, 7999.0, 384001.0, std::nan(""), std::numeric_limits<double>::infinity() })
        EXPECT_FALSE(Engine::supportsSampleRate(rate)) << rate;
    // Both limits are themselves supported.
    for (double rate : { 8000.0, 44100.0, 384000.0 })
        EXPECT_TRUE(Engine::supportsSampleRate(rate)) << rate;

    // The configuration holds an integer rate, so NaN and infinity cannot occur here. An
    // unsupported rate yields a null pointer.
    for (int32_t rate : { 0, -1, 7999, 384001, std::numeric_limits<int32_t>::max() })
    {
        EngineConfig config;
        config.sampleRate = rate;
        EXPECT_EQ(Engine::create(config), nullptr) << rate;
    }

    // 44,100 Hz is supported by itself, so the refusal below can only come from the mismatch with
    // the parent's 48,000 Hz.
    auto top = makeEngine(48000);
    EngineConfig other;
    other.sampleRate = 44100;
    other.inner = true;
    other.parent = top.get();
    EXPECT_EQ(Engine::create(other), nullptr) << "an inner engine cannot share banks made for another rate";
}

TEST(EngineFrame, HeapObjectIsAlignedWithCountersOnTheirOwnLines)
{
    auto engine = makeEngine();
    const auto base = reinterpret_cast<uintptr_t>(engine.get());
    EXPECT_EQ(base % 64, 0u);
    // An address divided by 64 numbers its cache line. If both counters had the same quotient,
    // every store to one would also invalidate the other in the other thread's cache.
    const auto write = reinterpret_cast<uintptr_t>(&engine->writeCount);
    const auto read = reinterpret_cast<uintptr_t>(&engine->readCount);
    EXPECT_NE(write / 64, read / 64);
    // The ring's last entry must not begin on the write counter's line either, or filling that
    // entry would disturb whoever polls the counter.
    EXPECT_NE(reinterpret_cast<uintptr_t>(&engine->commandRing[kCommandRingSize - 1]) / 64, write / 64);
}

TEST(EngineFrame, StartValues)
{
    auto top = makeEngine(48000, false, nullptr, true, 77);
    auto inner = makeEngine(48000, true, top.get(), true, 77);

    // A generator seeded the same way must match the engine's state exactly, which also shows that
    // building the engine leaves no draw taken from it.
    Pcg32 expected;
    expected.seed(77, kPcgDefaultStream);
    EXPECT_EQ(top->rng.state, expected.state);
    EXPECT_EQ(top->rng.inc, 0xb47c73972972b7b7ULL);
    EXPECT_EQ(top->seed, 77u);
    EXPECT_EQ(top->now, 0);
    EXPECT_EQ(top->tick, 0);
    EXPECT_EQ(top->tempo, 120.0);
    EXPECT_TRUE(top->playing);
    EXPECT_EQ(top->nextSerial, 1u);
    EXPECT_EQ(top->stageInGlide, 0.05);
    // ASSERT rather than EXPECT in these loops: the first wrong entry ends the test instead of
    // printing one failure per entry.
    for (const Command& entry : top->commandRing)
        ASSERT_EQ(entry.atSample, -1);
    for (const Node& node : top->nodes)
    {
        ASSERT_FALSE(node.inUse);
        // -1 means that the block holds no pool instance; 0 would name a real one.
        ASSERT_EQ(node.poolSlot, -1);
        ASSERT_EQ(node.changedParam, 255);
        ASSERT_EQ(node.voices[0].rng.state, 0xea1b84321029ee21ULL);
        ASSERT_EQ(node.voices[8].attack, 0.01);
        ASSERT_EQ(node.voices[8].sustain, 0.5);
    }

    // The gain belongs to the top level only. With 0.25 at both levels, a sound from an inner
    // engine would be scaled twice, to 0.0625.
    EXPECT_EQ(top->masterGain, 0.25);
    EXPECT_EQ(inner->masterGain, 1.0);
    EXPECT_TRUE(top->compressorActive);
    EXPECT_FALSE(inner->compressorActive) << "inner engines never compress their output";
    EXPECT_TRUE(inner->isInner);
    // Equal pointers prove that the inner engine shares its parent's banks and default kernel
    // instead of building its own, which is why both must run at one rate.
    EXPECT_EQ(inner->tableBank, top->tableBank);
    EXPECT_EQ(inner->wavetableBank, top->wavetableBank);
    EXPECT_EQ(inner->defaultKernel, top->defaultKernel);
    // 1 - exp(-1/240) is about 0.00416: the share of the remaining distance covered per step when
    // the time constant is 240 steps. The decay below falls to 1/e after 2,400 steps.
    EXPECT_NEAR(top->positionSmoothing, 1.0 - std::exp(-1.0 / 240.0), 1e-15);
    EXPECT_NEAR(top->listenerDecay, std::exp(-1.0 / 2400.0), 1e-15);
}

struct PoolCase
{
    int rate;
    bool inner;
    // Length of one delay line in samples, for each kind of pool.
    uint32_t reverb, stereo, chorus, pitch;
    // Number of instances in each pool, which is how many blocks of that kind can hold one at the
    // same time.
    int reverbs, stereos, choruses, pitches, convolvers, compressors;
    // Both in frames and proportional to the rate: the kernel holds 2.5 seconds and the fade lasts
    // 5 ms, rounded down. At 44,100 Hz that gives 110,250 and 220.5, stored as 220.
    int kernel, fade;
    size_t innerOutput;
};

TEST(EngineFrame, PoolSizesFollowTheSampleRate)
{
    // Line lengths are powers of two, so they move in jumps and not in step with the rate: from 48
    // kHz down to 8 kHz, a sixth, a reverb line shrinks to a quarter and a stereo delay line to an
    // eighth. An inner engine keeps the lengths but has a quarter of the instances.
    const PoolCase cases[] = {
        { 44100, false, 2048, 65536, 1024, 8192, 32, 16, 32, 16, 4, 16, 110250, 220, 16384 },
        { 48000, false, 2048, 65536, 1024, 8192, 32, 16, 32, 16, 4, 16, 120000, 240, 16384 },
        { 48000, true, 2048, 65536, 1024, 8192, 8, 4, 8, 4, 1, 4, 120000, 240, 0 },
        { 96000, false, 4096, 131072, 2048, 16384, 32, 16, 32, 16, 4, 16, 240000, 480, 16384 },
        { 8000, false, 512, 8192, 512, 1024, 32, 16, 32, 16, 4, 16, 20000, 40, 16384 },
    };
    for (const PoolCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.rate << (c.inner ? " inner" : " top"));
        // The parent needs the same rate, or the inner engine would be refused. Declared before
        // the engine that borrows its banks, it is destroyed after it.
        auto parent = c.inner ? makeEngine(c.rate) : nullptr;
        auto e = makeEngine(c.rate, c.inner, parent.get());
        EXPECT_EQ(e->reverbPool.lineLength, c.reverb);
        EXPECT_EQ(e->stereoDelayPool.lineLength, c.stereo);
        EXPECT_EQ(e->chorusPool.lineLength, c.chorus);
        EXPECT_EQ(e->pitchShifterPool.lineLength, c.pitch);
        EXPECT_EQ(e->reverbPool.instances, c.reverbs);
        EXPECT_EQ(e->stereoDelayPool.instances, c.stereos);
        EXPECT_EQ(e->chorusPool.instances, c.choruses);
        EXPECT_EQ(e->pitchShifterPool.instances, c.pitches);
        // One flat buffer serves the whole pool, with eight lines per reverb and three per stereo
        // delay. At 48 kHz a top engine's reverbs take 32 * 8 * 2,048 = 524,288 samples.
        EXPECT_EQ(e->reverbPool.samples.size(), size_t(c.reverbs) * 8 * c.reverb);
        EXPECT_EQ(e->stereoDelayPool.samples.size(), size_t(c.stereos) * 3 * c.stereo);
        EXPECT_EQ(e->convolverStates.size(), size_t(c.convolvers));
        EXPECT_EQ(e->convolverKernels.size(), size_t(c.convolvers));
        EXPECT_EQ(e->convolverKernels[0].capacity, c.kernel);
        EXPECT_EQ(e->defaultKernel->capacity, c.kernel);
        EXPECT_EQ(e->compressors.size(), size_t(c.compressors));
        EXPECT_EQ(e->fadeLength, c.fade);
        // An inner engine cannot host another one, since attachInner refuses it, so it needs no
        // buffer for inner output.
        EXPECT_EQ(e->innerOutput.size(), c.innerOutput);
        EXPECT_EQ(e->listenerTapBuffers.size(), size_t(8 * 1024));
        // -1 marks a free instance; a claimed one holds the slot of its block.
        for (int16_t owner : e->reverbPool.owners)
            ASSERT_EQ(owner, -1);
    }
}

TEST(EngineFrame, DelayPoolExhaustionAndReuse)
{
    // The same rules must hold for the 32 reverbs of a top engine and the 8 of an inner one.
    for (bool inner : { false, true })
    {
        auto parent = makeEngine();
        auto e = makeEngine(48000, inner, inner ? parent.get() : nullptr);
        const int capacity = e->reverbPool.instances;
        // One block more than there are instances, so the last one is added but left waiting
        // without delay lines.
        for (int id = 1; id <= capacity + 1; ++id)
            e->apply(add(id, FxReverb, id * 100.0, 0.0));
        const Node& last = e->nodes[e->findSlot(capacity + 1)];
        EXPECT_EQ(last.poolSlot, -1);
        EXPECT_EQ(last.dsp.reverb.lines[0].data, nullptr);

        // Two different indices: findSlot gives the block's place among the nodes, poolSlot its
        // instance in the pool. Both are read now because the block is gone after the removal.
        const int third = e->findSlot(3);
        const int freed = e->nodes[third].poolSlot;
        // Sample 1000 lies inside the 2,048-sample line but beyond the 200 frames rendered below.
        // The new owner does not write there, so a zero found later can only come from the
        // clearing.
        for (int i = 0; i < 8; ++i)
            e->reverbPool.line(freed, i)[1000] = 0.5f; // what the old owner left in its lines
        e->apply(command(CommandType::RemoveBlock, 3));
        EXPECT_EQ(e->reverbPool.owners[size_t(freed)], Engine::kClearingOwner) << "zeroed before reuse";
        // A second waiting block, added after the one that already found the pool full. It must
        // not get the instance that is still being cleared, nor overtake the earlier block.
        e->apply(add(1000, FxReverb, -50.0, 0.0));
        EXPECT_EQ(e->nodes[e->findSlot(1000)].poolSlot, -1);

        // At 48 kHz and 240 ticks per second a tick lasts 200 frames, so this renders exactly one.
        render(*e, 200); // one tick zeroes a reverb instance
        const int slot = e->findSlot(capacity + 1);
        const Node& reuse = e->nodes[slot];
        ASSERT_EQ(reuse.poolSlot, freed) << "the block that waited longest takes the freed instance";
        EXPECT_EQ(e->nodes[e->findSlot(1000)].poolSlot, -1);
        EXPECT_EQ(e->reverbPool.owners[size_t(freed)], slot);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(reuse.dsp.reverb.lines[i].data, e->reverbPool.line(freed, i));
            // The length is a power of two, so ANDing an index with length - 1 wraps it: with
            // 2,048 samples, index 2,048 becomes 0.
            EXPECT_EQ(reuse.dsp.reverb.lines[i].mask, e->reverbPool.lineLength - 1);
            // All 200 frames went through the new owner. A claim made after the tick's audio would
            // have left the index at 0.
            EXPECT_EQ(reuse.dsp.reverb.lines[i].writeIndex, 200u) << "claimed before the tick's frames";
            EXPECT_EQ(e->reverbPool.line(freed, i)[1000], 0.0f);
        }
    }
}

TEST(EngineFrame, OtherPoolsClaimAndRelease)
{
    auto e = makeEngine();
    e->apply(add(1, FxCompressor, 0, 0));
    e->apply(add(2, FxConvolver, 100, 0));
    e->apply(add(3, PowerSoundLaser, 200, 0));
    e->apply(add(4, SourceStage, 300, 0));
    e->apply(add(5, FxStereoDelay, 400, 0));
    e->apply(add(6, FxChorus, 500, 0));
    e->apply(add(7, FxPitchShifter, 600, 0));
    e->apply(add(8, SourceTone, 700, 0));
    // Each of the seven types draws on a pool of its own, so every one gets instance 0. The tone
    // at id 8 uses no pool.
    for (int id = 1; id <= 7; ++id)
        EXPECT_EQ(e->nodes[e->findSlot(id)].poolSlot, 0) << id;
    EXPECT_EQ(e->nodes[e->findSlot(8)].poolSlot, -1);
    EXPECT_EQ(e->nodes[e->findSlot(1)].monitor[0], -100.0f);
    EXPECT_EQ(e->compressorOwners[0], e->findSlot(1));
    EXPECT_EQ(e->convolverOwners[0], e->findSlot(2));
    EXPECT_EQ(e->listenerTapOwners[0], e->findSlot(3));
    EXPECT_EQ(e->stageSlotOwners[0], e->findSlot(4));

    for (int id = 1; id <= 7; ++id)
        e->apply(command(CommandType::RemoveBlock, id));
    // These three pools have no clearing stage: removing the block frees the instance at once.
    EXPECT_EQ(e->compressorOwners[0], -1);
    EXPECT_EQ(e->listenerTapOwners[0], -1);
    EXPECT_EQ(e->stageSlotOwners[0], -1);
    // Convolver and delay-line instances are zeroed over the following ticks first.
    EXPECT_EQ(e->convolverOwners[0], Engine::kClearingOwner);
    EXPECT_EQ(e->stereoDelayPool.owners[0], Engine::kClearingOwner);
    // 4,800 frames are 24 ticks, enough for the zeroing of all four pools to finish.
    render(*e, 48000 / 10);
    EXPECT_EQ(e->convolverOwners[0], -1);
    EXPECT_EQ(e->stereoDelayPool.owners[0], -1);
    EXPECT_EQ(e->chorusPool.owners[0], -1);
    EXPECT_EQ(e->pitchShifterPool.owners[0], -1);
}

TEST(EngineFrame, NodeAndNoiseGeneratorsFollowTheirSeedingRules)
{
    const uint64_t seed = 0x1234567890abcdefULL;
    // The engines differ only in sample rate, which must not influence any generator.
    auto a = makeEngine(48000, false, nullptr, true, seed);
    auto b = makeEngine(44100, false, nullptr, true, seed);
    for (auto* e : { a.get(), b.get() })
        e->apply(add(-7, SourceNoise, 0, 0));
    const Node& na = a->nodes[a->findSlot(-7)];
    const Node& nb = b->nodes[b->findSlot(-7)];

    const uint64_t id = 0xFFFFFFF9ULL; // -7 widened without sign
    // The block id serves both as part of the seed and as the stream number. The engine's seed
    // does not enter, so a block's own generator is the same in every patch.
    Pcg32 node;
    node.seed(id ^ 0x6a1a5eedULL, id);
    EXPECT_EQ(na.rng.state, node.state);
    EXPECT_EQ(na.rng.inc, node.inc);
    for (int v = 0; v < kVoicesPerNode; ++v)
    {
        // Seeding a PCG is linear modulo 2^64, so seed, id and voice number each add a fixed
        // multiple, and the unsigned overflow is intended. Neighbouring voices therefore start a
        // constant distance apart. The id's factor is the PCG multiplier itself, because the id is
        // added to the seed before the generator's last step.
        const uint64_t closedForm = seed * 0x18e572a2c7df3ab1ULL + id * 0x5851f42d4c957f2dULL
            + uint64_t(v) * 0x364ff8cebc5733d7ULL + 0x6c8c216876d9bb9aULL;
        EXPECT_EQ(na.voices[v].rng.state, closedForm) << v;
        // All voices share one stream increment; only their starting states set them apart.
        EXPECT_EQ(na.voices[v].rng.inc, 0x4a8be9229ed9ba3bULL);
        EXPECT_EQ(nb.voices[v].rng.state, na.voices[v].rng.state) << "same seed and id: same noise";
    }
}

TEST(EngineFrame, ThePatchSeedReachesNoiseAndChompButNotTheNodeGenerators)
{
    struct Rig
    {
        std::unique_ptr<Engine> e;
        explicit Rig(uint64_t seed) : e(makeEngine(48000, false, nullptr, true, seed))
        {
            e->apply(add(1, PowerChance, 0, 0));
            e->apply(add(2, SourceNoise, 100, 0));
            e->apply(add(3, FxChomp, 200, 0));
        }
        Node& at(int32_t id) { return node(*e, id); }
    };
    Rig a(1), b(2);
    for (int32_t id : { 1, 2, 3 })
        EXPECT_EQ(a.at(id).rng.state, b.at(id).rng.state) << "node generators follow the block id only; " << id;
    EXPECT_NE(a.at(2).voices[0].rng.state, b.at(2).voices[0].rng.state);
    EXPECT_NE(a.at(3).dsp.chomp.rng.state, b.at(3).dsp.chomp.rng.state);

    Pcg32 chomp;
    // 3 is the block's id and 2 the seed of rig b. The product wraps modulo 2^64, and 50187
    // selects the stream.
    chomp.seed(3 + 2 * 0x9E3779B97F4A7C15ULL, 50187);
    EXPECT_EQ(b.at(3).dsp.chomp.rng.state, chomp.state);
    EXPECT_EQ(b.at(3).dsp.chomp.rng.inc, chomp.inc);
}

TEST(EngineFrame, RollChanceComparesAgainstOneDraw)
{
    auto e = makeEngine();
    e->apply(add(9, PowerChance, 0, 0));
    Node& node = e->nodes[e->findSlot(9)];
    // The ends must be exact. The comparison is strict, so a chance of 0 fails even on a draw of
    // 0, and a chance of 1 beats every draw below 1.
    struct Case { double chance; int fires; } const cases[] = { { 0.0, 0 }, { 1.0, 100 } };
    for (const Case& c : cases)
    {
        node.params[0] = c.chance;
        int fires = 0;
        for (int i = 0; i < 100; ++i)
            fires += e->rollChance(node) ? 1 : 0;
        EXPECT_EQ(fires, c.fires) << c.chance;
    }
    // Copied before the roll, so that the same draw can be replayed and compared. Equal states
    // afterwards rule out a second, hidden draw.
    Pcg32 copy = node.rng;
    node.params[0] = 0.5;
    const bool result = e->rollChance(node);
    EXPECT_EQ(result, 0.5 > double(copy.nextUnit24()));
    EXPECT_EQ(node.rng.state, copy.state) << "exactly one draw";
}

TEST(EngineFrame, FindSlotAndFindInner)
{
    auto top = makeEngine();
    auto inner = makeEngine(48000, true, top.get());
    top->apply(add(5, SourceTone, 0, 0));
    top->apply(add(6, SourceStage, 100, 0));
    EXPECT_EQ(top->findSlot(0), -1);
    EXPECT_EQ(top->findSlot(99), -1);
    // Slots are handed out in the order the blocks were added and have nothing to do with the ids.
    EXPECT_EQ(top->findSlot(5), 0);
    EXPECT_EQ(top->findSlot(6), 1);

    EXPECT_EQ(top->findInner(6), nullptr) << "no inner engine bound yet";
    ASSERT_TRUE(top->attachInner(6, inner.get()));
    EXPECT_EQ(top->findInner(6), inner.get());
    // Id 0, a block that is not a stage and an unknown id all give null, just like an unbound
    // stage.
    EXPECT_EQ(top->findInner(0), nullptr);
    EXPECT_EQ(top->findInner(5), nullptr);
    EXPECT_EQ(top->findInner(99), nullptr);
}

TEST(EngineFrame, AttachInnerRefusals)
{
    auto top = makeEngine();
    auto otherTop = makeEngine();
    auto inner = makeEngine(48000, true, top.get());
    auto second = makeEngine(48000, true, top.get());
    auto foreign = makeEngine(48000, true, otherTop.get());
    // It has a parent but was not built as inner, which separates that refusal from the one for a
    // foreign parent.
    auto notInner = makeEngine(48000, false, top.get());
    top->apply(add(1, SourceStage, 0, 0));
    top->apply(add(2, SourceStage, 100, 0));
    top->apply(add(3, SourceTone, 200, 0));
    // Stages 1 and 2 hold two of the eight slots and ids 10 to 15 take the other six. Ids 16 and
    // 17 exist without a slot, and 17 is used below.
    for (int id = 10; id < 18; ++id) // stage slots run out after eight stages
        top->apply(add(id, SourceStage, 300.0 + id * 100, 0));
    // Gives the inner engine a real stage, so that its refusal as a host is not merely an unknown
    // id.
    inner->apply(add(1, SourceStage, 0, 0));

    struct Case { const char* what; Engine* host; int32_t id; Engine* bind; };
    const Case refused[] = {
        { "id 0", top.get(), 0, inner.get() },
        { "unknown id", top.get(), 42, inner.get() },
        { "not a stage", top.get(), 3, inner.get() },
        { "stage without a slot", top.get(), 17, inner.get() },
        { "host is inner", inner.get(), 1, second.get() },
        { "binds itself", inner.get(), 1, inner.get() },
        { "not built as inner", top.get(), 1, notInner.get() },
        { "built for another parent", top.get(), 1, foreign.get() },
        { "top engine as inner", top.get(), 1, top.get() },
    };
    for (const Case& c : refused)
        EXPECT_FALSE(c.host->attachInner(c.id, c.bind)) << c.what;

    // Succeeds only if none of the refused calls above left a binding behind.
    ASSERT_TRUE(top->attachInner(1, inner.get()));
    EXPECT_TRUE(top->attachInner(1, inner.get())) << "binding again to the same stage is fine";
    EXPECT_FALSE(top->attachInner(2, inner.get())) << "already rendered by another stage block";
    // Attaching null unbinds the stage and counts as success.
    EXPECT_TRUE(top->attachInner(1, nullptr));
    EXPECT_EQ(top->findInner(1), nullptr);
    EXPECT_TRUE(top->attachInner(2, inner.get())) << "free again after unbinding";
    EXPECT_TRUE(top->attachInner(1, second.get()));
}

TEST(EngineFrame, AttachInnerCopiesTheTimelineAndStopsAnUnpoweredStage)
{
    auto top = makeEngine();
    top->microphoneFollowsInput = true;
    top->apply(add(1, SourceStage, 0, 0));
    top->apply(command(CommandType::Tempo, 0, 140.0, -1.0));
    // 1,000 frames are five ticks. They move the timeline off zero; otherwise the comparisons
    // below would also hold for an inner engine that copied nothing.
    render(*top, 1000);
    auto inner = makeEngine(48000, true, top.get());
    inner->playing = false;
    // Set by hand, so that the clearing has something to remove.
    inner->particleCount = 3;

    ASSERT_TRUE(top->attachInner(1, inner.get()));
    EXPECT_TRUE(inner->microphoneFollowsInput);
    EXPECT_EQ(inner->now, top->now);
    EXPECT_EQ(inner->tick, top->tick);
    EXPECT_EQ(inner->anchorSample, top->anchorSample);
    EXPECT_EQ(inner->anchorTick, top->anchorTick);
    EXPECT_EQ(inner->tempo, 140.0);
    EXPECT_EQ(inner->beatAtTick, top->beatAtTick);
    // The stage is not sounding and keeps no particles: the inner world stops and clears.
    EXPECT_FALSE(inner->playing);
    EXPECT_EQ(inner->particleCount, 0);
}

struct SampleFixture
{
    std::unique_ptr<Engine> engine = makeEngine();
    // One second and a tenth of a second at 48 kHz. The engine keeps the pointer it is given, not
    // a copy, so these buffers must outlive any rendering from them.
    std::vector<float> longLeft = std::vector<float>(48000, 0.25f);
    std::vector<float> shortLeft = std::vector<float>(4800, 0.5f);
    int param(int type, const char* key) { return findParamIndex(type, key); }
};

TEST(EngineFrame, AttachSampleFillsAnUnsetRegionOnce)
{
    SampleFixture f;
    Engine& e = *f.engine;
    e.apply(add(1, SourceSample, 0, 0));
    e.apply(add(2, SourceGranular, 100, 0));
    e.apply(add(3, SourceTone, 200, 0));
    e.apply(add(4, FxConvolver, 300, 0));
    const int start = f.param(SourceSample, "startPosition"), end = f.param(SourceSample, "endPosition");
    const int loopStart = f.param(SourceSample, "loopStart"), loopEnd = f.param(SourceSample, "loopEnd");
    Node& sample = e.nodes[e.findSlot(1)];

    // Id 0, an unknown id and a block that plays no sample are refused, while a convolver accepts
    // one.
    EXPECT_FALSE(e.attachSample(0, { f.longLeft.data(), nullptr, 48000, 48000.0 }));
    EXPECT_FALSE(e.attachSample(77, { f.longLeft.data(), nullptr, 48000, 48000.0 }));
    EXPECT_FALSE(e.attachSample(3, { f.longLeft.data(), nullptr, 48000, 48000.0 }));
    EXPECT_TRUE(e.attachSample(4, { f.longLeft.data(), nullptr, 48000, 48000.0 }));

    // Frames 0: the view is cleared and the parameters stay untouched.
    EXPECT_TRUE(e.attachSample(1, { f.longLeft.data(), nullptr, 0, 48000.0 }));
    EXPECT_EQ(sample.sample.left, nullptr);
    EXPECT_EQ(sample.sample.right, nullptr);
    EXPECT_EQ(sample.params[end], 0.0);

    // 48,000 frames at 24,000 Hz last two seconds. The unset region becomes the whole sample, 0 to
    // 2 seconds, and the loop its second half, 1 to 2.
    ASSERT_TRUE(e.attachSample(1, { f.longLeft.data(), nullptr, 48000, 24000.0 }));
    EXPECT_EQ(sample.sample.left, f.longLeft.data());
    EXPECT_EQ(sample.sample.right, f.longLeft.data()) << "right falls back to left";
    EXPECT_EQ(sample.sample.sampleRate, 24000.0);
    EXPECT_EQ(sample.params[start], 0.0);
    EXPECT_EQ(sample.params[end], 2.0);
    EXPECT_EQ(sample.params[loopStart], 1.0);
    EXPECT_EQ(sample.params[loopEnd], 2.0);

    sample.params[start] = 0.5;
    // This sample lasts only 0.1 seconds, yet the end stays at 2.0: attaching does not trim a
    // region that is already set, so playback has to cope with one that reaches past the data.
    ASSERT_TRUE(e.attachSample(1, { f.shortLeft.data(), f.shortLeft.data(), 4800, 0.0 }));
    EXPECT_EQ(sample.sample.sampleRate, 48000.0) << "0 means the engine's rate";
    EXPECT_EQ(sample.params[start], 0.5) << "a set region is kept";
    EXPECT_EQ(sample.params[end], 2.0);

    Node& granular = e.nodes[e.findSlot(2)];
    const int region = f.param(SourceGranular, "region");
    // Stands for a grain still sounding from an earlier sample. It must be stopped, since its
    // position belongs to the old data.
    granular.sample.grains[0].active = 1;
    ASSERT_TRUE(e.attachSample(2, { f.longLeft.data(), nullptr, 48000, 48000.0 }));
    EXPECT_EQ(granular.params[region], 0.5);
    EXPECT_EQ(granular.sample.grains[0].active, 0);
}

TEST(EngineFrame, AttachingAShorterSampleKeepsVoicesInsideIt)
{
    SampleFixture f;
    Engine& e = *f.engine;
    e.apply(add(1, SourceSample, 0, 0));
    Node& node = e.nodes[e.findSlot(1)];
    const int start = f.param(SourceSample, "startPosition");
    ASSERT_TRUE(e.attachSample(1, { f.longLeft.data(), nullptr, 48000, 48000.0 }));
    node.params[start] = 0.75; // a region of the long sample: frame 36,000
    // Fakes a voice in the middle of the long sample, at a frame the short one does not have.
    node.voices[0].active = 1;
    node.voices[0].samplePosition = 40000.0;
    node.voices[1].samplePosition = 40000.0; // idle voice: not restarted, not played

    // The region's start, frame 36,000, is beyond the 4,800 new frames as well, so jumping back to
    // it would not be enough: the position itself must be brought inside the data, and the voice
    // starts again from its attack.
    ASSERT_TRUE(e.attachSample(1, { f.shortLeft.data(), nullptr, 4800, 48000.0 }));
    EXPECT_EQ(node.voices[0].samplePlaying, 1);
    EXPECT_EQ(node.voices[0].stage, EnvelopeStage::Attack);
    EXPECT_LT(node.voices[0].samplePosition, 4800.0);
    EXPECT_GE(node.voices[0].samplePosition, 0.0);
    EXPECT_EQ(node.voices[1].samplePlaying, 0);
}

TEST(EngineFrame, DestroyingEitherSideOfABindingLeavesNoDanglingPointer)
{
    auto top = makeEngine();
    top->apply(add(1, SourceStage, 0, 0));
    auto inner = makeEngine(48000, true, top.get());
    ASSERT_TRUE(top->attachInner(1, inner.get()));
    // The inner engine goes first here, so its destruction has to clear the pointer held by the
    // stage in the top engine.
    inner.reset();
    EXPECT_EQ(top->findInner(1), nullptr);
    render(*top, 512); // renders without the destroyed inner engine

    auto second = makeEngine(48000, true, top.get());
    ASSERT_TRUE(top->attachInner(1, second.get()));
    // Now the opposite order. The inner engine outlives its host and must forget it, or its own
    // destruction would reach into freed memory.
    top.reset();
    EXPECT_EQ(second->boundParent, nullptr);
}

} // namespace
