// Engine::process: tick timeline, slices, cross-fades, inner engines and listener taps.
#include "EngineHarness.h"
#include "dsp/MasterCompressor.h"

#include <cmath>
#include <cstring>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

// Drives an engine block by block and compares its output sample by sample with gains worked out
// by hand, mostly for exact equality. Commands reach the engine in two ways: push queues one,
// stamped with a sample by the helper below, until a tick drains it, while apply acts at once.
// Ticks run 240 times a second and cut each process call into slices, and the cases check that
// fades, inner engines, listener taps and the master bus stay right across those cuts. A constant
// input of 1.0 turns the output into the fade gain itself, which is why so many cases use it.
Command at(Command c, int64_t sample)
{
    c.atSample = sample;
    return c;
}

TEST(RenderLoop, TicksFallOnWholeSamples)
{
    // A tick's sample is tick * rate / 240 rounded down. At 44.1 kHz a tick lasts 183.75 samples,
    // so tick 1 lands on 183 and tick 2 on 367, yet tick 240 is back on exactly 44100. Working
    // from the tick number each time keeps the rounding from adding up.
    struct Case { int rate; int32_t tick; int64_t sample; } const cases[] = {
        { 48000, 1, 200 }, { 48000, 2, 400 }, { 48000, 240, 48000 },
        { 44100, 1, 183 }, { 44100, 2, 367 }, { 44100, 240, 44100 },
        { 384000, 2147483647, 3435973835200 }, // 64-bit product: no overflow after months of ticks
    };
    for (const Case& c : cases)
    {
        auto e = makeEngine(c.rate);
        EXPECT_EQ(e->sampleOfTick(c.tick), c.sample) << c.rate << " tick " << c.tick;
    }
}

TEST(RenderLoop, EachTickRunsBeforeTheFirstFrameAtItsSample)
{
    // The next tick after these would fall on sample 600 or 551, past the 512 frames rendered, so
    // exactly three ticks run.
    struct Case { int rate; int64_t second, third; } const cases[] = { { 48000, 200, 400 }, { 44100, 183, 367 } };
    for (const Case& c : cases)
    {
        auto e = makeEngine(c.rate);
        e->push(at(add(1, SourceTone, 0, 0), 0));
        // A stamp of 1 just misses the tick at sample 0, so the block waits for tick 1. The third
        // command is stamped one sample after tick 1 and in the same way waits for tick 2.
        e->push(at(add(2, SourceTone, 100, 0), 1));
        e->push(at(add(3, SourceTone, 200, 0), c.second + 1));
        std::vector<float> in(512), out(512);
        e->process(in.data(), in.data(), out.data(), out.data(), 512);
        EXPECT_EQ(e->now, 512);
        EXPECT_EQ(e->tick, 3) << "ticks 0, 1 and 2 ran";
        EXPECT_EQ(e->nodes[e->findSlot(1)].addedAt, 0);
        EXPECT_EQ(e->nodes[e->findSlot(2)].addedAt, c.second);
        EXPECT_EQ(e->nodes[e->findSlot(3)].addedAt, c.third);
    }
}

TEST(RenderLoop, ZeroFramesRunsNothingButTakesTheInput)
{
    auto e = makeEngine();
    float in[4] = {}, out[4] = {};
    // The input pointers are stored as given, including a null right channel, while the clock
    // stays put and tick 0 remains due.
    e->process(in, nullptr, out, out, 0);
    EXPECT_EQ(e->tick, 0);
    EXPECT_EQ(e->now, 0);
    EXPECT_EQ(e->inputLeft, in);
    EXPECT_EQ(e->inputRight, nullptr);
}

