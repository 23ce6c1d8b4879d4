// The power model: givers and receivers, deadlines, hits, refires, sources and the world switch.
#include "SimHarness.h"
#include "sim/Outline.h"
#include "sim/Simulation.h"

#include <climits>
#include <cmath>
#include <limits>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

using TickBlocks = std::vector<std::pair<int32_t, int32_t>>;

// Parameters are stored by position and the engine and these tests reach them through the numeric
// constants, while the catalogue names them by key. If an entry is moved in the catalogue without
// its constant, reads and writes go to a different parameter without any error, and this table is
// what notices.
TEST(SimParams, NumbersMatchTheCatalogueKeys)
{
    struct Case { int type; const char* key; int index; } const cases[] = {
        { PowerEmitter, "angle", EmitterParam::Angle }, { PowerEmitter, "speed", EmitterParam::Speed },
        { PowerEmitter, "rate", EmitterParam::Rate }, { PowerEmitter, "range", EmitterParam::Range },
        { PowerEmitter, "selfPoweredMode", EmitterParam::SelfPoweredMode }, { PowerEmitter, "sync", EmitterParam::Sync },
        { PowerEmitter, "division", EmitterParam::Division }, { PowerEmitter, "swing", EmitterParam::Swing },
        { PowerEmitter, "offset", EmitterParam::Offset },
        { PowerLaser, "angle", LaserParam::Angle }, { PowerLaser, "range", LaserParam::Range },
        { PowerLaser, "rotate", LaserParam::Rotate }, { PowerLaser, "selfPoweredMode", LaserParam::SelfPoweredMode },
        { PowerLaser, "sync", LaserParam::Sync }, { PowerLaser, "turnBeats", LaserParam::TurnBeats },
        { PowerLaser, "restart", LaserParam::Restart },
        { PowerSoundLaser, "angle", SoundLaserParam::Angle }, { PowerSoundLaser, "range", SoundLaserParam::Range },
        { PowerSoundLaser, "band", SoundLaserParam::Band }, { PowerSoundLaser, "threshold", SoundLaserParam::Threshold },
        { PowerSoundLaser, "invert", SoundLaserParam::Invert }, { PowerSoundLaser, "hold", SoundLaserParam::Hold },
        { PowerPrism, "angle", PrismParam::Angle }, { PowerPrism, "rotate", PrismParam::Rotate },
        { PowerPrism, "streams", PrismParam::Streams }, { PowerPrism, "spread", PrismParam::Spread },
        { PowerPulse, "logic", PulseParam::Logic }, { PowerPulse, "pulseLength", PulseParam::PulseLength },
        { PowerPulse, "sync", PulseParam::Sync }, { PowerPulse, "pulseBeats", PulseParam::PulseBeats },
        { PowerPulse, "delay", PulseParam::Delay }, { PowerPulse, "delayBeats", PulseParam::DelayBeats },
        { PowerCounter, "steps", CounterParam::Steps }, { PowerCounter, "hits", CounterParam::Hits },
        { PowerCounter, "rotate", CounterParam::Rotate }, { PowerCounter, "pattern", CounterParam::Pattern },
        { PowerToggle, "logic", ToggleParam::Logic }, { PowerChance, "chance", ChanceParam::Chance },
        { PowerGate, "invert", GateParam::Invert }, { PowerPower, "cutByHits", PowerParam::CutByHits },
        { SourceStage, "gain", StageParam::Gain }, { SourceStage, "keepParticles", StageParam::KeepParticles },
    };
    for (const Case& c : cases)
        EXPECT_EQ(findParamIndex(c.type, c.key), c.index) << blockCatalogue[c.type].id << " " << c.key;
}

// The tone lies three units from the power block, close enough to connect, and the link is logged
// before the gate opens in tick 0. The log keeps growing over the test, so the last check lists
// both GateOn events.
TEST(SimPower, APowerBlockGatesAConnectedToneOnAndTheWorldSwitchGatesItOff)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(add(2, PowerPower, 3, 0));
    runTicks(*e, 1);
    // The next lines index the log directly, so too few events must end the test here.
    ASSERT_GE(e->eventCount, 2);
    EXPECT_EQ(e->events[0].type, EventType::Connect);
    EXPECT_EQ(e->events[1].type, EventType::GateOn);
    EXPECT_EQ(e->events[1].block, 1);
    EXPECT_EQ(e->events[1].tick, 0);
    EXPECT_EQ(poweredIds(*e), std::vector<int32_t> { 1 });
    EXPECT_TRUE(node(*e, 1).voices[0].active);

    e->apply(command(CommandType::WorldPower, 0, 0.0, 1.0));
    runTicks(*e, 1);
    EXPECT_EQ(eventsOf(*e, EventType::GateOff), (TickBlocks { { 1, 1 } }));
    EXPECT_TRUE(poweredIds(*e).empty()) << "a stopped world gives no power";

    e->apply(command(CommandType::WorldPower, 0, 1.0));
    runTicks(*e, 1);
    EXPECT_EQ(eventsOf(*e, EventType::GateOn), (TickBlocks { { 0, 1 }, { 2, 1 } }));
}

