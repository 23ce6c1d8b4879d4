// The command ring, Engine::apply and the event log.
#include "NotesHarness.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

// The loop fills the ring with ids 1 to 1024, so push has to refuse id 5000 and say so by
// returning false. Draining then applies all 1024 adds, of which only 512 find a free node.
TEST(CommandRing, HoldsExactly1024Commands)
{
    auto e = makeEngine();
    for (int i = 0; i < kCommandRingSize; ++i)
        ASSERT_TRUE(e->push(add(i + 1, SourceTone, i * 100.0, 0))) << i;
    EXPECT_FALSE(e->push(add(5000, SourceTone, 0, 0))) << "the 1,025th is dropped";
    e->drainCommands();
    EXPECT_EQ(e->activeCount, 512) << "all applied; the node pool caps at 512";
    EXPECT_EQ(e->findSlot(5000), -1);
    // The drain freed the whole ring even though half its adds found no node, so a push succeeds
    // again.
    EXPECT_TRUE(e->push(add(5001, SourceTone, 0, 0)));
}

TEST(CommandRing, CountersKeepOrderPastThe32BitBoundary)
{
    auto e = makeEngine();
    // Both counters start at 2^32 - 5 = 4294967291. Equal counters mean an empty ring, and ten
    // pushes carry them across the boundary, five from below 2^32 and five from there upwards. A
    // count cut to 32 bits would fall back to 0 halfway.
    const uint64_t start = (uint64_t(1) << 32) - 5;
    e->writeCount.store(start);
    e->readCount.store(start);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(e->push(add(i + 1, SourceTone, i * 100.0, 0)));
    e->drainCommands();
    ASSERT_EQ(e->activeCount, 10);
    // activeSlots follows the order of adding, so ids 1 to 10 in sequence show that nothing was
    // skipped, repeated or swapped at the boundary.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(e->nodes[e->activeSlots[i]].id, i + 1);
    EXPECT_EQ(e->readCount.load(), start + 10);
}

TEST(CommandRing, ALaterCommandWaitsBehindOneThatIsNotDue)
{
    // Commands take effect at tick boundaries, 240 a second. At 48000 a tick is 200 samples and
    // tick 25 starts right at sample 5000. At 44100 it is 183.75 samples: tick 27, at 4961.25, is
    // too early, so the command waits for tick 28 at 5145.
    struct Case { int rate; int64_t appliedAt; int32_t tick; } const cases[] = { { 48000, 5000, 25 }, { 44100, 5145, 28 } };
    for (const Case& c : cases)
    {
        auto e = makeEngine(c.rate);
        Command held = add(1, SourceTone, 0, 0);
        held.atSample = 5000;
        e->push(held);
        e->push(add(2, SourceTone, 100, 0));
        // Stops just before sample 5000, so at neither rate has the tick that applies the held
        // command run yet.
        render(*e, 5000, 0.0f, 64);
        EXPECT_EQ(e->findSlot(2), -1) << c.rate;
        // Reaches sample 5300, past both 5000 and 5145.
        render(*e, 300, 0.0f, 64);
        ASSERT_GE(e->findSlot(1), 0) << c.rate;
        ASSERT_GE(e->findSlot(2), 0) << c.rate;
        EXPECT_EQ(e->nodes[e->findSlot(1)].addedAt, c.appliedAt);
        EXPECT_EQ(e->nodes[e->findSlot(2)].addedAt, c.appliedAt);
        // Both blocks share one addedAt, so it is the serials that show which add was applied
        // first.
        EXPECT_EQ(e->nodes[e->findSlot(1)].serial, 1u);
        EXPECT_EQ(e->nodes[e->findSlot(2)].serial, 2u);
        EXPECT_EQ(e->sampleOfTick(c.tick), c.appliedAt);
    }
}

