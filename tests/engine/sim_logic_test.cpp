// Logic blocks: pulse lengths and delays, toggles, counters and chances.
#include "SimHarness.h"
#include "sim/Simulation.h"

#include <cmath>
#include <limits>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

using TickBlocks = std::vector<std::pair<int32_t, int32_t>>;

// A tick is 1/240 s here, so the default 0.15 s gives 36 ticks, and a synced quarter beat at 120
// bpm lasts 0.125 s, or 30 ticks. The result is held between 1 and 14400 ticks, whatever the
// parameter holds, and NaN counts as the shortest pulse.
TEST(SimLogic, PulseLengthsInTicks)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double pulseLength; double sync; double pulseBeats; double tempo; int32_t ticks; } const cases[] = {
        { 0.15, 0, 0.25, 120, 36 },   // the default
        { 0.15, 1, 0.25, 120, 30 },   // a quarter beat at 120 bpm
        { 0.15, 1, 0.25, 60, 60 },
        { 0.001, 0, 0.25, 120, 1 },   // shorter than a tick still powers for one
        { -3, 0, 0.25, 120, 1 },
        { nan, 0, 0.25, 120, 1 },
        { 1e300, 0, 0.25, 120, 14400 }, // capped at a minute
        { 0.15, 1, 1e12, 20, 14400 },
    };
    for (const Case& c : cases)
    {
        auto e = makeEngine();
        e->apply(add(1, PowerPulse, 0, 0));
        e->apply(add(2, SourceTone, 3, 0));
        e->apply(command(CommandType::Tempo, 0, c.tempo, -1.0));
        Node& pulse = node(*e, 1);
        // Written straight into the node, so NaN and the huge values reach the pulse code exactly
        // as listed.
        pulse.params[PulseParam::PulseLength] = c.pulseLength;
        pulse.params[PulseParam::Sync] = c.sync;
        pulse.params[PulseParam::PulseBeats] = c.pulseBeats;
        // Deadlines are absolute ticks. Starting at 100 tells a deadline (136 for the default)
        // from a bare length (36).
        e->tick = 100;
        e->triggerLogic(e->findSlot(1));
        const NodePower& tone = node(*e, 2).power;
        ASSERT_EQ(tone.deadlineCount, 1) << c.pulseLength << " " << c.pulseBeats;
        EXPECT_EQ(tone.deadlines[0] - 100, c.ticks) << c.pulseLength << " " << c.pulseBeats << " " << c.tempo;
    }
}

// Five ticks, 0 to 4, run first, so the resting particle inside the pulse hits it in tick 5 and
// the tone's power ends at 5 + 36 = 41. The filter sits as far from the pulse as the tone does, so
// its empty deadline list comes from its kind and not from its distance.
TEST(SimLogic, APulseHitPowersItsReceiversForThePulseLength)
{
    auto e = makeEngine();
    e->apply(add(1, PowerPulse, 0, 0));
    e->apply(add(2, SourceTone, 3, 0));
    e->apply(add(3, FxFilter, -3, 0)); // effects never receive power
    runTicks(*e, 5);
    placeParticle(*e, 0, 0.5, 0, 0);
    runTicks(*e, 50);
    EXPECT_EQ(eventsOf(*e, EventType::Logic), (TickBlocks { { 5, 1 } }));
    EXPECT_EQ(eventsOf(*e, EventType::GateOn), (TickBlocks { { 5, 2 } }));
    EXPECT_EQ(eventsOf(*e, EventType::GateOff), (TickBlocks { { 41, 2 } }));
    EXPECT_EQ(node(*e, 3).power.deadlineCount, 0);
}

