// Emitters release particles, free-running or on the beat; prisms turn.
#include "sim/Simulation.h"
#include "veskmurl/Engine.h"

#include <cmath>
#include <limits>

namespace veskmurl::dsp {

namespace {

constexpr int64_t kNoSlot = std::numeric_limits<int64_t>::min();
constexpr double kSlotEpsilon = 1e-9; // a beat that lands a rounding error short of a slot counts as in it
constexpr double kShortestDivision = 1.0 / 64.0;
// A free-running period is `rate` steps of 4 ticks; the cap keeps the tick counter in range for
// rates no page offers.
constexpr int64_t kTicksPerRateStep = 4;
constexpr int64_t kMaxRateSteps = 1 << 20;
// Life is `range` / `speed` steps of 4 ticks; a speed of 0 would live for ever, so the steps are
// capped (about 4.9 hours).
constexpr double kTicksPerLifeStep = 4.0;
constexpr double kMaxLifeSteps = 1 << 20;

} // namespace

int64_t emitterBeatSlot(const Node& emitter, double beat)
{
    const double* p = emitter.params;
    const double divisionParam = finiteOrZero(p[EmitterParam::Division]);
    const double d = divisionParam > kShortestDivision ? divisionParam : kShortestDivision;
    const double offset = clampValue(finiteOrZero(p[EmitterParam::Offset]), 0.0, 1.0);
    double x = beat;
    if (offset > 0.0)
        x = x - d * offset;
    const double swing = clampValue(finiteOrZero(p[EmitterParam::Swing]), 0.0, 1.0);
    if (swing > 0.0)
    {
        // Pairs of slots; the second of each pair starts late, at (1 + swing / 3) divisions.
        const double h = std::floor(x / (2.0 * d) + kSlotEpsilon);
        const bool second = x - 2.0 * h * d + kSlotEpsilon >= (swing / 3.0 + 1.0) * d;
        return saturatingTrunc<int64_t>(2.0 * h + (second ? 1.0 : 0.0));
    }
    return saturatingFloor<int64_t>(x / d + kSlotEpsilon);
}

double rotateAngle(double angle, double rotate)
{
    double a = angle + rotate / 100.0 * 0.25;
    if (a > 90.0)
        a -= 360.0;
    else if (a < -270.0)
        a += 360.0;
    return a;
}

void Engine::spawnParticle(int slot)
{
    if (particleCount >= kMaxParticles)
        return;
    const Node& emitter = nodes[slot];
    const double* p = emitter.params;
    const double radians = p[EmitterParam::Angle] * kRadiansPerDegree;
    // `speed` 15 moves a quarter grid unit per tick.
    const double v = p[EmitterParam::Speed] / 15.0 * 0.25;
    double steps = std::round(p[EmitterParam::Range] / p[EmitterParam::Speed]);
    // Any life below one tick ends at the next step, so 0 stands for every such value and the
    // countdown can never pass the lowest integer.
    if (!(steps <= kMaxLifeSteps))
        steps = steps != steps ? 0.0 : kMaxLifeSteps;
    else if (steps < 0.0)
        steps = 0.0;

    Particle& particle = particles[particleCount++];
    particle.x = emitter.x;
    particle.y = emitter.y;
    particle.vx = portableCos(radians) * v;
    particle.vy = portableSin(radians) * v;
    particle.life = saturatingTrunc<int32_t>(steps * kTicksPerLifeStep);
    particle.size = 2.0f + rng.nextUnit24();
    particle.fresh = 1;
    logEvent(EventType::Emit, emitter.id, 0);
}

void Engine::stepEmitters()
{
    for (int i = 0; i < activeCount; ++i)
    {
        const int slot = activeSlots[i];
        Node& node = nodes[slot];
        if (node.type != PowerEmitter)
            continue;
        NodeEmitter& state = node.emitter;
        NodePower& power = node.power;
        const bool powered = powerSourceOn(slot);
        const bool synced = node.params[EmitterParam::Sync] != 0.0;

        bool fire = false;
        if (state.fireNow != 0)
        {
            state.fireNow = 0;
            fire = playing; // a request while the world is stopped is dropped
        }
        if (!fire && power.refire != 0)
        {
            power.refire = 0;
            if (!powered)
                continue;
            fire = true;
        }
        if (fire)
        {
            spawnParticle(slot);
            state.tickCounter = 0;
            if (synced)
                state.lastBeatSlot = emitterBeatSlot(node, beatAtTick);
            continue;
        }

        if (synced)
        {
            const int64_t beatSlot = emitterBeatSlot(node, beatAtTick);
            if (powered && beatSlot != state.lastBeatSlot)
                spawnParticle(slot);
            // Unpowered, the slot is forgotten so the first slot after power returns fires.
            state.lastBeatSlot = powered ? beatSlot : kNoSlot;
            continue;
        }

        const int64_t rateSteps = clampInt(roundToInt64(node.params[EmitterParam::Rate]), 1, kMaxRateSteps);
        const auto period = static_cast<int32_t>(rateSteps * kTicksPerRateStep);
        if (powered)
        {
            if (++state.tickCounter >= period)
            {
                spawnParticle(slot);
                state.tickCounter = 0;
            }
        }
        else
        {
            // The first particle after power returns comes `offset` periods later.
            const double offset = clampValue(finiteOrZero(node.params[EmitterParam::Offset]), 0.0, 1.0);
            state.tickCounter = period - roundToInt32(period * offset);
        }
    }
}

void Engine::rotatePrisms()
{
    for (int i = 0; i < activeCount; ++i)
    {
        Node& node = nodes[activeSlots[i]];
        if (node.type == PowerPrism && roundToInt64(node.params[PrismParam::Rotate]) != 0)
            node.params[PrismParam::Angle] = rotateAngle(node.params[PrismParam::Angle], node.params[PrismParam::Rotate]);
    }
}

} // namespace veskmurl::dsp
