#pragma once
// Helpers of the simulation tests: stepping whole ticks, reading events and power, placing
// particles by hand.
#include "EngineHarness.h"

#include <utility>
#include <vector>

namespace veskmurl::dsp::harness {

/// Runs `ticks` simulation ticks (48 kHz engines: 200 frames each), rendering silence in between.
inline void runTicks(Engine& engine, int ticks)
{
    float outL[200], outR[200];
    for (int i = 0; i < ticks; ++i)
        engine.process(nullptr, nullptr, outL, outR, static_cast<uint32_t>(engine.sampleRate / 240));
}

/// (tick, block) of every logged event of one type, in logging order.
inline std::vector<std::pair<int32_t, int32_t>> eventsOf(const Engine& engine, EventType type)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int i = 0; i < engine.eventCount; ++i)
        if (engine.events[i].type == type)
            out.emplace_back(engine.events[i].tick, engine.events[i].block);
    return out;
}

/// Ids of the blocks whose power sum is above 0, in node-slot order (the powered export).
inline std::vector<int32_t> poweredIds(const Engine& engine)
{
    std::vector<int32_t> out;
    for (int slot = 0; slot < kMaxNodes; ++slot)
        if (engine.nodes[slot].inUse && engine.powerSum(slot) > 0)
            out.push_back(engine.nodes[slot].id);
    return out;
}

/// Places a particle by hand (not fresh), as if it had flown there.
inline void placeParticle(Engine& engine, double x, double y, double vx, double vy, int32_t life = 1000)
{
    Particle& p = engine.particles[engine.particleCount++];
    p = Particle {};
    p.x = x;
    p.y = y;
    p.vx = vx;
    p.vy = vy;
    p.life = life;
    p.size = 2.0f;
}

} // namespace veskmurl::dsp::harness
