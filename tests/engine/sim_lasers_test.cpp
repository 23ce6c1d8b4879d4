// Lasers, sound-lasers and prisms: beams, what blocks them, what they touch, and how they turn.
#include "SimHarness.h"
#include "sim/Simulation.h"

#include <cmath>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

using TickBlocks = std::vector<std::pair<int32_t, int32_t>>;

// Builds small worlds around a laser at known grid positions, steps them tick by tick and reads
// back the beams, the hit counts and the event log. The log keeps growing across runTicks calls,
// so the expected lists pair each event's tick with its block for the whole case. Angles are in
// degrees with 0 to the right and -90 up, because y grows downwards; 15 units of the Range
// parameter make one grid unit. The helper here makes a laser that shines without a power source,
// so a case can aim a beam without wiring up power.
void addSelfPoweredLaser(Engine& e, int32_t id, double x, double y, double angle, double range)
{
    e.apply(add(id, PowerLaser, x, y));
    e.apply(setParam(id, LaserParam::SelfPoweredMode, 1.0));
    e.apply(setParam(id, LaserParam::Angle, angle));
    e.apply(setParam(id, LaserParam::Range, range));
}

TEST(SimLasers, ASelfPoweredLaserCastsOneBeamStraightUp)
{
    auto e = makeEngine();
    e->apply(add(1, PowerLaser, 0, 0));
    e->apply(setParam(1, LaserParam::SelfPoweredMode, 1.0));
    runTicks(*e, 1);
    ASSERT_EQ(e->beamCount, 1);
    const Beam& beam = e->beams[0];
    EXPECT_EQ(beam.laser, 1);
    EXPECT_EQ(beam.x1, 0.0);
    EXPECT_EQ(beam.y1, 0.0);
    // A tolerance is needed because the cosine of -90 degrees does not come out as exactly zero in
    // floating point.
    EXPECT_NEAR(beam.x2, 0.0, 1e-14);
    EXPECT_DOUBLE_EQ(beam.y2, -18.333333333333332);
    EXPECT_EQ(node(*e, 1).laser.beamLength, 18.333333333333332);
    EXPECT_EQ(node(*e, 1).laser.on, 0) << "only self-powered: shines but is not on";

    e->apply(add(2, PowerVoid, 0, -10));
    runTicks(*e, 1);
    ASSERT_EQ(e->beamCount, 1);
    EXPECT_NEAR(e->beams[0].y2, -9.0, 1e-12) << "the void's lowest corner";
    EXPECT_NEAR(node(*e, 1).laser.beamLength, 9.0, 1e-12);

    e->apply(command(CommandType::WorldPower, 0, 0.0, 1.0));
    runTicks(*e, 1);
    EXPECT_EQ(e->beamCount, 0) << "no laser shines in a stopped world";
}

TEST(SimLasers, ASyncedLaserTurnsOnceEveryTurnBeats)
{
    auto e = makeEngine();
    e->apply(add(1, PowerLaser, 0, 0));
    e->apply(setParam(1, LaserParam::SelfPoweredMode, 1.0));
    e->apply(setParam(1, LaserParam::Sync, 1.0));
    // The default turn takes four beats, 90 degrees each. Angles wrap into -180 up to but not
    // including 180, so the step from 90 gives -180. Self-power is enough for a synced laser to
    // turn.
    const double expected[] = { -90.0, 0.0, 90.0, -180.0, -90.0 };
    for (int beat = 0; beat < 5; ++beat)
    {
        // The single first tick evaluates beat 0; each further 120 ticks end just after the tick
        // on the next beat.
        runTicks(*e, beat == 0 ? 1 : 120); // one beat is 120 ticks at 120 bpm
        EXPECT_NEAR(node(*e, 1).params[LaserParam::Angle], expected[beat], 1e-9) << "beat " << beat;
    }
    e->apply(setParam(1, LaserParam::TurnBeats, -4.0));
    runTicks(*e, 120);
    // -90 - 450 = -540, which wraps to -180.
    EXPECT_NEAR(node(*e, 1).params[LaserParam::Angle], -180.0, 1e-9) << "negative turns the other way (beat 5, -450 degrees)";
}

