// fx.lfo: offsets in host 0..1 terms, wrap and clamp, summing, release to the base value.
#include "EngineHarness.h"

#include <cmath>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

constexpr int32_t kTarget = 1;
constexpr int32_t kLfo = 2;

// Parameter indices of the LFO block. The enum is unscoped, so its values convert to the index
// argument of set() without a cast.
enum LfoParam : uint8_t
{
    TargetBlock = 1,
    TargetParam = 2,
    Shape = 3,
    Sync = 4,
    Rate = 5,
    Division = 6,
    Depth = 7,
    Phase = 8,
};

// An engine with one target at the origin and one LFO aimed at it. The default distance of 3 is
// close enough to connect them; a distance of 40 is not. TargetParam is left alone, so the tests
// rely on its default of parameter 0.
struct LfoRig
{
    std::unique_ptr<Engine> e = makeEngine();

    explicit LfoRig(uint16_t targetType, double lfoX = 3.0)
    {
        e->apply(add(kTarget, targetType, 0, 0));
        addLfo(kLfo, lfoX);
    }
    void addLfo(int32_t id, double x)
    {
        e->apply(add(id, FxLfo, x, 0));
        set(id, TargetBlock, kTarget);
    }
    void set(int32_t id, uint8_t p, double v) { e->apply(setParam(id, p, v)); }
    // Looked up by id on each call, so no reference is kept across commands that add or remove
    // blocks.
    Node& target() { return e->nodes[e->findSlot(kTarget)]; }
    Node& lfo(int32_t id = kLfo) { return e->nodes[e->findSlot(id)]; }
};

double hostOf(const Node& n, int param)
{
    // Starts outside 0..1, so a failed mapping cannot pass for a real host value.
    double h = -1.0;
    EXPECT_TRUE(blockCatalogue[n.type].params[param].toHostValue(n.params[param], h));
    return h;
}

// The offset is wave * depth / 2 in host terms. A sine at phase 0.25 is +1, so depth 1 adds 0.5 to
// the base of 0.5 and reaches host 1, which is a gain of 20.
TEST(Lfo, SineAtAQuarterPhaseMovesVolumeToTheTopAndReleasesWhenRemoved)
{
    LfoRig r(FxVolume);
    r.set(kLfo, Depth, 1.0);
    r.set(kLfo, Phase, 0.25);
    EXPECT_EQ(r.target().params[0], 0.0) << "gain 0 sits at host 0.5";
    r.e->applyLfos();
    EXPECT_EQ(r.target().params[0], 20.0);
    EXPECT_EQ(r.lfo().lfo.targetId, kTarget);
    EXPECT_EQ(r.lfo().lfo.targetParam, 0);
    EXPECT_EQ(r.lfo().lfo.targetValue, 20.0f);

    // Removing the LFO does not restore the target by itself here; the test runs another applyLfos
    // before it expects the base value.
    r.e->apply(command(CommandType::RemoveBlock, kLfo));
    r.e->applyLfos();
    EXPECT_EQ(r.target().params[0], 0.0) << "back to the base on the next tick";
    EXPECT_EQ(r.target().lfo.drivenMask, 0u);
}

TEST(Lfo, ASetParamMovesTheBase)
{
    LfoRig r(FxVolume);
    r.set(kLfo, Shape, 1.0); // square: +1 in the first half
    r.set(kLfo, Depth, 0.5);
    r.e->applyLfos();
    EXPECT_EQ(r.target().params[0], 10.0) << "host 0.5 + 0.25";
    // The command replaces the base, not the driven value. Gain -10 is host 0.25, and the
    // unchanged offset of 0.25 brings it to host 0.5, gain 0.
    r.e->apply(setParam(kTarget, 0, -10.0));
    r.e->applyLfos();
    EXPECT_EQ(r.target().params[0], 0.0) << "host 0.25 + 0.25";
    // No block has id 99, so the LFO lets go of its old target.
    r.set(kLfo, TargetBlock, 99.0);
    r.e->applyLfos();
    EXPECT_EQ(r.target().params[0], -10.0) << "released to the value the command gave";
}

TEST(Lfo, AnglesWrapAndOtherParametersClamp)
{
    {
        LfoRig r(PowerEmitter);
        r.e->apply(setParam(kTarget, 0, 54.0)); // host 0.9
        EXPECT_NEAR(hostOf(r.target(), 0), 0.9, 1e-12);
        r.set(kLfo, Shape, 1.0);
        r.set(kLfo, Depth, 0.4); // +0.2
        // 0.9 + 0.2 = 1.1 wraps to 0.1, which is -234 degrees on a scale that runs 360 degrees
        // from -270.
        r.e->applyLfos();
        EXPECT_NEAR(hostOf(r.target(), 0), 0.1, 1e-12);
        EXPECT_NEAR(r.target().params[0], -234.0, 1e-9);
    }
    {
        LfoRig r(PowerLaser);
        r.set(kLfo, Shape, 3.0); // saw: -1 at the start
        r.set(kLfo, Depth, 0.5);
        r.e->applyLfos();
        EXPECT_EQ(r.target().laser.baseAngle, r.target().params[0]) << "the laser's base angle follows";
        // Shows that the angle really moved; otherwise the equality above could hold for two
        // untouched values.
        EXPECT_NE(r.target().params[0], -90.0);
    }
    {
        LfoRig r(FxVolume);
        r.e->apply(setParam(kTarget, 0, 16.0)); // host 0.9
        r.set(kLfo, Shape, 1.0);
        r.set(kLfo, Depth, 0.4);
        // The same sum of 1.1 as for the angle, but here it stops at 1.
        r.e->applyLfos();
        EXPECT_EQ(r.target().params[0], 20.0) << "clamped at host 1";
    }
}