TEST(RenderLoop, ANewChainFadesInOverFiveMilliseconds)
{
    auto e = makeEngine();
    e->push(add(1, SourceAudioIn, 0, 0));
    std::vector<float> right;
    // Two calls of 512 frames, so the 240-frame fade (0.005 * 48000) also crosses the tick at
    // sample 200 inside the first call.
    const auto left = render(*e, 1024, 1.0f, 512, &right);
    for (int i = 0; i < 240; ++i)
    {
        // The first frame is silent and frame 239 has gain 239/240; full gain arrives on frame
        // 240. Exact equality holds only if the gain is computed in double and narrowed once, as
        // here.
        ASSERT_EQ(left[i], static_cast<float>(i / 240.0)) << i;
        ASSERT_EQ(right[i], left[i]);
    }
    for (int i = 240; i < 1024; ++i)
        ASSERT_EQ(left[i], 1.0f) << "live input bypasses the compressor and the master gain; " << i;
    EXPECT_EQ(e->fadeState, 0);
}

TEST(RenderLoop, AChangedChainFadesOutThenTheNewOneFadesIn)
{
    auto e = makeEngine();
    e->push(add(1, SourceAudioIn, 0, 0));
    // Ends exactly on tick 10 (10 * 200) without running it, so the command pushed next takes
    // effect on frame 0 of the next render.
    render(*e, 2000, 1.0f);
    e->push(add(2, FxFilter, 3, 0)); // joins the chain at the tick on sample 2000
    // With calls of 128 frames both fades straddle call boundaries, so their progress has to live
    // in the engine, not in the call.
    const auto out = render(*e, 1000, 1.0f, 128);
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(out[i], static_cast<float>(1.0 - i / 240.0)) << i;
    // The new chain starts from zero only after the old one has finished its 240 frames; the two
    // are not overlapped.
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(out[240 + i], static_cast<float>(i / 240.0)) << i;
    for (int i = 480; i < 1000; ++i)
        ASSERT_EQ(out[i], 1.0f);
}

TEST(RenderLoop, AChangeDuringAFadeInFadesOutFromThePresentGain)
{
    auto e = makeEngine();
    e->push(add(1, SourceAudioIn, 0, 0));
    e->push(at(add(2, FxFilter, 3, 0), 200)); // tick 1, 200 frames into the 240-frame fade-in
    const auto out = render(*e, 800, 1.0f, 800);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(out[i], static_cast<float>(i / 240.0));
    // The fade-in has reached 200/240 when the change arrives. The fade-out picks up at 1 -
    // 40/240, the same value, so there is no jump, and it needs only 200 frames to reach zero. The
    // new chain therefore starts at frame 400 and not at 440.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(out[200 + i], static_cast<float>(1.0 - (40 + i) / 240.0)) << i;
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(out[400 + i], static_cast<float>(i / 240.0)) << i;
    EXPECT_EQ(out[700], 1.0f);
}

TEST(RenderLoop, ARemovedBlockFadesOutAsItselfAndKeepsItsSlotUntilThen)
{
    auto e = makeEngine();
    e->push(add(1, SourceAudioIn, 0, 0));
    render(*e, 1000, 1.0f);
    // Taken before the removal, because afterwards the id is no longer a dependable way to reach
    // the slot.
    const int removedSlot = e->findSlot(1);
    e->push(command(CommandType::RemoveBlock, 1));
    e->push(add(2, SourceTone, 100, 0)); // same drain: must not land in the slot still fading
    e->push(add(3, SourceAudioIn, 200, 0));
    // One frame is enough to run the tick that drains the three commands, and it leaves the
    // fade-out barely begun, so the slots can be inspected in the middle of it.
    render(*e, 1, 1.0f);
    EXPECT_NE(e->findSlot(2), removedSlot);
    EXPECT_NE(e->findSlot(3), removedSlot);
    EXPECT_EQ(e->nodes[removedSlot].type, SourceAudioIn) << "still itself while it fades";

    const auto out = render(*e, 999, 1.0f, 37);
    // Frame 0 of the fade came with the one-frame call above.
    for (int i = 1; i < 240; ++i)
        ASSERT_EQ(out[i - 1], static_cast<float>(1.0 - i / 240.0)) << i;
    // The fade-out has 239 frames left in this buffer, so the fade-in begins at index 239.
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(out[239 + i], static_cast<float>(i / 240.0)) << "the new audio-in fades in; " << i;
    EXPECT_FALSE(e->nodes[removedSlot].retiring);
    EXPECT_FALSE(e->nodes[removedSlot].inUse);
    // Applied directly to show that the slot can be handed out again at once, without waiting for
    // another tick.
    e->apply(add(4, FxReverb, 300, 0));
    EXPECT_EQ(e->findSlot(4), removedSlot) << "free once the fade is over";
}