TEST(SimLasers, RotationNeedsPowerAndRestartReturnsToTheBaseAngle)
{
    for (const double restart : { 0.0, 1.0 })
    {
        auto e = makeEngine();
        e->apply(add(1, PowerLaser, 0, 0));
        e->apply(setParam(1, LaserParam::Rotate, 400.0)); // one degree per tick
        e->apply(setParam(1, LaserParam::Restart, restart));
        e->apply(setParam(1, LaserParam::SelfPoweredMode, 1.0));
        runTicks(*e, 5);
        EXPECT_DOUBLE_EQ(node(*e, 1).params[LaserParam::Angle], -90.0) << "self-power alone does not turn it";
        e->apply(add(2, PowerPower, 3, 0));
        runTicks(*e, 10);
        EXPECT_DOUBLE_EQ(node(*e, 1).params[LaserParam::Angle], -80.0);
        e->apply(command(CommandType::RemoveBlock, 2));
        runTicks(*e, 3);
        e->apply(add(2, PowerPower, 3, 0));
        runTicks(*e, 1);
        // The angle stood still at -80 while the power was away. When power returns, the first
        // tick adds one degree either to the base of -90 or to the angle where the laser stopped.
        EXPECT_DOUBLE_EQ(node(*e, 1).params[LaserParam::Angle], restart != 0.0 ? -89.0 : -79.0) << restart;
    }
}

TEST(SimLasers, BeamHitCountsFallBackWhenTheBeamLeaves)
{
    auto e = makeEngine();
    addSelfPoweredLaser(*e, 1, 0, 0, 0.0, 1200);
    e->apply(add(2, SourceTone, 10, 0));
    e->apply(add(3, PowerCounter, 20, 0));
    e->apply(add(4, PowerPower, 30, 0));
    e->apply(setParam(4, PowerParam::CutByHits, 1.0));
    e->apply(add(5, PowerEmitter, 40, 0));
    runTicks(*e, 1);
    // The power source counts as powered here because of the beam hit, even though the same hit
    // cuts its output.
    EXPECT_EQ(poweredIds(*e), (std::vector<int32_t> { 2, 3, 4, 5 }));
    EXPECT_EQ(eventsOf(*e, EventType::Hit), (TickBlocks { { 0, 2 }, { 0, 3 }, { 0, 4 }, { 0, 5 } }));
    // The tone's gate opens after the hits have been logged, so one tick's hits come before the
    // gates they cause.
    EXPECT_EQ(e->events[e->eventCount - 1].type, EventType::GateOn);
    EXPECT_EQ(node(*e, 3).power.counterPosition, 1) << "a new hit triggers a logic block once";
    EXPECT_EQ(node(*e, 4).power.cutByBeam, 1);
    runTicks(*e, 5);
    EXPECT_EQ(eventsOf(*e, EventType::Hit).size(), 4u) << "a beam that stays hits once";
    EXPECT_EQ(node(*e, 3).power.counterPosition, 1);

    // Points the beam straight down, away from the whole row.
    e->apply(setParam(1, LaserParam::Angle, 90.0));
    runTicks(*e, 1);
    EXPECT_TRUE(poweredIds(*e).empty()) << "no block stays powered after the beam swept away";
    EXPECT_EQ(node(*e, 4).power.cutByBeam, 0);
    EXPECT_EQ(eventsOf(*e, EventType::GateOff), (TickBlocks { { 6, 2 } }));

    e->apply(setParam(1, LaserParam::Angle, 0.0));
    runTicks(*e, 1);
    EXPECT_EQ(poweredIds(*e), (std::vector<int32_t> { 2, 3, 4, 5 }));
    e->apply(command(CommandType::RemoveBlock, 1));
    // Read with no tick in between: the removal itself has to give back the hits, or the blocks
    // would stay powered with no laser left to release them. The same goes for stopping the world
    // below.
    EXPECT_TRUE(poweredIds(*e).empty()) << "removing the laser takes its hits";

    addSelfPoweredLaser(*e, 1, 0, 0, 0.0, 1200);
    runTicks(*e, 1);
    e->apply(command(CommandType::WorldPower, 0, 0.0, 1.0));
    EXPECT_TRUE(poweredIds(*e).empty()) << "stopping the world takes them too";
}