TEST(CommandRing, AProducerThreadAndTheRenderingThreadShareIt)
{
    // The producer refills the ring as fast as the consumer drains it; every command arrives once,
    // whole and in order.
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    Node& tone = e->nodes[e->findSlot(1)];
    constexpr int kCommands = 20000;
    std::thread producer([&] {
        // Each move carries x = i and y = -i, so a half-written command shows up as a pair that
        // does not match. 20000 moves lap the 1024 places many times; when the ring is full, the
        // loop yields and retries the same i, which keeps the order.
        for (int i = 1; i <= kCommands; ++i)
            while (!e->push(command(CommandType::MoveBlock, 1, 0.0, i, -i)))
                std::this_thread::yield();
    });
    double last = 0.0;
    while (e->readCount.load() < uint64_t(kCommands))
    {
        e->drainCommands();
        // Equal is allowed because a drain may find the ring empty and leave x as it was.
        ASSERT_GE(tone.x, last);
        ASSERT_EQ(tone.y, -tone.x) << "a command is read only once it is wholly written";
        last = tone.x;
    }
    producer.join();
    EXPECT_EQ(tone.x, double(kCommands));
    // A refused push must not advance writeCount, or the retries would lift it above 20000.
    EXPECT_EQ(e->writeCount.load(), uint64_t(kCommands));
}

TEST(Apply, AddBlockTakesTheCatalogueDefaults)
{
    auto e = makeEngine();
    e->apply(add(7, FxFilter, 1.5, -2.0));
    const int slot = e->findSlot(7);
    ASSERT_EQ(slot, 0);
    const Node& node = e->nodes[slot];
    EXPECT_TRUE(node.inUse);
    EXPECT_EQ(node.type, FxFilter);
    EXPECT_EQ(node.x, 1.5);
    EXPECT_EQ(node.y, -2.0);
    EXPECT_EQ(node.serial, 1u);
    EXPECT_EQ(e->nextSerial, 2u);
    const BlockDef& def = blockCatalogue[FxFilter];
    for (int i = 0; i < def.paramCount; ++i)
        EXPECT_EQ(node.params[i], def.params[i].defaultValue) << def.params[i].key;

    e->apply(add(8, PowerLaser, 50, 0));
    // A laser holds its angle twice. The base has to be filled from parameter 0 on adding, not
    // just by a later setParam.
    const Node& laser = e->nodes[e->findSlot(8)];
    EXPECT_EQ(laser.laser.baseAngle, laser.params[0]);
}

// Every command goes straight to apply, on one engine that holds a single tone. Since the state
// must come out unchanged, apply has to validate a command before its first write.
TEST(Apply, MalformedOrConflictingCommandsChangeNothing)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    const Node before = e->nodes[0];

    Command badType = add(2, SourceTone, 0, 0);
    badType.type = static_cast<CommandType>(13);
    // kBlockTypeCount is one past the last catalogue index. 0xFFFF is the far end of the 16-bit
    // type: read as signed it would be -1 and slip under a bare upper-bound check.
    Command outsideCatalogue = add(3, static_cast<uint16_t>(kBlockTypeCount), 0, 0);
    Command wrappedType = add(4, 0xFFFF, 0, 0);
    Command moveNan = command(CommandType::MoveBlock, 1, 0.0, nan, 0.0);
    Command paramInf = setParam(1, 0, inf);
    Command masterNan = command(CommandType::SetMaster, 0, nan);
    Command tempoNan = command(CommandType::Tempo, 0, nan);
    const Command ignored[] = {
        add(0, SourceTone, 0, 0),       // id 0
        add(1, FxFilter, 3, 0),         // id already present
        add(5, SourceTone, nan, 0),     // non-finite position
        add(6, SourceTone, 0, inf),
        badType, outsideCatalogue, wrappedType, moveNan, paramInf, masterNan, tempoNan,
        setParam(1, static_cast<uint8_t>(blockCatalogue[SourceTone].paramCount), 1.0), // one past the last
        setParam(99, 0, 1.0),           // no such block
    };
    for (const Command& c : ignored)
        e->apply(c);
    EXPECT_EQ(e->activeCount, 1);
    EXPECT_EQ(e->eventCount, 0);
    EXPECT_EQ(e->nodes[0].x, before.x);
    for (int i = 0; i < kMaxParams; ++i)
        EXPECT_EQ(e->nodes[0].params[i], before.params[i]);
    // Gain and tempo still have their starting values. Clamping by comparison is no substitute for
    // a finiteness check, because every ordered comparison with NaN is false.
    EXPECT_EQ(e->masterGain, 0.25);
    EXPECT_EQ(e->tempo, 120.0);
}