// The first hit sets a deadline at 20 + 36 = 56 and the second one at 30 + 36 = 66. When 56
// passes, the later deadline still holds the power, so there is a single GateOff, at 66. The
// second GateOn comes with no GateOff before it.
TEST(SimPower, AHitPowersForThirtySixTicksAndASecondHitRefiresAndExtends)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    runTicks(*e, 20);
    placeParticle(*e, 0, 0.5, 0, -0.05);
    runTicks(*e, 10); // the hit lands in tick 20
    placeParticle(*e, 0, 0.5, 0, -0.05);
    runTicks(*e, 40);
    EXPECT_EQ(eventsOf(*e, EventType::Hit), (TickBlocks { { 20, 1 }, { 30, 1 } }));
    EXPECT_EQ(eventsOf(*e, EventType::GateOn), (TickBlocks { { 20, 1 }, { 30, 1 } })) << "the second hit restarts the envelope";
    EXPECT_EQ(eventsOf(*e, EventType::GateOff), (TickBlocks { { 66, 1 } }));
    EXPECT_EQ(e->particleCount, 0) << "hits take the particle";
}

// A press has no deadline of its own: the tone goes off in tick 2, the first tick after the
// release, and not 36 ticks later as it would after a hit.
TEST(SimPower, PressPowersASourceOnlyWhileHeld)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(command(CommandType::Press, 1, 1.0));
    runTicks(*e, 2);
    e->apply(command(CommandType::Press, 1, 0.0));
    runTicks(*e, 1);
    EXPECT_EQ(eventsOf(*e, EventType::GateOn), (TickBlocks { { 0, 1 } }));
    EXPECT_EQ(eventsOf(*e, EventType::GateOff), (TickBlocks { { 2, 1 } }));
}

TEST(SimPower, GateTruthTable)
{
    // A stopped world ignores power, so the last four rows depend on invert alone: an inverted
    // gate stays open there even with a deadline in its list.
    struct Case { bool playing; int deadlines; bool invert; bool open; } const cases[] = {
        { true, 0, false, false }, { true, 1, false, true }, { true, 0, true, true }, { true, 1, true, false },
        { false, 0, false, false }, { false, 1, false, false }, { false, 0, true, true }, { false, 1, true, true },
    };
    for (const Case& c : cases)
    {
        auto e = makeEngine();
        e->apply(add(1, PowerGate, 0, 0));
        Node& gate = node(*e, 1);
        gate.params[GateParam::Invert] = c.invert ? 1.0 : 0.0;
        // Only the count is set. gateOpen is called without running a tick, so nothing can expire
        // the deadline before the check.
        gate.power.deadlineCount = c.deadlines;
        e->playing = c.playing;
        EXPECT_EQ(e->gateOpen(e->findSlot(1)), c.open) << c.playing << c.deadlines << c.invert;
    }
    // Power from a power block opens it too, but only while the world plays.
    auto e = makeEngine();
    e->apply(add(1, PowerGate, 0, 0));
    e->apply(add(2, PowerPower, 3, 0));
    // The gate's state is worked out on request, so both the new link and the world switch show
    // without a tick in between.
    EXPECT_TRUE(e->gateOpen(e->findSlot(1)));
    e->apply(command(CommandType::WorldPower, 0, 0.0, 1.0));
    EXPECT_FALSE(e->gateOpen(e->findSlot(1)));
}

