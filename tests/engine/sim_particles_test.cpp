// Emitters, particles, prisms splitting particles, and what particles do to the blocks they meet.
#include "SimHarness.h"
#include "sim/Outline.h"
#include "sim/Simulation.h"

#include <cmath>
#include <limits>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

using TickBlocks = std::vector<std::pair<int32_t, int32_t>>;

// Drops the block ids, so it suits tests with a single emitter.
std::vector<int32_t> emitTicks(const Engine& e)
{
    std::vector<int32_t> ticks;
    for (const auto& [tick, block] : eventsOf(e, EventType::Emit))
        ticks.push_back(tick);
    return ticks;
}

// The emitter powers itself because no giver is near. The first slot counts as new, so it fires in
// tick 0 and not one beat later, and 300 ticks reach beat 2.5, which gives three particles.
TEST(SimEmitters, ASyncedEmitterFiresOnEveryDivision)
{
    auto e = makeEngine();
    e->apply(add(1, PowerEmitter, 0, 0));
    e->apply(setParam(1, EmitterParam::SelfPoweredMode, 1.0));
    e->apply(setParam(1, EmitterParam::Sync, 1.0));
    runTicks(*e, 300);
    EXPECT_EQ(emitTicks(*e), (std::vector<int32_t> { 0, 120, 240 })) << "one beat is 120 ticks at 120 bpm";
}

TEST(SimEmitters, BeatSlotsWithDivisionOffsetAndSwing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Swing delays every second slot: at full swing and division 0.5 the odd slot starts at 2/3 of
    // a beat instead of 1/2, and the next even slot stays at 1. Swing 5 acts as 1, so at division
    // 1 the odd slot starts at 4/3, between 1.3 and 1.34. A beat a hair below a boundary counts as
    // past it, which absorbs rounding, and beats before the offset give slot -1.
    struct Case { double division, swing, offset, beat; int64_t slot; } const cases[] = {
        { 1, 0, 0, 0.0, 0 }, { 1, 0, 0, 0.9999999999, 1 }, { 1, 0, 0, 2.5, 2 },
        { 0.5, 1, 0, 0.0, 0 }, { 0.5, 1, 0, 0.666, 0 }, { 0.5, 1, 0, 0.6667, 1 }, { 0.5, 1, 0, 0.99, 1 },
        { 0.5, 1, 0, 1.0, 2 }, { 0.5, 1, 0, 1.66, 2 }, { 0.5, 1, 0, 1.6667, 3 },
        { 1, 0, 0.5, 0.49, -1 }, { 1, 0, 0.5, 0.5, 0 },
        { 0, 0, 0, 1.0, 64 }, { nan, 0, 0, 1.0, 64 }, // the shortest division is 1/64 beat
        { 1, 5, 0, 1.3, 0 }, { 1, 5, 0, 1.34, 1 },       // swing is at most 1
    };
    for (const Case& c : cases)
    {
        Node emitter;
        emitter.type = PowerEmitter;
        emitter.params[EmitterParam::Division] = c.division;
        emitter.params[EmitterParam::Swing] = c.swing;
        emitter.params[EmitterParam::Offset] = c.offset;
        EXPECT_EQ(emitterBeatSlot(emitter, c.beat), c.slot) << c.division << " " << c.swing << " " << c.offset << " " << c.beat;
    }
}

// Power arrives after ten ticks, so tick 10 is the first powered one, and the default period is
// 320 ticks. An offset of 0.5 waits half a period: counting tick 10 as the first, the 160th
// powered tick is 169, and the next particle follows at 169 + 320 = 489.
TEST(SimEmitters, AFreeRunningEmitterFiresWhenPowerReturnsThenEveryPeriod)
{
    struct Case { double offset; std::vector<int32_t> ticks; } const cases[] = {
        { 0.0, { 10, 330, 650 } },
        { 0.5, { 169, 489 } }, // on the 160th powered tick
    };
    for (const Case& c : cases)
    {
        auto e = makeEngine();
        e->apply(add(1, PowerEmitter, 0, 0));
        e->apply(setParam(1, EmitterParam::Offset, c.offset));
        runTicks(*e, 10);
        e->apply(add(2, PowerPower, 3, 0));
        runTicks(*e, 700);
        EXPECT_EQ(emitTicks(*e), c.ticks) << c.offset;
    }
}

