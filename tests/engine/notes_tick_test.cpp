// Notes, LFOs and the arpeggiator clock driven by the engine's own tick.
#include "NotesHarness.h"

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

// One engine tick lasts 200 samples at 48 kHz, so test lengths are given as a number of ticks
// times this value.
constexpr int kSamplesPerTick = 200; // 48,000 Hz / 240

// The ticks come back in the order of the event list, so a caller that compares the result with an
// exact vector also catches extra, missing or out-of-order gates of that block.
std::vector<int32_t> gateOnTicks(const Engine& e, int32_t block)
{
    std::vector<int32_t> ticks;
    for (const EngineEvent& ev : eventList(e))
        if (ev.type == EventType::GateOn && ev.block == block)
            ticks.push_back(ev.tick);
    return ticks;
}

TEST(NotesThroughTheTick, PowerStartsTheBaseVoiceAndKeysTakeItOver)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(add(2, PowerPower, 3, 0));
    e->apply(add(3, InputComputerKeyboard, -3, 0));
    render(*e, kSamplesPerTick);
    Node& tone = node(*e, 1);
    ASSERT_GE(tone.notes.powerVoice, 0);
    Voice& v = tone.voices[tone.notes.powerVoice];
    EXPECT_TRUE(v.active);
    EXPECT_EQ(v.frequency, 261.6);
    EXPECT_EQ(v.controller, 0);

    e->apply(noteOn(3, InputComputerKeyboard, 69));
    EXPECT_EQ(onlyVoice(*e, 1), tone.notes.powerVoice) << "a mono key plays on the power voice";
    EXPECT_EQ(v.note, 69);
    e->apply(noteOff(3, InputComputerKeyboard, 69));
    EXPECT_TRUE(v.active) << "still powered";
    EXPECT_EQ(v.note, -1);
}

TEST(NotesThroughTheTick, ArpeggiatorClockStepsInRenderedTicks)
{
    // Periods are in ticks of 1/240 s: speed 8 gives 240 / 8 = 30, with sync off or on. Speed 100
    // expects 4 ticks where 240 / 100 would be 2.4, so plain division does not hold at that speed.
    struct Case { double sync; double speed; int period; } const cases[] = { { 0, 8, 30 }, { 1, 8, 30 }, { 0, 100, 4 } };
    for (const Case& c : cases)
    {
        auto e = makeEngine();
        e->apply(add(1, SourceTone, 0, 0));
        e->apply(add(2, InputTouchpad, 3, 0));
        e->apply(add(3, FxArpeggiator, 0, 3));
        e->apply(setParam(3, 2, c.sync));
        e->apply(setParam(3, 3, c.speed));
        e->apply(noteOn(2, InputTouchpad, 60));
        e->apply(noteOn(2, InputTouchpad, 67));
        // Drops whatever the setup and the two key presses have logged, so that the list holds
        // events of the rendered ticks alone.
        e->eventCount = 0;
        // Ticks count from 0, so reaching tick 3 * period takes one tick more: for a period of 30
        // that is 91 ticks, or 18,200 samples.
        render(*e, kSamplesPerTick * (3 * c.period + 1), 0.0f, 480);
        EXPECT_EQ(gateOnTicks(*e, 1), (std::vector<int32_t> { c.period, 2 * c.period, 3 * c.period }))
            << c.sync << " " << c.speed;
    }
}

TEST(NotesThroughTheTick, LfoMovesItsTargetInTheFirstTick)
{
    auto e = makeEngine();
    e->apply(add(1, FxVolume, 0, 0));
    e->apply(add(2, FxLfo, 3, 0));
    e->apply(setParam(2, 1, 1));    // target block
    e->apply(setParam(2, 7, 1.0));  // depth
    e->apply(setParam(2, 8, 0.25)); // phase
    // One sample is enough to run the first tick, so the new value must be there without waiting
    // for a full 200 samples.
    render(*e, 1);
    EXPECT_EQ(node(*e, 1).params[0], 20.0);
    e->apply(command(CommandType::RemoveBlock, 2));
    render(*e, kSamplesPerTick);
    EXPECT_EQ(node(*e, 1).params[0], 0.0);
}

} // namespace