TEST(RenderLoop, ResultsDoNotDependOnCallSizes)
{
    auto run = [](int callSize) {
        // At 44.1 kHz ticks are 183 or 184 samples apart, so slice lengths vary and do not line up
        // with any of the call sizes.
        auto e = makeEngine(44100);
        e->push(add(1, SourceAudioIn, 0, 0));
        e->push(at(add(2, FxFilter, 3, 0), 2500));
        // The filter arrives at sample 2572 (tick 14) and moves at 2756 (tick 15). The 184 frames
        // between are fewer than the roughly 220 of a 5 ms fade, so the second change falls inside
        // the first one's fade.
        e->push(at(command(CommandType::MoveBlock, 2, 0, 30, 0), 2600));
        e->push(at(command(CommandType::RemoveBlock, 1), 6000));
        e->push(at(add(3, SourceAudioIn, 50, 0), 6100));
        // Stamps 6100 and 6101 both wait for tick 34 at sample 6247, so these two blocks arrive
        // together.
        e->push(at(add(4, FxReverb, 52, 0), 6101));
        Pcg32 noise;
        // Reseeded in every run, so each call size gets the same noise.
        noise.seed(9, 9);
        const int frames = 12000;
        std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
        for (int i = 0; i < frames; ++i)
        {
            inL[i] = noise.nextUnit24() - 0.5f;
            inR[i] = noise.nextUnit24() - 0.5f;
        }
        for (int done = 0; done < frames;)
        {
            const int n = std::min(callSize, frames - done);
            e->process(inL.data() + done, inR.data() + done, outL.data() + done, outR.data() + done, uint32_t(n));
            done += n;
        }
        outL.insert(outL.end(), outR.begin(), outR.end());
        return outL;
    };
    const auto reference = run(4096);
    for (int size : { 1, 37, 128, 512 })
    {
        const auto other = run(size);
        ASSERT_EQ(other.size(), reference.size());
        // A byte comparison is stricter than ==: it also tells 0.0 from -0.0.
        EXPECT_EQ(std::memcmp(other.data(), reference.data(), reference.size() * sizeof(float)), 0) << size;
    }
}

TEST(RenderLoop, InnerEnginesRenderInsideEachSliceWithTheSameInput)
{
    auto top = makeEngine();
    auto inner = makeEngine(48000, true, top.get());
    top->apply(add(1, SourceStage, 0, 0));
    ASSERT_TRUE(top->attachInner(1, inner.get()));
    inner->apply(add(5, SourceAudioIn, 0, 0));
    render(*top, 2400); // past both fade-ins, on a tick boundary
    // Planted by hand so that the count of zero below proves the log was cleared during process
    // rather than simply left unused.
    inner->logEvent(EventType::Hit, 5, 0);

    std::vector<float> in(512), out(512);
    for (int i = 0; i < 512; ++i)
        in[i] = static_cast<float>(i) / 1000.0f;
    top->process(in.data(), nullptr, out.data(), out.data(), 512);
    EXPECT_EQ(inner->now, 2912);
    // Ticks 12, 13 and 14 ran at samples 2400, 2600 and 2800, in step with the outer engine.
    EXPECT_EQ(inner->tick, 15);
    EXPECT_EQ(inner->eventCount, 0) << "emptied after every slice";
    // The inner engine ran once per slice of 200, 200 and 112 frames: the last slice covered
    // frames 400..511 and left the end of the second one (frames 312..399) in place.
    const float* left = top->innerOutput.data();
    for (int i = 0; i < 112; ++i)
        ASSERT_EQ(left[i], in[400 + i]) << i;
    for (int i = 112; i < 200; ++i)
        ASSERT_EQ(left[i], in[200 + i]) << i;
    EXPECT_EQ(top->inputOffset, 400);
}