// Half a second is 120 ticks, so a trigger at tick 10 powers the tone at tick 130. Until then the
// pulse waits in the giver's own delayedPulses, and the receiver gets its deadline only when it
// fires.
TEST(SimLogic, DelayedPulsesFireLaterAndTheSeventeenthIsDropped)
{
    auto e = makeEngine();
    e->apply(add(1, PowerPulse, 0, 0));
    e->apply(add(2, SourceTone, 3, 0));
    e->apply(setParam(1, PulseParam::Delay, 0.5));
    runTicks(*e, 10);
    e->triggerLogic(e->findSlot(1));
    runTicks(*e, 125);
    EXPECT_EQ(eventsOf(*e, EventType::GateOn), (TickBlocks { { 130, 2 } })) << "0.5 s after the trigger";

    // No tick runs between these triggers, so no queued pulse can fire and free its place. The log
    // then holds 18 Logic events, one from the first trigger and 17 from here, which also shows
    // that a delayed pulse does not log again when it fires.
    for (int i = 0; i < 17; ++i)
        e->triggerLogic(e->findSlot(1));
    EXPECT_EQ(node(*e, 1).power.delayedPulseCount, NodePower::kMaxDelayedPulses);
    EXPECT_EQ(eventsOf(*e, EventType::Logic).size(), 18u) << "every trigger logs, even a dropped one";

    // Synced delays count beats; values past a minute wait a minute.
    e->apply(command(CommandType::Tempo, 0, 60.0, -1.0));
    struct Case { double sync, delay, delayBeats; int32_t ticks; } const cases[] = {
        { 1, 0, 2, 480 }, { 0, 1e9, 0, 14400 }, { 1, 0, -4, 0 },
    };
    for (const Case& c : cases)
    {
        Node& pulse = node(*e, 1);
        // The queue is still full from the loop above and would drop the next pulse. Both counts
        // are emptied so that each row sees only its own trigger.
        pulse.power.delayedPulseCount = 0;
        node(*e, 2).power.deadlineCount = 0;
        pulse.params[PulseParam::Sync] = c.sync;
        pulse.params[PulseParam::Delay] = c.delay;
        pulse.params[PulseParam::DelayBeats] = c.delayBeats;
        e->triggerLogic(e->findSlot(1));
        if (c.ticks == 0)
        {
            EXPECT_EQ(pulse.power.delayedPulseCount, 0);
            EXPECT_EQ(node(*e, 2).power.deadlineCount, 1) << "no delay powers at once";
        }
        else
        {
            ASSERT_EQ(pulse.power.delayedPulseCount, 1);
            EXPECT_EQ(pulse.power.delayedPulses[0] - e->tick, c.ticks);
        }
    }
}

// Each hit flips the stored Logic value, here 0 to 1 and back to 0 within tick 3. Both flips are
// logged, but the tone gets no GateOn, because its gate follows the power left after the tick's
// hits and not the state between them.
TEST(SimLogic, AToggleHitTwiceInOneTickEndsWhereItBegan)
{
    auto e = makeEngine();
    e->apply(add(1, PowerToggle, 0, 0));
    e->apply(add(2, SourceTone, 3, 0));
    runTicks(*e, 3);
    placeParticle(*e, 0, 0.5, 0, 0);
    placeParticle(*e, 0, 0.4, 0, 0);
    runTicks(*e, 2);
    EXPECT_EQ(eventsOf(*e, EventType::Logic), (TickBlocks { { 3, 1 }, { 3, 1 } }));
    EXPECT_EQ(node(*e, 1).params[ToggleParam::Logic], 0.0);
    EXPECT_TRUE(eventsOf(*e, EventType::GateOn).empty());

    placeParticle(*e, 0, 0.5, 0, 0);
    runTicks(*e, 1);
    EXPECT_EQ(node(*e, 1).params[ToggleParam::Logic], 1.0);
    EXPECT_EQ(eventsOf(*e, EventType::GateOn), (TickBlocks { { 5, 2 } })) << "an on toggle gives power";
}