TEST(Apply, NoteNumbersAboveTheMidiRangeAreIgnored)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    // The keyboard sits 3 units from the tone, near enough to connect, so its notes sound there.
    // 128, 200 and 255 fit in a byte yet start no voice; 127 then shows that the limit is
    // inclusive and the connection works.
    e->apply(add(2, InputComputerKeyboard, 3, 0));
    for (int n : { 128, 200, 255 })
    {
        e->apply(noteOn(2, InputComputerKeyboard, n));
        EXPECT_EQ(activeVoices(*e, 1), 0) << n;
    }
    e->apply(noteOn(2, InputComputerKeyboard, 127));
    EXPECT_EQ(soundingNotes(*e, 1), (std::vector<double> { 127.0 }));
}

TEST(Apply, PowerVoidTakesNoParameterAndTheNodePoolIsCapped)
{
    auto e = makeEngine();
    for (int i = 0; i < kMaxNodes; ++i)
        e->apply(add(i + 1, PowerVoid, i * 10.0, 0));
    EXPECT_EQ(e->activeCount, 512);
    e->apply(add(600, SourceTone, 0, 0));
    EXPECT_EQ(e->findSlot(600), -1) << "the 513th block is ignored";
    // This block type has no parameters, so even index 0 is out of range and the whole params
    // array stays zero.
    e->apply(setParam(1, 0, 1.0));
    for (double v : e->nodes[0].params)
        EXPECT_EQ(v, 0.0);
}

TEST(Apply, SetParamStoresAndFollowsTheLaserAndLfoBases)
{
    auto e = makeEngine();
    e->apply(add(1, PowerLaser, 0, 0));
    e->apply(add(2, FxFilter, 100, 0));
    e->apply(setParam(1, 0, 135.0));
    Node& laser = e->nodes[e->findSlot(1)];
    EXPECT_EQ(laser.params[0], 135.0);
    EXPECT_EQ(laser.laser.baseAngle, 135.0);
    EXPECT_EQ(laser.changedParam, 255);

    Node& filter = e->nodes[e->findSlot(2)];
    // Marks parameter 1 as driven (bit 1, mask value 2) without connecting an LFO. Setting a
    // driven parameter must also move its base; bit 0 is clear, so the 900 below does not reach
    // base[0].
    filter.lfo.drivenMask = 1u << 1;
    e->apply(setParam(2, 1, 3.0));
    e->apply(setParam(2, 0, 900.0));
    EXPECT_EQ(filter.lfo.base[1], 3.0);
    EXPECT_EQ(filter.lfo.base[0], 0.0) << "an undriven parameter has no base";
}

TEST(Apply, EditingANoteModifierReplaysTheHeldNotesOfItsChain)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(add(2, InputTouchpad, 3, 0));
    e->apply(add(3, FxChord, 0, 3));
    e->apply(setParam(3, 13, 0.0)); // smooth off: each chord stands on its own
    e->apply(noteOn(2, InputTouchpad, 60));
    const std::vector<double> before = soundingNotes(*e, 1);
    // Note 60 is a C, so the edit concerns the chord being held. No new note-on is sent: apply
    // itself has to rebuild the sounding notes. The inequality below needs the default quality for
    // C to differ from 0.
    e->apply(setParam(3, 0, 0.0)); // the quality of chords on C
    const std::vector<double> replayed = soundingNotes(*e, 1);
    EXPECT_NE(replayed, before);
    // Releasing and pressing the same note gives the result to compare with; with smooth off, the
    // earlier chord cannot influence it.
    e->apply(noteOff(2, InputTouchpad, 60));
    e->apply(noteOn(2, InputTouchpad, 60));
    EXPECT_EQ(soundingNotes(*e, 1), replayed) << "as if the note were played anew";
}