TEST(Lfo, OffsetsOfSeveralLfosAddUp)
{
    LfoRig r(FxVolume);
    r.addLfo(3, -3.0);
    for (int32_t id : { kLfo, 3 })
    {
        r.set(id, Shape, 1.0);
        r.set(id, Depth, 1.0);
    }
    // Half a cycle later the square is -1. The base of 4 is host 0.6, so clamping after the first
    // offset (0.6 + 0.5) would lose 0.1 and end at gain 0. Getting 4 back shows that offsets are
    // summed before the clamp.
    r.set(3, Phase, 0.5);
    r.e->apply(setParam(kTarget, 0, 4.0));
    r.e->applyLfos();
    EXPECT_EQ(r.target().params[0], 4.0) << "opposite squares cancel exactly";
    // The parameter counts as driven even though the net offset is zero; bit 0 stands for
    // parameter 0.
    EXPECT_EQ(r.target().lfo.drivenMask, 1u);

    r.set(3, Phase, 0.0);
    r.set(kLfo, Depth, 0.1);
    r.set(3, Depth, 0.1);
    r.e->apply(setParam(kTarget, 0, 0.0));
    r.e->applyLfos();
    EXPECT_NEAR(r.target().params[0], 4.0, 1e-9) << "two offsets of 0.05 make 0.1 of the host range";
}

TEST(Lfo, InvalidTargetsChangeNothing)
{
    // Each case breaks a single condition and runs in its own rig. A refused target must leave the
    // parameter alone and report target id 0.
    struct Case { double lfoX; double targetBlock; double targetParam; } const cases[] = {
        { 40.0, kTarget, 0 },  // not connected
        { 3.0, kLfo, 7 },      // itself
        { 3.0, 0, 0 },         // no target
        { 3.0, -1, 0 },
        { 3.0, kTarget, 1 },   // beyond the parameter count
        { 3.0, kTarget, -1 },
    };
    for (const Case& c : cases)
    {
        LfoRig r(FxVolume, c.lfoX);
        r.set(kLfo, TargetBlock, c.targetBlock);
        r.set(kLfo, TargetParam, c.targetParam);
        r.set(kLfo, Shape, 1.0);
        r.e->applyLfos();
        EXPECT_EQ(r.target().params[0], 0.0) << c.lfoX << " " << c.targetBlock << " " << c.targetParam;
        EXPECT_EQ(r.lfo().lfo.targetId, 0);
    }
    LfoRig r(SourceSample); // `loop` has no host mapping
    r.set(kLfo, TargetParam, 5.0);
    r.set(kLfo, Shape, 1.0);
    r.e->applyLfos();
    EXPECT_EQ(r.target().params[5], 1.0);
    EXPECT_EQ(r.lfo().lfo.targetId, 0);
}

TEST(Lfo, FreeRunningPhaseAdvancesAfterItIsUsed)
{
    LfoRig r(FxVolume);
    r.set(kLfo, Shape, 3.0); // saw
    r.set(kLfo, Depth, 1.0);
    r.set(kLfo, Rate, 60.0); // a quarter cycle per tick
    // The saw is 2 * phase - 1. Phases 0, 0.25, 0.5 and 0.75 give host 0, 0.25, 0.5 and 0.75, and
    // the fifth tick has wrapped back to phase 0.
    const double expected[] = { -20.0, -10.0, 0.0, 10.0, -20.0 };
    for (double gain : expected)
    {
        r.e->applyLfos();
        EXPECT_NEAR(r.target().params[0], gain, 1e-9);
    }
    // Five advances make 1.25, wrapped to 0.25: already the phase for the next tick, not the one
    // just used.
    EXPECT_NEAR(r.lfo().lfo.phase, 0.25, 1e-12);
}

TEST(Lfo, SyncedLfoFollowsTheBeat)
{
    LfoRig r(FxVolume);
    r.set(kLfo, Shape, 3.0);
    r.set(kLfo, Depth, 1.0);
    r.set(kLfo, Sync, 1.0);
    r.set(kLfo, Division, 4.0);
    // The phase comes from the beat alone: 2 / 4 = 0.5, where the saw crosses zero. Beat 3 gives
    // 0.75, a saw of 0.5 and so an offset of 0.25.
    r.e->beatAtTick = 2.0; // half of a 4-beat cycle
    r.e->applyLfos();
    EXPECT_NEAR(r.target().params[0], 0.0, 1e-9);
    r.e->beatAtTick = 3.0;
    r.e->applyLfos();
    EXPECT_NEAR(r.target().params[0], 10.0, 1e-9);
    EXPECT_EQ(r.lfo().lfo.phase, 0.0) << "the free-running phase waits";
}

} // namespace