TEST(SimLasers, ASecondPulseMakesAPulsedLaserHitAgain)
{
    auto e = makeEngine();
    e->apply(add(1, PowerPulse, 0, 0));
    e->apply(add(2, PowerLaser, 3, 0));
    e->apply(setParam(2, LaserParam::Angle, 0.0));
    e->apply(setParam(2, LaserParam::Range, 300.0));
    e->apply(add(3, SourceTone, 15, 0));
    runTicks(*e, 10);
    // Ticks 0 to 9 have run, so this pulse shows up in the events as tick 10.
    e->triggerLogic(e->findSlot(1));
    runTicks(*e, 10);
    e->triggerLogic(e->findSlot(1));
    runTicks(*e, 50);
    EXPECT_EQ(eventsOf(*e, EventType::Hit), (TickBlocks { { 10, 3 }, { 20, 3 } }));
    EXPECT_EQ(eventsOf(*e, EventType::GateOn), (TickBlocks { { 10, 3 }, { 20, 3 } })) << "the tone restarts";
    // A pulse lasts 36 ticks. The second one, at tick 20, extends the first, so the gate closes
    // once, at 56, and not at 46 as well.
    EXPECT_EQ(eventsOf(*e, EventType::GateOff), (TickBlocks { { 56, 3 } }));
    EXPECT_EQ(e->beamCount, 0);
}

TEST(SimLasers, ARefiredBeamRestartsOnlyWhatItAlreadyHeld)
{
    auto e = makeEngine();
    e->apply(add(1, PowerPulse, 0, 0));
    e->apply(add(2, PowerLaser, 3, 0));
    e->apply(setParam(2, LaserParam::Angle, 0.0));
    e->apply(setParam(2, LaserParam::Range, 300.0));
    e->apply(add(4, SourceTone, 15, 20)); // off the beam
    runTicks(*e, 10);
    e->triggerLogic(e->findSlot(1));
    runTicks(*e, 5);
    // A particle hit at tick 15 keeps the tone sounding until about tick 51, well past the beam's
    // arrival at tick 20, so the gate is already open when the beam first touches it.
    placeParticle(*e, 15, 20, 0.0, 0.01); // sounds the tone for 36 ticks
    runTicks(*e, 5);
    // The second pulse refires the beam in the tick that first reaches the sounding tone.
    Command move = command(CommandType::MoveBlock, 4, 0.0, 15.0, 0.0);
    e->apply(move);
    e->triggerLogic(e->findSlot(1));
    runTicks(*e, 5);
    // By now the beam already holds the tone, so this pulse counts as a re-hit and opens the gate
    // anew at tick 25.
    e->triggerLogic(e->findSlot(1));
    runTicks(*e, 1);
    EXPECT_EQ(eventsOf(*e, EventType::Hit), (TickBlocks { { 15, 4 }, { 20, 4 }, { 25, 4 } }));
    EXPECT_EQ(eventsOf(*e, EventType::GateOn), (TickBlocks { { 15, 4 }, { 25, 4 } }))
        << "a first hit keeps the tone going; the re-hit restarts it";
}

TEST(SimLasers, ABeamCutsAPowerBlockWhileItTouchesIt)
{
    auto e = makeEngine();
    e->apply(add(1, PowerPower, 30, 0));
    e->apply(setParam(1, PowerParam::CutByHits, 1.0));
    e->apply(add(2, SourceTone, 30, 4)); // connected, off the beam
    runTicks(*e, 2);
    addSelfPoweredLaser(*e, 3, 0, 0, 0.0, 1200);
    runTicks(*e, 3);
    e->apply(command(CommandType::RemoveBlock, 3));
    runTicks(*e, 1);
    // The tone loses power in the very tick the beam arrives and regains it in the first tick
    // after the laser has gone.
    EXPECT_EQ(eventsOf(*e, EventType::GateOn), (TickBlocks { { 0, 2 }, { 5, 2 } }));
    EXPECT_EQ(eventsOf(*e, EventType::GateOff), (TickBlocks { { 2, 2 } }));
    // The cut is logged once, when it starts; neither the two further ticks under the beam nor the
    // release adds an event.
    EXPECT_EQ(eventsOf(*e, EventType::Logic), (TickBlocks { { 2, 1 } }));
}