TEST(Apply, SetMasterTempoAndPress)
{
    auto e = makeEngine();
    // Finite values outside the range move to the nearest limit: gain to 0 or 4, tempo to 20 or
    // 400. Only non-finite ones are ignored.
    struct Gain { double value, expect; } const gains[] = { { -1, 0 }, { 2, 2 }, { 9, 4 } };
    for (const Gain& g : gains)
    {
        e->apply(command(CommandType::SetMaster, 0, g.value));
        EXPECT_EQ(e->masterGain, g.expect);
    }

    struct Tempo { double value, expect; } const tempos[] = { { 10, 20 }, { 900, 400 }, { 133, 133 } };
    for (const Tempo& t : tempos)
    {
        e->apply(command(CommandType::Tempo, 0, t.value, -1.0));
        EXPECT_EQ(e->tempo, t.expect);
        EXPECT_EQ(e->beatAtTick, 0.0) << "x -1 changes only the tempo";
    }

    render(*e, 100); // tick 0 ran, the next boundary is at sample 200
    e->apply(command(CommandType::Tempo, 0, 120.0, 4.0));
    // x gives the beat at the current sample, 100, while beatAtTick belongs to the boundary at
    // 200. The 100 samples between them last 1/480 s, which at 120 beats a minute is 2/480 of a
    // beat, so 4 becomes about 4.00417.
    EXPECT_DOUBLE_EQ(e->beatAtTick, 4.0 + 100.0 / 48000.0 * 120.0 / 60.0);
    // y 1 asks for a restart: the next tick now begins at sample 100 itself, so there is no gap to
    // add and the beat is exactly 2.
    e->apply(command(CommandType::Tempo, 0, 120.0, 2.0, 1.0));
    EXPECT_EQ(e->anchorSample, 100) << "a restart re-anchors the timeline at now";
    EXPECT_EQ(e->anchorTick, e->tick);
    EXPECT_EQ(e->beatAtTick, 2.0);

    e->apply(add(1, SourceTone, 0, 0));
    e->apply(add(2, PowerEmitter, 100, 0));
    e->apply(add(3, FxFilter, 200, 0));
    for (int id : { 1, 2, 3 })
        e->apply(command(CommandType::Press, id, 1.0));
    EXPECT_EQ(e->nodes[e->findSlot(1)].power.pressed, 1);
    EXPECT_EQ(e->nodes[e->findSlot(2)].power.pressed, 1);
    EXPECT_EQ(e->nodes[e->findSlot(3)].power.pressed, 0) << "only sources are pressed";
    e->apply(command(CommandType::Press, 1, 0.0));
    EXPECT_EQ(e->nodes[e->findSlot(1)].power.pressed, 0);
}

TEST(Apply, TempoReachesEveryInnerEngineAfterItsQueuedCommands)
{
    auto top = makeEngine();
    auto inner = makeEngine(48000, true, top.get());
    top->apply(add(1, SourceStage, 0, 0));
    ASSERT_TRUE(top->attachInner(1, inner.get()));
    // Sample 300 lies between the boundaries at 200 and 400, so the restart below moves the anchor
    // off the old grid, and the inner engine has to take over the same anchor to stay in step.
    render(*top, 300);
    // Without a drain before the forwarded tempo, this 60 would still be waiting and would replace
    // the 150 later.
    inner->push(command(CommandType::Tempo, 0, 60.0, -1.0)); // queued before the top's tempo
    top->apply(command(CommandType::Tempo, 0, 150.0, 3.0, 1.0));
    EXPECT_EQ(inner->tempo, 150.0);
    EXPECT_EQ(inner->readCount.load(), 1u) << "the inner ring was drained first";
    EXPECT_EQ(inner->anchorSample, top->anchorSample);
    EXPECT_EQ(inner->anchorTick, top->anchorTick);
    EXPECT_EQ(inner->beatAtTick, top->beatAtTick);
}

TEST(Apply, WorldPowerStopClearsParticlesOnlyWithX0)
{
    auto top = makeEngine();
    auto inner = makeEngine(48000, true, top.get());
    top->apply(add(1, SourceStage, 0, 0));
    ASSERT_TRUE(top->attachInner(1, inner.get()));
    // The inner engine needs its own command to start, since play is not passed down.
    inner->apply(command(CommandType::WorldPower, 0, 1.0));
    top->particleCount = 5;
    inner->particleCount = 6;

    top->apply(command(CommandType::WorldPower, 0, 0.0, 1.0));
    EXPECT_FALSE(top->playing);
    EXPECT_EQ(top->particleCount, 5);
    EXPECT_EQ(inner->particleCount, 6);
    EXPECT_TRUE(inner->playing) << "a stop that keeps particles is not forwarded";

    // The top has already stopped, yet this second stop must still act: with x 0 it clears the
    // particles and carries the stop to the inner engine.
    top->apply(command(CommandType::WorldPower, 0, 0.0, 0.0));
    EXPECT_EQ(top->particleCount, 0);
    EXPECT_EQ(inner->particleCount, 0);
    EXPECT_FALSE(inner->playing);

    top->apply(command(CommandType::WorldPower, 0, 1.0));
    EXPECT_TRUE(top->playing);
    EXPECT_FALSE(inner->playing) << "play is never forwarded";
}

