// Particles: life, hits, absorption, passing and movement; emitters that were hit fire, prisms
// split what entered them.
#include "sim/CandidateGrid.h"
#include "sim/Simulation.h"
#include "veskmurl/Engine.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

// Moves the particles by one tick and lets blocks consume them. stepParticles gives each block
// that can take a particle a role, puts these candidates into a grid, and checks a particle
// against its cell's entries by box, then by exact outline. The role decides what a hit does.
// Emitter hits and prism splits are only noted in tickScratch during the loop, and their new
// particles are made once the surviving ones have been packed.
enum Role : uint8_t
{
    Emitter,  // fires its own particle when one enters it
    Prism,    // splits a particle that enters it
    Absorber, // power.void
    Gate,     // absorbs while closed
    Target,   // audio sources, lasers, logic blocks: hit
    Cutter,   // power.power cut by hits
};

// Emitter, prism, void and gate are settled by type before the kind is looked at, so they cannot
// end up as plain targets. On false, role is left unset and must not be read.
bool roleOf(const Node& node, Role& role)
{
    switch (node.type)
    {
    case PowerEmitter: role = Emitter; return true;
    case PowerPrism: role = Prism; return true;
    case PowerVoid: role = Absorber; return true;
    case PowerGate: role = Gate; return true;
    default: break;
    }
    if (cutsByHits(node))
    {
        role = Cutter;
        return true;
    }
    const BlockKind kind = kindOf(node);
    if (kind == BlockKind::AudioSource || kind == BlockKind::PowerSource || kind == BlockKind::Logic)
    {
        role = Target;
        return true;
    }
    return false; // effects, controllers, power.power without cuts: particles pass
}

bool inside(const Node& node, double x, double y)
{
    const BlockDef& def = blockCatalogue[node.type];
    return pointInOutline(x, y, def.outline, static_cast<int>(def.outlineCount), node.x, node.y);
}

} // namespace

void Engine::stepParticles()
{
    // Blocks that can take a particle, tested from the last added to the first. Positions do not
    // change within a tick; whether a gate is open may, so that is asked at each test.
    TickScratch& scratch = tickScratch;
    Candidate* candidates = scratch.candidates;
    int candidateCount = 0;
    for (int i = activeCount - 1; i >= 0; --i)
    {
        const int slot = activeSlots[i];
        const Node& node = nodes[slot];
        Role role;
        if (!roleOf(node, role))
            continue;
        const BlockDef& def = blockCatalogue[node.type];
        candidates[candidateCount++] = { outlineBox(def.outline, static_cast<int>(def.outlineCount), node.x, node.y),
                                         static_cast<int16_t>(slot), static_cast<uint8_t>(role) };
    }
    CandidateGrid& grid = scratch.grid;
    grid.build(candidates, candidateCount);

    scratch.emitterHitCount = 0;
    scratch.splitCount = 0;

    int kept = 0;
    const int count = particleCount;
    for (int r = 0; r < count; ++r)
    {
        // Works on a copy. Survivors are written back at kept, which never passes r, so no unread
        // particle is overwritten and creation order is preserved.
        Particle p = particles[r];
        // Life is counted down before the hit tests, so a particle with one tick left disappears
        // without hitting anything.
        if (--p.life < 1)
            continue;
        // Where the particle was before its last move. Comparing both positions tells entering a
        // block from being inside it already: at x 11 with vx 2 it came from 9, which is an entry
        // if the edge is at 10.
        const double previousX = p.x - p.vx, previousY = p.y - p.vy;
        bool taken = false;
        int first = 0, last = 0;
        grid.cellOf(p.x, p.y, first, last);
        // The first block that takes the particle ends the search, so one particle triggers one
        // block at most.
        for (int e = first; e < last && !taken; ++e)
        {
            const Candidate& candidate = candidates[grid.entries[e]];
            if (!candidate.box.contains(p.x, p.y))
                continue;
            const int slot = candidate.slot;
            const Node& node = nodes[slot];
            switch (candidate.role)
            {
            case Emitter:
                // A particle born at a block's centre has a computed previous position that may
                // lie outside the outline. Without the fresh test it could count as entering the
                // block that made it.
                if (p.fresh != 0 || !inside(node, p.x, p.y) || inside(node, previousX, previousY))
                    break;
                logEvent(EventType::Hit, node.id, 0);
                // Needs no bounds check: a particle adds one entry at most, and the list has room
                // for kMaxParticles.
                scratch.emitterHits[scratch.emitterHitCount++] = static_cast<int16_t>(slot);
                taken = true;
                break;
            case Prism:
                // A particle that was already inside flies on through.
                if (p.fresh != 0 || !inside(node, p.x, p.y) || inside(node, previousX, previousY))
                    break;
                logEvent(EventType::Split, node.id, 0);
                // When the split list is full, the particle is still consumed but yields no
                // streams.
                if (scratch.splitCount < TickScratch::kMaxSplits)
                    scratch.splits[scratch.splitCount++] = { static_cast<int16_t>(slot), std::sqrt(p.vx * p.vx + p.vy * p.vy), p.life };
                taken = true;
                break;
            case Gate:
                // Asked per particle because an earlier hit in this loop may have recounted the
                // power.
                if (gateOpen(slot))
                    break;
                [[fallthrough]];
            case Absorber:
                if (!inside(node, p.x, p.y))
                    break;
                logEvent(EventType::Absorb, node.id, 0);
                taken = true;
                break;
            case Target:
            case Cutter:
                if (!inside(node, p.x, p.y))
                    break;
                logEvent(EventType::Hit, node.id, 0);
                if (candidate.role == Cutter)
                    cutPower(slot);
                else
                    hitBlock(slot);
                taken = true;
                break;
            }
        }
        if (taken)
            continue;
        // Movement follows the tests, so the new position is first tested in the next tick.
        p.fresh = 0;
        p.x += p.vx;
        p.y += p.vy;
        particles[kept++] = p;
    }
    particleCount = kept;

    // New particles are appended to the same array, so particleCount must hold the packed count
    // first. Emitters get the free places before the prisms.
    for (int i = 0; i < scratch.emitterHitCount; ++i)
        spawnParticle(scratch.emitterHits[i]);

    for (int i = 0; i < scratch.splitCount; ++i)
    {
        const SplitEntry& split = scratch.splits[i];
        const Node& prism = nodes[split.prism];
        const int64_t streams = clampInt(roundToInt64(prism.params[PrismParam::Streams]), 1, 4);
        const double spread = clampValue(finiteOrZero(prism.params[PrismParam::Spread]), 0.0, 360.0);
        for (int64_t j = 0; j < streams && particleCount < kMaxParticles; ++j)
        {
            // Spreads the streams evenly around the prism's angle: 3 streams over 90 degrees give
            // -45, 0 and 45. A single stream goes straight, which also avoids dividing by zero.
            const double fan = streams < 2 ? 0.0 : (static_cast<double>(j) / static_cast<double>(streams - 1) - 0.5) * spread;
            const double radians = (prism.params[PrismParam::Angle] + fan) * kRadiansPerDegree;
            Particle& p = particles[particleCount++];
            p.x = prism.x;
            p.y = prism.y;
            p.vx = portableCos(radians) * split.speed;
            p.vy = portableSin(radians) * split.speed;
            // Streams inherit the remaining life, so passing through prisms never prolongs it.
            p.life = split.life;
            p.size = 2.0f + rng.nextUnit24();
            p.fresh = 1;
        }
    }
}

} // namespace veskmurl::dsp