// Pins the exact size, speed and life of one particle, so a change in the random draw or in the
// unit conversions shows here. Up is negative y. The sideways speed is only near zero, since the
// direction comes from an angle in radians.
TEST(SimEmitters, TheFirstDefaultParticle)
{
    auto e = makeEngine(48000, false, nullptr, true, 0);
    e->apply(add(1, PowerEmitter, 4, 7));
    e->apply(setParam(1, EmitterParam::SelfPoweredMode, 1.0));
    e->apply(setParam(1, EmitterParam::Sync, 1.0));
    runTicks(*e, 1);
    ASSERT_EQ(e->particleCount, 1);
    const Particle& p = e->particles[0];
    EXPECT_NEAR(p.size, 2.0406160f, 1e-6f);
    EXPECT_NEAR(std::hypot(p.vx, p.vy), 0.05, 1e-15);
    EXPECT_NEAR(p.vx, 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(p.y, 7 - 0.05) << "moved once, straight up";
    EXPECT_EQ(p.life, 799) << "800 ticks at speed 3 and range 600, one spent";
    // A particle fired by the emitter's own timer is moved in the same tick, which clears the
    // flag. One fired by a hit still has it set when the tick ends.
    EXPECT_EQ(p.fresh, 0);
}

TEST(SimEmitters, ParameterExtremesStayInRange)
{
    // Life is a tick count derived from range over speed, so speed 0 gives infinity, and the
    // result has to be limited before it becomes an integer. The upper limit, 4 << 20, is 4194304
    // ticks, nearly five hours at 240 ticks a second, and anything negative becomes 0.
    struct Case { double speed, range, rate; int32_t life; } const cases[] = {
        { 0, 600, 80, 4 << 20 },   // a particle that never moves still dies
        { 3, 1e300, 80, 4 << 20 },
        { -3, 600, 80, 0 },        // negative: gone in its first tick
        { 0, -600, 80, 0 },        // -infinity steps
        { 3, -1e12, 80, 0 },
        { 3, 600, 1e300, 800 },
    };
    for (const Case& c : cases)
    {
        auto e = makeEngine();
        e->apply(add(1, PowerEmitter, 0, 0));
        Node& emitter = node(*e, 1);
        emitter.params[EmitterParam::Speed] = c.speed;
        emitter.params[EmitterParam::Range] = c.range;
        emitter.params[EmitterParam::Rate] = c.rate;
        // Spawned by a direct call, so the life is read before any tick has spent part of it.
        e->spawnParticle(e->findSlot(1));
        EXPECT_EQ(e->particles[0].life, c.life) << c.speed << " " << c.range;
        e->apply(setParam(1, EmitterParam::SelfPoweredMode, 1.0));
        runTicks(*e, 3);
        // An extreme rate makes the period extremely short, and the countdown must not go below
        // zero because of it.
        EXPECT_GE(emitter.emitter.tickCounter, 0);
        for (int i = 0; i < e->particleCount; ++i)
            EXPECT_LE(e->particles[i].life, 4 << 20) << "no countdown wraps around";
    }
}

// The emitter has no power, so the Emit can only come from the hit. What counts is entering: the
// previous position, taken as position minus velocity, must lie outside the outline.
TEST(SimParticles, AnEmitterThatAParticleEntersFiresItsOwn)
{
    auto e = makeEngine();
    e->apply(add(1, PowerEmitter, 0, 0));
    runTicks(*e, 2);
    placeParticle(*e, 0, 0.5, 0, 2.0); // came from (0, -1.5), outside
    runTicks(*e, 1);
    EXPECT_EQ(eventsOf(*e, EventType::Hit), (TickBlocks { { 2, 1 } }));
    EXPECT_EQ(eventsOf(*e, EventType::Emit), (TickBlocks { { 2, 1 } }));
    // The incoming particle is used up and replaced by the new one, so the count stays at one.
    ASSERT_EQ(e->particleCount, 1);
    EXPECT_EQ(e->particles[0].fresh, 1) << "the emitter's own particle";
    EXPECT_DOUBLE_EQ(e->particles[0].x, 0.0);

    // A particle already inside (its previous position too) flies through.
    placeParticle(*e, 0, 0.5, 0, 0.1);
    runTicks(*e, 1);
    EXPECT_EQ(eventsOf(*e, EventType::Hit).size(), 1u);
}

// The emitter and the void share a position, so the new particle starts inside the void and is
// absorbed in its first tick. The particle at 60 meets no block and runs out of life without an
// Absorb event. Only the one in the open gate at 40 remains.
TEST(SimParticles, VoidsAndClosedGatesAbsorbOpenGatesLetThrough)
{
    auto e = makeEngine();
    e->apply(add(1, PowerEmitter, 0, 0));
    e->apply(add(2, PowerVoid, 0, 0));
    e->apply(add(3, PowerGate, 20, 0));
    e->apply(add(4, PowerGate, 40, 0));
    e->apply(setParam(4, GateParam::Invert, 1.0)); // open while unpowered
    e->spawnParticle(e->findSlot(1));
    placeParticle(*e, 20, 0.5, 0, 0);
    placeParticle(*e, 40, 0.5, 0, 0);
    placeParticle(*e, 60, 0.5, 0, 0, 1); // its last tick
    runTicks(*e, 1);
    EXPECT_EQ(eventsOf(*e, EventType::Absorb), (TickBlocks { { 0, 2 }, { 0, 3 } })) << "the new particle inside the void too";
    ASSERT_EQ(e->particleCount, 1);
    EXPECT_DOUBLE_EQ(e->particles[0].x, 40.0);
}

// The spread is the full width of the fan around the prism's default angle of -90, so three
// streams over 60 degrees lie 30 apart, at -120, -90 and -60. They keep the speed of 1.5 and the
// remaining life, 500 less the tick just spent, but not the downward direction.
TEST(SimParticles, APrismSplitsAParticleIntoAFan)
{
    auto e = makeEngine();
    e->apply(add(1, PowerPrism, 0, 0));
    e->apply(setParam(1, PrismParam::Streams, 3.0));
    e->apply(setParam(1, PrismParam::Spread, 60.0));
    placeParticle(*e, 0, 0, 0, 1.5, 500);
    runTicks(*e, 1);
    EXPECT_EQ(eventsOf(*e, EventType::Split), (TickBlocks { { 0, 1 } }));
    EXPECT_TRUE(eventsOf(*e, EventType::Emit).empty());
    ASSERT_EQ(e->particleCount, 3);
    const double angles[] = { -120.0, -90.0, -60.0 };
    for (int i = 0; i < 3; ++i)
    {
        const Particle& p = e->particles[i];
        const double a = angles[i] * kRadiansPerDegree;
        EXPECT_EQ(p.vx, portableCos(a) * 1.5) << i;
        EXPECT_EQ(p.vy, portableSin(a) * 1.5) << i;
        EXPECT_EQ(p.life, 499);
        EXPECT_EQ(p.fresh, 1);
        EXPECT_GE(p.size, 2.0f);
        EXPECT_LT(p.size, 3.0f);
    }
    // Each stream starts inside the prism. If that counted as entering, three particles would
    // become nine.
    runTicks(*e, 3);
    EXPECT_EQ(e->particleCount, 3) << "the fan leaves the prism without splitting again";
}

// The incoming particle moves straight down and leaves along angle 0, so the prism replaces the
// direction and does not add to it. The cosine of 0 is 1, which is why the speed can be compared
// exactly.
TEST(SimParticles, APrismAtOneStreamTurnsAParticleToItsAngle)
{
    auto e = makeEngine();
    e->apply(add(1, PowerPrism, 0, 0));
    e->apply(setParam(1, PrismParam::Angle, 0.0));
    placeParticle(*e, 0, 0, 0, 1.5);
    runTicks(*e, 1);
    ASSERT_EQ(e->particleCount, 1);
    EXPECT_EQ(e->particles[0].vx, 1.5);
}

// The filling particles lie far from the emitter, so only the pool limit can stop the spawn. A
// dropped particle leaves no Emit event.
TEST(SimParticles, AFullPoolDropsNewParticles)
{
    auto e = makeEngine();
    e->apply(add(1, PowerEmitter, 0, 0));
    for (int i = 0; i < kMaxParticles; ++i)
        placeParticle(*e, 100, i * 0.0001, 0, 0);
    e->spawnParticle(e->findSlot(1));
    EXPECT_EQ(e->particleCount, kMaxParticles);
    EXPECT_TRUE(eventsOf(*e, EventType::Emit).empty());
}

// At 1e308 the two voids lie 2e308 apart, which is more than a double can hold, so a width
// computed from the blocks' extents becomes infinite. The tone at the origin must be hit all the
// same.
TEST(SimParticles, HitsStillLandWhenBlocksLieFarApart)
{
    for (const double far : { 1e6, 1e308 })
    {
        auto e = makeEngine();
        e->apply(add(1, SourceTone, 0, 0));
        e->apply(add(2, PowerVoid, far, 0));
        e->apply(add(3, PowerVoid, -far, -far));
        placeParticle(*e, 0, 0.5, 0, 0);
        placeParticle(*e, far, 0, 0, 0);
        runTicks(*e, 1);
        EXPECT_EQ(eventsOf(*e, EventType::Hit), (TickBlocks { { 0, 1 } })) << far;
        if (far < 1e15) // beyond that an outline is narrower than the spacing of doubles
        {
            EXPECT_EQ(eventsOf(*e, EventType::Absorb), (TickBlocks { { 0, 2 } })) << far;
        }
    }
}

TEST(SimParticles, PrismsTurnOnlyWhileTheWorldPlays)
{
    auto e = makeEngine();
    e->apply(add(1, PowerPrism, 0, 0));
    e->apply(setParam(1, PrismParam::Rotate, 400.0)); // one degree per tick
    runTicks(*e, 10);
    // The angle starts at its default of -90 and gains ten degrees. A further 175 would make 95,
    // which is past 90, so it becomes 95 - 360 = -265.
    EXPECT_DOUBLE_EQ(node(*e, 1).params[PrismParam::Angle], -80.0);
    runTicks(*e, 175);
    EXPECT_DOUBLE_EQ(node(*e, 1).params[PrismParam::Angle], -265.0) << "past 90 it wraps by a full turn";
    e->apply(command(CommandType::WorldPower, 0, 0.0, 1.0));
    runTicks(*e, 10);
    EXPECT_DOUBLE_EQ(node(*e, 1).params[PrismParam::Angle], -265.0);
}

TEST(SimOutline, PointAndSegmentTests)
{
    // The corners are relative to the block's position. Placed at (10, 20), the square covers x
    // from 9 to 11 and y from 19 to 21.
    static const OutlinePoint square[] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
    struct PointCase { double x, y; bool inside; } const points[] = {
        { 10, 20, true }, { 10.99, 20.99, true }, { 11.01, 20, false }, { 10, 18.9, false },
    };
    for (const PointCase& c : points)
        EXPECT_EQ(pointInOutline(c.x, c.y, square, 4, 10, 20), c.inside) << c.x << " " << c.y;

    // The fraction tells how far along the segment the outline is first met: from x 0 to 20 the
    // left edge at 9 gives 9 / 20 = 0.45. It is compared only for hits, so the 0.0 in the rows
    // that miss means nothing.
    struct SegmentCase { double x1, y1, x2, y2; bool hit; double fraction; } const segments[] = {
        { 10, 20, 30, 20, true, 0.0 },   // starts inside
        { 0, 20, 20, 20, true, 0.45 },   // enters through the left edge
        { 0, 20, 8, 20, false, 0.0 },    // stops short
        { 0, 22, 20, 22, false, 0.0 },   // passes above
        { 0, 21, 20, 21, true, 0.45 },   // runs along an edge: the crossing edges count
    };
    for (const SegmentCase& c : segments)
    {
        // Starts at a value no hit can give, so a hit that leaves the fraction unset fails.
        double fraction = -1.0;
        EXPECT_EQ(segmentHitsOutline(c.x1, c.y1, c.x2, c.y2, square, 4, 10, 20, fraction), c.hit) << c.x1 << " " << c.y1;
        if (c.hit)
        {
            EXPECT_DOUBLE_EQ(fraction, c.fraction);
        }
    }
}

} // namespace