TEST(Apply, WorldPowerTogglesClearLogicAndDeadlines)
{
    auto e = makeEngine();
    e->apply(add(1, PowerCounter, 0, 0));
    NodePower& power = e->nodes[0].power;
    power.counterPosition = 3;
    power.logicOutput = 1;
    power.deadlineCount = 2;
    power.delayedPulseCount = 1;
    e->apply(command(CommandType::WorldPower, 0, 1.0));
    EXPECT_EQ(power.counterPosition, 3) << "already playing: nothing happens";
    // The stop drops pending deadlines and delayed pulses. Counter and logic output are checked
    // only after the following play, so either transition may be the one that clears them.
    e->apply(command(CommandType::WorldPower, 0, 0.0, 1.0));
    EXPECT_EQ(power.deadlineCount, 0);
    EXPECT_EQ(power.delayedPulseCount, 0);
    e->apply(command(CommandType::WorldPower, 0, 1.0));
    EXPECT_EQ(power.counterPosition, 0);
    EXPECT_EQ(power.logicOutput, 0);
}

TEST(Apply, ResetByIdAndResetTheWorld)
{
    auto top = makeEngine();
    auto inner = makeEngine(48000, true, top.get());
    top->apply(add(1, PowerCounter, 0, 0));
    top->apply(add(2, SourceStage, 100, 0));
    ASSERT_TRUE(top->attachInner(2, inner.get()));
    NodePower& power = top->nodes[0].power;
    power.counterPosition = 4;
    power.logicOutput = 1;
    top->particleCount = 9;
    inner->particleCount = 9;

    // Id 0 addresses the whole world, including the particles of inner engines; any other id
    // addresses one block's counter and logic output.
    top->apply(command(CommandType::Reset, 0));
    EXPECT_EQ(top->particleCount, 0);
    EXPECT_EQ(inner->particleCount, 0);
    EXPECT_EQ(power.counterPosition, 4) << "a world reset leaves counters alone";
    top->apply(command(CommandType::Reset, 1));
    EXPECT_EQ(power.counterPosition, 0);
    EXPECT_EQ(power.logicOutput, 0);
}

TEST(EventLog, DropsAndCountsWhenFull)
{
    auto e = makeEngine();
    // Each entry stores its own index as the block, so an overwritten last entry would show: it
    // would read 1, from the Emit events, in place of kEventLogSize - 1.
    for (int i = 0; i < kEventLogSize; ++i)
        e->logEvent(EventType::Hit, i, 0);
    EXPECT_EQ(e->eventCount, kEventLogSize);
    EXPECT_EQ(e->droppedEvents, 0u);
    e->logEvent(EventType::Emit, 1, 2);
    e->logEvent(EventType::Emit, 1, 2);
    EXPECT_EQ(e->eventCount, kEventLogSize);
    EXPECT_EQ(e->droppedEvents, 2u);
    EXPECT_EQ(e->events[kEventLogSize - 1].block, kEventLogSize - 1);
    // Setting the count to zero empties the log, and writing resumes at index 0.
    e->eventCount = 0;
    e->logEvent(EventType::Logic, 5, 0);
    EXPECT_EQ(e->eventCount, 1);
    EXPECT_EQ(e->droppedEvents, 2u) << "never reset";
}

TEST(EventLog, EventsCarryTheSampleAndTick)
{
    auto e = makeEngine();
    // By sample 450 the boundaries at 0, 200 and 400 have run, which leaves tick at 3, the number
    // of the next one.
    render(*e, 450);
    e->logEvent(EventType::GateOn, 3, 4);
    const EngineEvent ev = e->events[0];
    EXPECT_EQ(ev.sample, 450);
    EXPECT_EQ(ev.tick, 3);
    EXPECT_EQ(ev.type, EventType::GateOn);
    EXPECT_EQ(ev.block, 3);
    EXPECT_EQ(ev.other, 4);
}

