// Delay effects: impulse responses, glides and pool exhaustion.
#include "EffectFixture.h"

#include <map>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

constexpr int kRate = 48000;

using Impulses = std::map<int, double>; // frame -> value

// Frames whose magnitude exceeds `threshold`, with their values.
Impulses nonZero(const std::vector<float>& v, double threshold = 1e-6)
{
    Impulses out;
    for (size_t i = 0; i < v.size(); ++i)
        if (std::fabs(v[i]) > threshold)
            out[static_cast<int>(i)] = v[i];
    return out;
}

void expectImpulses(const Impulses& actual, const Impulses& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (const auto& [frame, value] : expected)
    {
        const auto it = actual.find(frame);
        ASSERT_NE(it, actual.end()) << what << ": nothing at frame " << frame;
        EXPECT_NEAR(it->second, value, 1e-6) << what << " at frame " << frame;
    }
}

TEST(StereoDelayEffect, PingPongEchoesWithFeedback)
{
    // A quarter-second delay at 48 kHz is 12,000 frames: the left echo comes after D, the right
    // one (through the pre-delay) after 2D, and each echo crosses to the other side 0.9 times as
    // loud, the left-to-right path 128 frames late through the feedback ring.
    struct Case
    {
        bool impulseLeft;
        Impulses left, right;
    };
    const Case cases[] = {
        { true, { { 12000, 1.0 }, { 36128, 0.81 } }, { { 24128, 0.9 }, { 48256, 0.729 } } },
        { false, { { 36000, 0.9 } }, { { 24000, 1.0 }, { 48128, 0.81 } } },
    };
    auto engine = makeEngine(); // one engine, one block per case
    int32_t nextId = 1;
    for (const Case& c : cases)
    {
        const int32_t id = nextId++;
        StereoDelayState& s = engine->nodes[addEffect(*engine, id, FxStereoDelay,
                                                      { { "delayTime", 0.25 }, { "feedback", 0.9 }, { "mix", 1.0 } })]
                                  .dsp.stereoDelay;
        std::vector<float> l(50000, 0.0f), r(50000, 0.0f);
        (c.impulseLeft ? l : r)[0] = 1.0f;
        renderInBlocks(l, r, [&](float* a, float* b, int32_t n) { renderStereoDelay(s, a, b, n); });
        const char* side = c.impulseLeft ? "left impulse" : "right impulse";
        expectImpulses(nonZero(l), c.left, side);
        expectImpulses(nonZero(r), c.right, side);
    }
}

TEST(StereoDelayEffect, DelayTimeGlidesWithFiftyMillisecondTimeConstant)
{
    auto engine = makeEngine();
    const int slot = addEffect(*engine, 1, FxStereoDelay, { { "delayTime", 0.25 } });
    render(*engine, 64); // a later change keeps the running state
    engine->apply(setParam(1, 0, 0.5));
    StereoDelayState& s = engine->nodes[slot].dsp.stereoDelay;
    EXPECT_EQ(s.targetDelay, 0.5);
    EXPECT_EQ(s.currentDelay, 0.25);
    std::vector<float> l(kRate / 20, 0.0f), r = l; // 50 ms
    renderInBlocks(l, r, [&](float* a, float* b, int32_t n) { renderStereoDelay(s, a, b, n); });
    EXPECT_NEAR(s.currentDelay, 0.5 - 0.25 * std::exp(-1.0), 1e-4);
}

TEST(ReverbEffect, WetOutputStartsAtTheShortestCombOfEachSide)
{
    // The comb tunings are in seconds at 44.1 kHz frames; the first tap that reaches the impulse
    // is the one whose interpolation span covers it: floor(tuning x rate).
    struct Case
    {
        int rate, firstLeft, firstRight;
    };
    const Case cases[] = { { 48000, 1547, 1214 }, { 96000, 3095, 2429 }, { 44100, 1422, 1116 } };
    for (const Case& c : cases)
    {
        auto engine = makeEngine(c.rate);
        for (bool leftImpulse : { true, false })
        {
            ReverbState& s = engine->nodes[addEffect(*engine, leftImpulse ? 1 : 2, FxReverb, { { "mix", 1.0 } })].dsp.reverb;
            const int frames = c.rate; // one second
            std::vector<float> l(static_cast<size_t>(frames), 0.0f), r = l;
            (leftImpulse ? l : r)[0] = 1.0f;
            renderInBlocks(l, r, [&](float* a, float* b, int32_t n) { renderReverb(s, a, b, n); });
            const std::vector<float>& wet = leftImpulse ? l : r;
            const std::vector<float>& other = leftImpulse ? r : l;
            const int first = leftImpulse ? c.firstLeft : c.firstRight;
            EXPECT_EQ(peak(wet, 0, first), 0.0) << c.rate << (leftImpulse ? " left" : " right");
            EXPECT_NE(wet[static_cast<size_t>(first)], 0.0f) << c.rate << (leftImpulse ? " left" : " right");
            EXPECT_EQ(peak(other), 0.0) << "the combs of one side hear only that side";
        }
    }
}