// A hit on a cutting power block works in reverse: it takes power away from the tone from tick 10
// until 10 + 36 = 46, when the gate comes back on. Without the setting the block is no target at
// all, so the particle is neither logged nor taken.
TEST(SimPower, CutByHitsStopsAPowerBlockForThirtySixTicksOtherwiseParticlesPass)
{
    for (const double cut : { 1.0, 0.0 })
    {
        auto e = makeEngine();
        e->apply(add(1, SourceTone, 0, 0));
        e->apply(add(2, PowerPower, 3, 0));
        e->apply(setParam(2, PowerParam::CutByHits, cut));
        runTicks(*e, 10);
        const BlockDef& def = blockCatalogue[PowerPower];
        // Makes sure the particle really starts inside the outline. If it did not, the case
        // without cutting would pass for the wrong reason, since a particle that misses is not
        // logged or taken either.
        ASSERT_TRUE(pointInOutline(3.5, 0, def.outline, def.outlineCount, 3, 0));
        // At 0.001 per tick it drifts only 0.05 in the 50 ticks that follow, so it does not cross
        // the block and leave.
        placeParticle(*e, 3.5, 0, 0, 0.001);
        runTicks(*e, 50);
        if (cut != 0.0)
        {
            EXPECT_EQ(eventsOf(*e, EventType::Hit), (TickBlocks { { 10, 2 } }));
            EXPECT_EQ(eventsOf(*e, EventType::Logic), (TickBlocks { { 10, 2 } }));
            EXPECT_EQ(eventsOf(*e, EventType::GateOff), (TickBlocks { { 10, 1 } }));
            EXPECT_EQ(eventsOf(*e, EventType::GateOn), (TickBlocks { { 0, 1 }, { 46, 1 } }));
            EXPECT_EQ(e->particleCount, 0);
        }
        else
        {
            EXPECT_TRUE(eventsOf(*e, EventType::Hit).empty());
            EXPECT_EQ(e->particleCount, 1) << "the particle flies through";
        }
    }
}

TEST(SimPower, AFullDeadlineListIgnoresFurtherHits)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    const int slot = e->findSlot(1);
    // No tick runs in this loop, so no deadline expires and the list can only grow until it is
    // full. Further hits must leave the count at the limit and not write past the array.
    for (int i = 0; i < 70; ++i)
        e->hitBlock(slot);
    EXPECT_EQ(e->nodes[slot].power.deadlineCount, NodePower::kMaxDeadlines);
}

// With the world playing, this emitter would fire in ticks 0, 120, 240, 360 and 480, and the
// toggle, already on, would power the tone three units away. The switch must silence both without
// changing the toggle's stored value, so that it can give power again once the world plays.
TEST(SimPower, AStoppedWorldStopsEmittersAndLogicGivers)
{
    auto e = makeEngine();
    e->apply(add(1, PowerEmitter, 0, 0));
    e->apply(setParam(1, EmitterParam::SelfPoweredMode, 1.0));
    e->apply(setParam(1, EmitterParam::Sync, 1.0));
    e->apply(add(2, PowerToggle, 20, 0));
    e->apply(setParam(2, ToggleParam::Logic, 1.0));
    e->apply(add(3, SourceTone, 23, 0));
    e->apply(command(CommandType::WorldPower, 0, 0.0, 1.0));
    runTicks(*e, 500);
    EXPECT_TRUE(eventsOf(*e, EventType::Emit).empty());
    EXPECT_TRUE(eventsOf(*e, EventType::GateOn).empty());
    EXPECT_EQ(node(*e, 3).power.inputCount, 0);
    EXPECT_EQ(node(*e, 2).params[ToggleParam::Logic], 1.0) << "a toggle keeps its state";
}

// The inner engine plays only while its stage block has power. Attaching it to an unpowered stage
// leaves it stopped, the first powered tick of the outer world starts it, and removing the power
// block stops it in the following tick.
TEST(SimPower, StageBlocksStartAndStopTheirInnerWorld)
{
    for (const double keep : { 0.0, 1.0 })
    {
        auto top = makeEngine();
        auto inner = makeEngine(48000, true, top.get());
        top->apply(add(1, SourceStage, 0, 0));
        top->apply(setParam(1, StageParam::KeepParticles, keep));
        ASSERT_TRUE(top->attachInner(1, inner.get()));
        EXPECT_FALSE(inner->playing);
        top->apply(add(2, PowerPower, 3, 0));
        runTicks(*top, 1);
        EXPECT_TRUE(inner->playing);
        EXPECT_EQ(eventsOf(*top, EventType::GateOn), (TickBlocks { { 0, 1 } }));
        // Placed while the inner world plays, at rest and with no blocks around it, so only the
        // stop can remove it. KeepParticles decides whether it does.
        placeParticle(*inner, 50, 50, 0, 0);
        top->apply(command(CommandType::RemoveBlock, 2));
        runTicks(*top, 1);
        EXPECT_FALSE(inner->playing);
        EXPECT_EQ(inner->particleCount, keep != 0.0 ? 1 : 0) << keep;
        EXPECT_EQ(eventsOf(*top, EventType::GateOff), (TickBlocks { { 1, 1 } }));
    }
}