TEST(Apply, RemovingASoundingBlockLogsGateOffBeforeItsDisconnects)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(add(2, FxFilter, 3, 0));
    e->apply(add(3, FxReverb, -3, 0));
    // The voice is switched on by hand, and not the first one, so the removal has to look beyond
    // voice 0 to see that the block sounds.
    e->nodes[e->findSlot(1)].voices[4].active = 1;
    // Discards what the adds logged, so that index 0 holds the first event of the removal.
    e->eventCount = 0;
    e->apply(command(CommandType::RemoveBlock, 1));
    const auto events = eventList(*e);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, EventType::GateOff);
    EXPECT_EQ(events[0].block, 1);
    EXPECT_EQ(events[1].type, EventType::Disconnect);
    EXPECT_EQ(events[1].other, 2);
    EXPECT_EQ(events[2].type, EventType::Disconnect);
    EXPECT_EQ(events[2].other, 3);
}

TEST(Apply, FlippingReverseRestartsTheVoicesOfAnAttachedSample)
{
    auto e = makeEngine();
    std::vector<float> audio(48000, 0.1f);
    e->apply(add(1, SourceSample, 0, 0));
    ASSERT_TRUE(e->attachSample(1, { audio.data(), nullptr, 48000, 48000.0 }));
    Node& node = e->nodes[e->findSlot(1)];
    const int start = findParamIndex(SourceSample, "startPosition");
    // A quarter of 48000 frames is 12000, the position a restart must return to.
    node.params[start] = 0.25;
    Voice& voice = node.voices[0];
    voice.active = 1;
    // The voice is releasing and its sample has ended, so a restart has to switch playback on
    // again as well as move the position.
    voice.samplePlaying = 0;
    voice.samplePosition = 30000.0;
    voice.stage = EnvelopeStage::Release;

    e->apply(setParam(1, 2, 0.0)); // reverse stays off: nothing restarts
    EXPECT_EQ(voice.samplePosition, 30000.0);
    e->apply(setParam(1, 2, 1.0));
    EXPECT_EQ(voice.samplePlaying, 1);
    EXPECT_EQ(voice.stage, EnvelopeStage::Attack);
    EXPECT_EQ(voice.samplePosition, 12000.0);
    // 5 is a marker. Both 1.0 and 2.0 count as on, so the second edit flips nothing and the marker
    // stays.
    voice.samplePosition = 5.0;
    e->apply(setParam(1, 2, 2.0)); // still on
    EXPECT_EQ(voice.samplePosition, 5.0);
}

TEST(Apply, KeepParticlesOfAStageThatIsNotSoundingReachesItsInnerWorld)
{
    auto top = makeEngine();
    auto inner = makeEngine(48000, true, top.get());
    top->apply(add(1, SourceStage, 0, 0));
    ASSERT_TRUE(top->attachInner(1, inner.get()));
    inner->apply(command(CommandType::WorldPower, 0, 1.0));
    inner->particleCount = 4;
    // No note plays the stage, so apply itself has to pass the setting on. At 1 the inner engine
    // stops but keeps its 4 particles; back at 0 it loses them.
    top->apply(setParam(1, 1, 1.0));
    EXPECT_FALSE(inner->playing);
    EXPECT_EQ(inner->particleCount, 4) << "kept";
    top->apply(setParam(1, 1, 0.0));
    EXPECT_EQ(inner->particleCount, 0) << "cleared";
}

TEST(Apply, AStageInAnInnerEngineHasNoSlot)
{
    auto top = makeEngine();
    auto inner = makeEngine(48000, true, top.get());
    auto nested = makeEngine(48000, true, top.get());
    // The stage is added like other blocks but gets poolSlot -1, so attachInner refuses it and
    // findInner returns null. Stages therefore nest one level deep.
    inner->apply(add(3, SourceStage, 0, 0));
    EXPECT_EQ(inner->nodes[inner->findSlot(3)].poolSlot, -1);
    EXPECT_FALSE(inner->attachInner(3, nested.get()));
    EXPECT_EQ(inner->findInner(3), nullptr);
}

} // namespace