TEST(ReverbEffect, TailDecaysAtEveryRoomSize)
{
    // The damping low-passes peak above unity near their cut-off; the largest rooms must still
    // die away instead of ringing up.
    const double roomSizes[] = { 0.5, 0.9, 0.95 };
    auto engine = makeEngine(); // one engine, one block per case
    int32_t id = 1;
    for (double roomSize : roomSizes)
        for (double dampening : { 0.1, 0.7, 1.0 })
        {
            ReverbState& s = engine->nodes[addEffect(*engine, id++, FxReverb,
                                                     { { "mix", 1.0 }, { "roomSize", roomSize }, { "dampening", dampening } })]
                                 .dsp.reverb;
            std::vector<float> l = noise(0.5, 4800), r = l;
            l.resize(10 * kRate, 0.0f);
            r.resize(10 * kRate, 0.0f);
            renderInBlocks(l, r, [&](float* a, float* b, int32_t n) { renderReverb(s, a, b, n); });
            const double early = energy(l, 4800, 9600);
            EXPECT_GT(early, 0.0);
            EXPECT_LT(energy(l, 9 * kRate, 10 * kRate), early * 1e-2) << roomSize << " " << dampening;
            EXPECT_LT(peak(l), 8.0) << roomSize << " " << dampening;
        }
}

TEST(ReverbEffect, CombRecirculatesOneRingLateAfterEachPass)
{
    // Comb 3 (1,422 frames at 44.1 kHz, 1547.76 at 48 kHz) writes back what it reads, times the
    // room size, 128 frames after reading it: its line stays empty between the input at frame 0
    // and the first return, just after frame 1547 + 128.
    auto engine = makeEngine();
    ReverbState& s = engine->nodes[addEffect(*engine, 1, FxReverb,
                                             { { "mix", 1.0 }, { "roomSize", 0.5 }, { "dampening", 1.0 } })]
                         .dsp.reverb;
    // Short of one line length (2,048 frames), so comb 3's line still holds everything written.
    std::vector<float> l(1800, 0.0f), r = l;
    l[0] = 1.0f;
    renderInBlocks(l, r, [&](float* a, float* b, int32_t n) { renderReverb(s, a, b, n); });
    const DelayLineView& line = s.lines[3];
    const int firstTap = static_cast<int>(reverbCombTunings[3] * kRate); // 1547
    const int firstReturn = firstTap + 128;
    EXPECT_EQ(line.data[0], 1.0f);
    for (int i = 1; i < firstReturn; ++i)
        ASSERT_EQ(line.data[i], 0.0f) << i;
    EXPECT_GT(std::fabs(line.data[firstReturn]), 0.01f);
    EXPECT_LT(std::fabs(line.data[firstReturn]), 0.5f);
}

TEST(ChorusEffect, DelayedCopiesAndCrossFeedback)
{
    // rate 0 and depth 0 hold both delays at delayTime: 1 ms is 48 frames.
    struct Case
    {
        double feedback;
        Impulses left, right;
    };
    const Case cases[] = {
        // Without feedback each channel is its input plus its delayed copy.
        { 0.0, { { 0, 1.0 }, { 48, 1.0 } }, {} },
        // With feedback the left output feeds the right line at once; the right output comes back
        // out of the ring 128 frames later and enters the left line with the next frame's input.
        { 0.4,
          { { 0, 1.0 }, { 48, 1.0 }, { 129, 0.16 }, { 177, 0.48 } },
          { { 0, 0.4 }, { 48, 0.8 }, { 96, 0.4 }, { 129, 0.064 }, { 177, 0.256 } } },
    };
    auto engine = makeEngine(); // one engine, one block per case
    int32_t nextId = 1;
    for (const Case& c : cases)
    {
        const int32_t id = nextId++;
        ChorusState& s = engine->nodes[addEffect(*engine, id, FxChorus,
                                                 { { "rate", 0.0 }, { "depth", 0.0 }, { "delayTime", 1.0 }, { "feedback", c.feedback } })]
                             .dsp.chorus;
        std::vector<float> l(200, 0.0f), r(200, 0.0f);
        l[0] = 1.0f;
        renderChorus(s, l.data(), r.data(), 200, engine->wavetableBank.get());
        expectImpulses(nonZero(l), c.left, "left");
        expectImpulses(nonZero(r), c.right, "right");
    }
}