TEST(RenderLoop, SlicesNeverExceed1024FramesEvenBetweenDistantTicks)
{
    // At 384 kHz ticks lie 1,600 frames apart: a tick period renders as 1,024 + 576.
    auto top = makeEngine(384000);
    auto inner = makeEngine(384000, true, top.get());
    top->apply(add(1, SourceStage, 0, 0));
    ASSERT_TRUE(top->attachInner(1, inner.get()));
    inner->apply(add(5, SourceAudioIn, 0, 0));
    // The fade lasts 0.005 * 384000 = 1,920 frames, longer than one tick period, so a single tick
    // would not be enough to reach full gain.
    render(*top, 3 * 1600); // past the 1,920-frame fade-in, on a tick boundary

    std::vector<float> in(1600), out(1600);
    for (int i = 0; i < 1600; ++i)
        in[i] = static_cast<float>(i) / 2000.0f;
    top->process(in.data(), nullptr, out.data(), out.data(), 1600);
    const float* left = top->innerOutput.data();
    for (int i = 0; i < 576; ++i)
        ASSERT_EQ(left[i], in[1024 + i]) << i;
    // The second slice overwrote only the first 576 frames of the buffer; the rest still holds the
    // first slice.
    for (int i = 576; i < 1024; ++i)
        ASSERT_EQ(left[i], in[i]) << i;
    EXPECT_EQ(top->inputOffset, 1024);
}

TEST(RenderLoop, SoundLaserFollowsThePeakOfTheChainsItHears)
{
    auto e = makeEngine();
    e->apply(add(1, SourceAudioIn, 0, 0));
    e->apply(add(2, PowerSoundLaser, 3, 0));
    render(*e, 100, 0.5f);
    Node& laser = e->nodes[e->findSlot(2)];
    // After 100 frames the fade gain is still below 100/240, so a tap placed after the fade could
    // not read 0.5.
    EXPECT_EQ(laser.soundLaser.level, 0.5) << "the tap hears the chain before its fade gain";
    render(*e, 10, 0.0f);
    double expected = 0.5;
    // Multiplied frame by frame as the engine does. A single power of the decay could differ in
    // the last bit and fail the exact comparison.
    for (int i = 0; i < 10; ++i)
        expected *= e->listenerDecay;
    EXPECT_EQ(laser.soundLaser.level, expected);
}

TEST(RenderLoop, PitchModulatorsOutsideChainsKeepRunning)
{
    // A vibrato added while another chain fades out joins the current chains only at the swap;
    // until then the render loop steps it, afterwards its chain does, at the same rate.
    auto e = makeEngine();
    e->apply(add(1, SourceAudioIn, 0, 0));
    render(*e, 1000, 1.0f);
    e->apply(command(CommandType::RemoveBlock, 1));
    e->apply(add(2, FxVibrato, 50, 0));
    Node& vibrato = e->nodes[e->findSlot(2)];
    vibrato.dsp.modulation.rate = 5.5;
    render(*e, 480, 0.0f, 37);
    double phase = 0.0;
    for (int i = 0; i < 480; ++i)
    {
        // Over 480 frames the phase moves only 0.055 of a cycle, so it does not wrap. A step lost
        // or doubled when the chain takes over at the swap would show up as one increment too few
        // or too many.
        phase += 5.5 / 48000.0;
        phase -= std::floor(phase);
    }
    EXPECT_EQ(vibrato.dsp.modulation.phase, phase);
}