TEST(SimLogic, CounterPatterns)
{
    // A pattern of 0 or more is a bit mask read from the lowest bit: 6 is binary 110, so three
    // steps give 0, 1, 1 and repeat. At -1 the hits are spread evenly instead: with 3 hits in 8
    // steps, step i is a hit where i * 3 % 8 is below 3, which holds for 0, 3 and 6. Rotate 1
    // starts that row one step later, and its first step moves to the end.
    struct Case { double steps, hits, rotate, pattern; int expected[8]; } const cases[] = {
        { 8, 3, 0, -1, { 1, 0, 0, 1, 0, 0, 1, 0 } }, // the defaults
        { 8, 3, 1, -1, { 0, 0, 1, 0, 0, 1, 0, 1 } },
        { 8, 3, 0, 5, { 1, 0, 1, 0, 0, 0, 0, 0 } },
        { 8, 3, 3, 5, { 1, 0, 1, 0, 0, 0, 0, 0 } },  // a pattern ignores the rotation
        { 8, 0, 0, -1, { 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 4, 9, 0, -1, { 1, 1, 1, 1, 1, 1, 1, 1 } },  // hits cap at the steps
        { 0, 1, 0, -1, { 1, 1, 1, 1, 1, 1, 1, 1 } },  // at least one step
        { 3, 1, 0, 6, { 0, 1, 1, 0, 1, 1, 0, 1 } },
    };
    for (const Case& c : cases)
    {
        auto e = makeEngine();
        e->apply(add(1, PowerCounter, 0, 0));
        Node& counter = node(*e, 1);
        counter.params[CounterParam::Steps] = c.steps;
        counter.params[CounterParam::Hits] = c.hits;
        counter.params[CounterParam::Rotate] = c.rotate;
        counter.params[CounterParam::Pattern] = c.pattern;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(e->advanceCounter(e->findSlot(1)), c.expected[i]) << c.steps << " " << c.hits << " " << c.rotate << " " << c.pattern << " step " << i;
    }
}

// Unlike a pulse, a counter gives its receivers a steady input that lasts until its next step,
// with no deadline. The input changes inside triggerLogic, so it can be read without running a
// tick.
TEST(SimLogic, ACounterPowersItsReceiversOnItsHitSteps)
{
    auto e = makeEngine();
    e->apply(add(1, PowerCounter, 0, 0));
    e->apply(add(2, SourceTone, 3, 0));
    const int slot = e->findSlot(1);
    std::vector<int> inputs;
    for (int i = 0; i < 4; ++i)
    {
        e->triggerLogic(slot);
        inputs.push_back(node(*e, 2).power.inputCount);
    }
    EXPECT_EQ(inputs, (std::vector<int> { 1, 0, 0, 1 }));
    EXPECT_EQ(eventsOf(*e, EventType::Logic).size(), 4u);
    // The fourth step was a hit, so the tone still has one input at this point. Reset must take
    // that input back as well as rewind the position, or the tone would stay powered.
    e->apply(command(CommandType::Reset, 1));
    EXPECT_EQ(node(*e, 1).power.counterPosition, 0);
    EXPECT_EQ(node(*e, 2).power.inputCount, 0);
}

// The outcomes repeat from run to run, which is why the row for block 1 can be written out. A
// change to how the sequence is drawn changes that row, while chances 0 and 1 must hold for
// whatever is drawn.
TEST(SimLogic, ChanceSequencesFollowTheBlockId)
{
    struct Case { int32_t id; double chance; std::vector<EventType> expected; } const cases[] = {
        { 1, 0.5, { EventType::Block, EventType::Block, EventType::Pass, EventType::Pass, EventType::Block, EventType::Block } },
        { 7, 0.0, std::vector<EventType>(6, EventType::Block) },
        { 7, 1.0, std::vector<EventType>(6, EventType::Pass) },
    };
    for (const Case& c : cases)
    {
        auto e = makeEngine();
        e->apply(add(c.id, PowerChance, 0, 0));
        e->apply(add(100, SourceTone, 3, 0));
        e->apply(setParam(c.id, ChanceParam::Chance, c.chance));
        e->eventCount = 0;
        std::vector<EventType> outcomes;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            e->triggerLogic(e->findSlot(c.id));
            // Each trigger logs a Logic event and then its outcome, so the newest two entries
            // belong to this trigger. A Block also removes the input that an earlier Pass gave the
            // tone.
            ASSERT_EQ(e->events[e->eventCount - 2].type, EventType::Logic);
            outcomes.push_back(e->events[e->eventCount - 1].type);
            EXPECT_EQ(node(*e, 100).power.inputCount, outcomes.back() == EventType::Pass ? 1 : 0);
        }
        EXPECT_EQ(outcomes, c.expected) << c.id << " " << c.chance;
    }
}

} // namespace