TEST(SimLasers, GatesBlockBeamsOnlyWhileClosed)
{
    // An unpowered gate is closed by default and open when inverted, so one layout covers both
    // cases.
    for (const double invert : { 0.0, 1.0 })
    {
        auto e = makeEngine();
        addSelfPoweredLaser(*e, 1, 0, 0, 0.0, 600);
        e->apply(add(2, PowerGate, 10, 0));
        e->apply(setParam(2, GateParam::Invert, invert));
        e->apply(add(3, SourceTone, 20, 0));
        runTicks(*e, 1);
        ASSERT_EQ(e->beamCount, 1);
        if (invert == 0.0)
        {
            EXPECT_NEAR(e->beams[0].x2, 8.0, 1e-12) << "stopped at the gate's left point";
            EXPECT_EQ(node(*e, 3).power.beamHitCount, 0);
        }
        else
        {
            // The full range: 600 / 15 = 40 grid units.
            EXPECT_NEAR(e->beams[0].x2, 40.0, 1e-12);
            EXPECT_EQ(node(*e, 3).power.beamHitCount, 1);
        }
    }
}

TEST(SimLasers, APrismFansABeamIntoItsStreams)
{
    auto e = makeEngine();
    addSelfPoweredLaser(*e, 1, 0, 0, 0.0, 300); // 20 grid units
    e->apply(add(2, PowerPrism, 10, 0));
    e->apply(setParam(2, PrismParam::Angle, 0.0));
    e->apply(setParam(2, PrismParam::Streams, 3.0));
    e->apply(setParam(2, PrismParam::Spread, 60.0));
    runTicks(*e, 1);
    // One beam up to the prism plus three leaving it.
    ASSERT_EQ(e->beamCount, 4);
    EXPECT_NEAR(e->beams[0].x2, 9.0, 1e-12);
    EXPECT_NEAR(node(*e, 1).laser.beamLength, 9.0, 1e-12);
    const double angles[] = { -30.0, 0.0, 30.0 };
    for (int i = 0; i < 3; ++i)
    {
        const Beam& b = e->beams[i + 1];
        EXPECT_EQ(b.x1, 10.0);
        EXPECT_EQ(b.y1, 0.0);
        EXPECT_NEAR(std::atan2(b.y2 - b.y1, b.x2 - b.x1) / kRadiansPerDegree, angles[i], 1e-9) << i;
        // The ray enters at x = 9 with 20 - 9 = 11 units left but starts again at the centre, x =
        // 10. The unit inside the prism is not charged, so a straight path reaches 21.
        EXPECT_NEAR(std::hypot(b.x2 - b.x1, b.y2 - b.y1), 11.0, 1e-9) << "the rest of the length";
    }
}

TEST(SimLasers, PrismHistoryStopsPingPongAndSplittingIsBounded)
{
    // Two prisms facing each other: the beam crosses each once.
    auto e = makeEngine();
    addSelfPoweredLaser(*e, 1, 0, 0, 0.0, 1200);
    e->apply(add(2, PowerPrism, 10, 0));
    e->apply(setParam(2, PrismParam::Angle, 0.0));
    e->apply(add(3, PowerPrism, 20, 0));
    e->apply(setParam(3, PrismParam::Angle, -180.0));
    runTicks(*e, 1);
    // Laser to the first prism, first to second, and second back to the left. The last ray meets
    // the first prism again, which is already in its history, and goes straight through.
    EXPECT_EQ(e->beamCount, 3);

    // A row of ten prisms: eight split, the rest are passed through.
    auto row = makeEngine();
    addSelfPoweredLaser(*row, 1, 0, 0, 0.0, 1200);
    for (int i = 0; i < 10; ++i)
    {
        row->apply(add(10 + i, PowerPrism, 5.0 * (i + 1), 0));
        row->apply(setParam(10 + i, PrismParam::Angle, 0.0));
    }
    runTicks(*row, 1);
    EXPECT_EQ(row->beamCount, 9);
    // Each branch starts at its prism's centre with the length left at the point of entry.
    EXPECT_NEAR(row->beams[8].x2, 88.0, 1e-9);

    // A stack of four-way prisms would branch without end: 64 rays per beam at most.
    auto stack = makeEngine();
    addSelfPoweredLaser(*stack, 1, 0, 0, 0.0, 1200);
    for (int i = 0; i < 12; ++i)
    {
        stack->apply(add(10 + i, PowerPrism, 10, 0));
        stack->apply(setParam(10 + i, PrismParam::Streams, 4.0));
    }
    runTicks(*stack, 1);
    // Three levels of four-way splitting would already give 1 + 4 + 16 + 64 = 85 rays, so the cap
    // is what stops it.
    EXPECT_EQ(stack->beamCount, 64);
}