// The keyboard is three units from emitter 1 and 47 from emitter 2, so only the first is
// connected. The held notes are written by hand to stand for a key that was down when the link was
// lost.
TEST(SimPower, ControllerNotesAreDroppedOnceNoControllerIsConnected)
{
    auto e = makeEngine();
    e->apply(add(1, PowerEmitter, 0, 0));
    e->apply(add(2, PowerEmitter, 50, 0));
    e->apply(add(3, InputComputerKeyboard, 3, 0));
    for (const int id : { 1, 2 })
    {
        node(*e, id).emitter.heldNoteCount = 1;
        node(*e, id).emitter.controllerNote = 1;
    }
    // A held note counts as power by itself, so without the cleanup in the next tick emitter 2
    // would stay powered with nobody able to release the key.
    EXPECT_EQ(e->powerSum(e->findSlot(2)), 1);
    runTicks(*e, 1);
    EXPECT_EQ(node(*e, 1).emitter.controllerNote, 1) << "still connected";
    EXPECT_EQ(node(*e, 2).emitter.controllerNote, 0);
    EXPECT_EQ(node(*e, 2).emitter.heldNoteCount, 0);
}

// Ten ticks, a hit and a counter step give the restart something to clear: a particle, a deadline,
// a moved position and a live output. The two assertions before the command prove that part of
// this state exists, so the zeros afterwards mean something.
TEST(SimPower, RestartClearsTheWorldAndRealignsSyncedEmitters)
{
    auto e = makeEngine();
    e->apply(add(1, PowerEmitter, 0, 0));
    e->apply(setParam(1, EmitterParam::SelfPoweredMode, 1.0));
    e->apply(setParam(1, EmitterParam::Sync, 1.0));
    e->apply(add(2, PowerCounter, 20, 0));
    e->apply(add(3, SourceTone, 23, 0));
    runTicks(*e, 10);
    e->hitBlock(e->findSlot(3));
    e->triggerLogic(e->findSlot(2));
    ASSERT_EQ(node(*e, 2).power.logicOutput, 1);
    ASSERT_GT(e->particleCount, 0);

    // Sets 120 bpm and beat 2, and the last value asks for the restart.
    Command restart = command(CommandType::Tempo, 0, 120.0, 2.0, 1.0);
    e->apply(restart);
    EXPECT_EQ(e->particleCount, 0);
    EXPECT_EQ(node(*e, 3).power.deadlineCount, 0);
    EXPECT_EQ(node(*e, 2).power.counterPosition, 0);
    EXPECT_EQ(node(*e, 2).power.logicOutput, 0);
    EXPECT_EQ(node(*e, 3).power.inputCount, 0);
    // The slot just before the new beat. Were it 2 already, the emitter would take beat 2 as done
    // and stay silent until beat 3.
    EXPECT_EQ(node(*e, 1).emitter.lastBeatSlot, 1);
    // Forgets the Emit of tick 0, so that only the one after the restart is counted.
    e->eventCount = 0;
    runTicks(*e, 1);
    EXPECT_EQ(eventsOf(*e, EventType::Emit).size(), 1u) << "beat 2 is a new slot";
}

// Adding 36 to INT32_MAX - 10 wraps round to INT32_MIN + 25, so the deadline is a negative number
// while the current tick is a large positive one. A plain comparison would take it as long past
// and end the power at once, so the first tick must still find the tone sounding.
TEST(SimPower, DeadlinesAreReachedAcrossTheTickCounterWrap)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    const int slot = e->findSlot(1);
    e->tick = INT32_MAX - 10;
    e->hitBlock(slot);
    e->simulateTick();
    EXPECT_EQ(e->nodes[slot].power.sounding, 1);
    // Jumps straight to the deadline. The sum is made in unsigned arithmetic because signed
    // overflow is undefined in C++.
    e->tick = static_cast<int32_t>(static_cast<uint32_t>(INT32_MAX - 10) + 36u);
    e->simulateTick();
    EXPECT_EQ(e->nodes[slot].power.deadlineCount, 0);
    EXPECT_EQ(e->nodes[slot].power.sounding, 0);
}

} // namespace