// Zero crossings per second of the second half of a signal.
double crossingRate(const std::vector<float>& v, double rate = kRate)
{
    int crossings = 0;
    const size_t from = v.size() / 2;
    for (size_t i = from + 1; i < v.size(); ++i)
        if ((v[i - 1] < 0.0f) != (v[i] < 0.0f))
            ++crossings;
    return crossings / (static_cast<double>(v.size() - from) / rate);
}

TEST(PitchShifterEffect, OffsetMovesThePitchAndZeroStandsStill)
{
    // A positive offset sweeps the delay downwards and raises the pitch, a negative one lowers it.
    const std::pair<double, int> cases[] = { { 12.0, +1 }, { 5.0, +1 }, { -7.0, -1 }, { -12.0, -1 } };
    auto engine = makeEngine(); // one engine, one block per case
    int32_t nextId = 1;
    for (const auto& [offset, direction] : cases)
    {
        const int32_t id = nextId++;
        PitchShifterState& s = engine->nodes[addEffect(*engine, id, FxPitchShifter, { { "mix", 1.0 }, { "pitchOffset", offset } })]
                                   .dsp.pitchShifter;
        std::vector<float> l = sine(300.0, 0.5, kRate), r = l;
        renderInBlocks(l, r, [&](float* a, float* b, int32_t n) { renderPitchShifter(s, a, b, n, engine->wavetableBank.get()); });
        const double shifted = crossingRate(l) / 600.0;
        if (direction > 0)
            EXPECT_GT(shifted, 1.2) << offset;
        else
            EXPECT_LT(shifted, 0.9) << offset;
        EXPECT_EQ(l, r) << "both channels shift alike";
    }

    // At offset 0 the oscillators stand still: the output is one fixed delayed, crossfaded copy.
    PitchShifterState& s = engine->nodes[addEffect(*engine, nextId, FxPitchShifter, { { "mix", 1.0 }, { "pitchOffset", 0.0 } })]
                               .dsp.pitchShifter;
    std::vector<float> l(20000, 0.0f), r = l;
    l[0] = 1.0f;
    l[10000] = 1.0f;
    renderInBlocks(l, r, [&](float* a, float* b, int32_t n) { renderPitchShifter(s, a, b, n, engine->wavetableBank.get()); });
    EXPECT_GT(peak(l, 0, 10000), 0.1);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(l[static_cast<size_t>(i)], l[static_cast<size_t>(i + 10000)]) << i;
}

TEST(DelayPools, BlocksBeyondThePoolPassAudioUnchanged)
{
    struct Case
    {
        bool inner;
        uint16_t type;
        int capacity;
    };
    const Case cases[] = {
        { false, FxStereoDelay, 16 }, { false, FxReverb, 32 }, { false, FxChorus, 32 }, { false, FxPitchShifter, 16 },
        { true, FxStereoDelay, 4 },   { true, FxReverb, 8 },
    };
    for (const Case& c : cases)
    {
        auto top = makeEngine(kRate, false, nullptr, false);
        auto inner = makeEngine(kRate, true, top.get(), false);
        Engine& engine = c.inner ? *inner : *top;
        int32_t id = 1;
        for (int k = 0; k < c.capacity; ++k, ++id)
            engine.apply(add(id, c.type, 1000.0 + 20.0 * k, 1000.0));
        engine.apply(add(id++, SourceAudioIn, 0.0, 0.0));
        const int slot = addEffect(engine, id, c.type, {}, 3.0, 0.0);
        EXPECT_EQ(engine.nodes[slot].poolSlot, -1);

        const std::vector<float> input = noise(0.5, 4096);
        std::vector<float> outL(input.size()), outR(input.size());
        engine.process(input.data(), input.data(), outL.data(), outR.data(), static_cast<uint32_t>(input.size()));
        // After the new chain's fade-in the output is the input itself.
        for (size_t i = 1024; i < input.size(); ++i)
        {
            ASSERT_EQ(outL[i], input[i]) << "type " << c.type << (c.inner ? " inner" : " top") << " frame " << i;
            ASSERT_EQ(outR[i], input[i]);
        }
    }
}

} // namespace