TEST(SimLasers, ASoundLaserShinesOnLoudInputAndHolds)
{
    auto e = makeEngine();
    e->apply(add(1, SourceAudioIn, 0, 0));
    e->apply(add(2, PowerSoundLaser, 3, 0));
    e->apply(add(3, SourceTone, 3, -10)); // in the beam, out of the laser's hearing
    std::vector<float> loud(200, 0.5f), quiet(200, 0.0f), out(200);
    std::vector<int> on;
    std::vector<float> db;
    for (int t = 0; t < 120; ++t)
    {
        const std::vector<float>& in = t < 20 ? loud : quiet;
        // 200 frames is one tick period, and the tick runs before its audio. Tick t therefore
        // judges the level left by the calls before it.
        e->process(in.data(), in.data(), out.data(), out.data(), 200);
        on.push_back(node(*e, 2).soundLaser.on);
        db.push_back(node(*e, 2).soundLaser.levelDb);
    }
    EXPECT_EQ(on[0], 0) << "nothing heard before the first tick";
    EXPECT_EQ(on[1], 1);
    int last = -1;
    for (int t = 0; t < 120; ++t)
        if (db[t] > -30.0f)
            last = t;
    // The level falls gradually, so it is still above -30 dB for a while after the loud input ends
    // at call 20. The loop below also relies on last + 24 staying under 120.
    ASSERT_GT(last, 20);
    for (int t = last; t < last + 24; ++t)
        EXPECT_EQ(on[t], 1) << t;
    EXPECT_EQ(on[last + 24], 0) << "held for 0.1 s, 24 ticks";
    EXPECT_EQ(eventsOf(*e, EventType::GateOn), (TickBlocks { { 1, 3 } }));
    EXPECT_EQ(eventsOf(*e, EventType::GateOff), (TickBlocks { { last + 24, 3 } }));
}

TEST(SimLasers, OnlyEightSoundLasersListen)
{
    auto e = makeEngine();
    for (int i = 0; i < 9; ++i)
    {
        // Pairs sit 20 units apart so that each sound-laser hears only its own input. Inputs take
        // the odd ids and lasers the even ones, which makes the ninth laser id 18.
        e->apply(add(1 + 2 * i, SourceAudioIn, 20.0 * i, 0));
        e->apply(add(2 + 2 * i, PowerSoundLaser, 20.0 * i + 3, 0));
    }
    std::vector<float> loud(200, 0.5f), out(200);
    for (int t = 0; t < 3; ++t)
        e->process(loud.data(), loud.data(), out.data(), out.data(), 200);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(node(*e, 2 + 2 * i).soundLaser.on, 1) << i;
    EXPECT_EQ(node(*e, 18).soundLaser.on, 0) << "the ninth has no listener tap";
    EXPECT_EQ(e->beamCount, 8);
}

TEST(SimLasers, AnInvertedSoundLaserShinesInSilence)
{
    auto e = makeEngine();
    e->apply(add(1, SourceAudioIn, 0, 0));
    e->apply(add(2, PowerSoundLaser, 3, 0));
    e->apply(setParam(2, SoundLaserParam::Invert, 1.0));
    runTicks(*e, 2);
    EXPECT_EQ(node(*e, 2).soundLaser.on, 1);
    // Silence reads as a floor of -120 dB, since the logarithm of zero would be minus infinity.
    EXPECT_EQ(node(*e, 2).soundLaser.levelDb, -120.0f);
    EXPECT_EQ(e->beamCount, 1);
}

} // namespace