TEST(RenderLoop, TheMasterBusPassesTheCompressorThenTheMasterGain)
{
    // A stage feeds the master bus (its inner audio input is not live at the top level). Without the
    // compressor the output is the master bus times 0.25, so the bus can be read back exactly.
    struct Rig
    {
        // The order matters: members are built in declaration order and inner needs top's pointer.
        // They are destroyed in reverse, so inner goes first.
        std::unique_ptr<Engine> top, inner;
        explicit Rig(bool compressor)
            : top(makeEngine(48000, false, nullptr, compressor)), inner(makeEngine(48000, true, top.get()))
        {
            top->apply(add(1, SourceStage, 0, 0));
            EXPECT_TRUE(top->attachInner(1, inner.get()));
            inner->apply(add(5, SourceAudioIn, 0, 0));
        }
    };
    Rig plain(false), compressed(true);
    const int frames = 6000;
    std::vector<float> in(frames), plainL(frames), plainR(frames), outL(frames), outR(frames);
    Pcg32 noise;
    noise.seed(3, 3);
    for (float& x : in)
        x = (noise.nextUnit24() - 0.5f) * 1.8f;
    plain.top->process(in.data(), in.data(), plainL.data(), plainR.data(), frames);
    compressed.top->process(in.data(), in.data(), outL.data(), outR.data(), frames);

    auto comp = std::make_unique<MasterCompressor>();
    comp->setSampleRate(48000);
    std::vector<float> busL(frames), busR(frames);
    for (int i = 0; i < frames; ++i)
    {
        // Multiplying by 4 undoes the 0.25 without rounding, since both are powers of two.
        busL[i] = plainL[i] * 4.0f;
        busR[i] = plainR[i] * 4.0f;
    }
    // The reference takes the 6000 frames in one go while the engine feeds its compressor slice by
    // slice, so equality also requires a compressor whose result does not depend on block size.
    comp->process(busL.data(), busR.data(), frames);
    for (int i = 0; i < frames; ++i)
    {
        ASSERT_EQ(outL[i], static_cast<float>(static_cast<double>(busL[i]) * 0.25)) << i;
        ASSERT_EQ(outR[i], static_cast<float>(static_cast<double>(busR[i]) * 0.25)) << i;
    }
    for (int i = 0; i < comp->preDelayFrames(); ++i)
        ASSERT_EQ(outL[i], 0.0f) << "look-ahead; " << i;
    EXPECT_NE(outL[frames - 1], plainL[frames - 1 - comp->preDelayFrames()]) << "not a plain delay";
}

TEST(RenderLoop, EqualPowerGains)
{
    // Dry is sin((1 - mix) * pi/2) and wet is sin(mix * pi/2), so both are about 0.707 at 0.5 and
    // their squares add up to 1. Mixes outside 0..1 are clamped and NaN counts as 0. A mix as
    // small as 0.0005 gives a wet gain of exactly 0 instead of about 0.0008.
    struct Case { double mix, dry, wet; } const cases[] = {
        { 0.0, portableSin(1.5707963267948966), 0.0 },
        { -3.0, portableSin(1.5707963267948966), 0.0 },
        { 0.0005, portableSin(0.9995 * 1.5707963267948966), 0.0 },
        { 0.5, portableSin(0.5 * 1.5707963267948966), portableSin(0.5 * 1.5707963267948966) },
        { 1.0, 0.0, portableSin(1.5707963267948966) },
        { 7.0, 0.0, portableSin(1.5707963267948966) },
        { std::nan(""), portableSin(1.5707963267948966), 0.0 },
    };
    for (const Case& c : cases)
    {
        // Starts at -1, which no mix yields, so a gain left unwritten is noticed.
        double gains[2] = { -1, -1 };
        equalPowerGains(gains, c.mix);
        EXPECT_EQ(gains[0], c.dry) << c.mix;
        EXPECT_EQ(gains[1], c.wet) << c.mix;
    }
}

} // namespace
