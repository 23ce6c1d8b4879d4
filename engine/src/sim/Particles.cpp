// Particles: life, hits, absorption, passing and movement; emitters that were hit fire, prisms
// split what entered them.
#include "sim/Outline.h"
#include "sim/Simulation.h"
#include "veskmurl/Engine.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

enum class Role : uint8_t
{
    Emitter,  // fires its own particle when one enters it
    Prism,    // splits a particle that enters it
    Absorber, // power.void
    Gate,     // absorbs while closed
    Target,   // audio sources, lasers, logic blocks: hit
    Cutter,   // power.power cut by hits
};

struct Candidate
{
    OutlineBox box;
    int16_t slot;
    Role role;
};

struct Split
{
    int16_t slot;
    double speed;
    int32_t life;
};

constexpr int kMaxSplits = 256;

/// Candidates bucketed by a uniform grid over their boxes, so that a particle is tested only
/// against the blocks near it. Each cell lists its candidates in candidate order, which keeps
/// the order of the tests (and so which block takes a particle) exactly as a full pass.
struct CandidateGrid
{
    static constexpr int kMaxSide = 64;
    static constexpr int kMaxEntries = kMaxNodes * 9; // a box covers at most 3 x 3 cells

    double originX = 0.0, originY = 0.0, cell = 1.0;
    int nx = 0, ny = 0;
    int32_t cellStart[kMaxSide * kMaxSide + 1];
    int16_t entries[kMaxEntries];

    void span(const OutlineBox& box, int& x0, int& x1, int& y0, int& y1) const
    {
        x0 = clampCell((box.minX - originX) / cell, nx);
        x1 = clampCell((box.maxX - originX) / cell, nx);
        y0 = clampCell((box.minY - originY) / cell, ny);
        y1 = clampCell((box.maxY - originY) / cell, ny);
    }

    static int clampCell(double v, int n)
    {
        const int i = static_cast<int>(v);
        return i < 0 ? 0 : (i >= n ? n - 1 : i);
    }

    void build(const Candidate* candidates, int count)
    {
        nx = ny = 0;
        if (count == 0)
            return;
        double minX = candidates[0].box.minX, maxX = candidates[0].box.maxX;
        double minY = candidates[0].box.minY, maxY = candidates[0].box.maxY;
        double widest = 0.0;
        for (int c = 0; c < count; ++c)
        {
            const OutlineBox& b = candidates[c].box;
            minX = b.minX < minX ? b.minX : minX;
            maxX = b.maxX > maxX ? b.maxX : maxX;
            minY = b.minY < minY ? b.minY : minY;
            maxY = b.maxY > maxY ? b.maxY : maxY;
            widest = b.maxX - b.minX > widest ? b.maxX - b.minX : widest;
            widest = b.maxY - b.minY > widest ? b.maxY - b.minY : widest;
        }
        // Cells at least as wide as the widest box, and no more than 64 to a side.
        const double spanX = maxX - minX, spanY = maxY - minY;
        cell = widest;
        cell = spanX / (kMaxSide - 1) > cell ? spanX / (kMaxSide - 1) : cell;
        cell = spanY / (kMaxSide - 1) > cell ? spanY / (kMaxSide - 1) : cell;
        if (!(cell > 0.0) || !std::isfinite(spanX) || !std::isfinite(spanY))
            return; // positions no page places; the tests below then find nothing
        originX = minX;
        originY = minY;
        nx = clampCell(spanX / cell, kMaxSide) + 1;
        ny = clampCell(spanY / cell, kMaxSide) + 1;
        nx = nx > kMaxSide ? kMaxSide : nx;
        ny = ny > kMaxSide ? kMaxSide : ny;

        const int cells = nx * ny;
        for (int i = 0; i <= cells; ++i)
            cellStart[i] = 0;
        for (int c = 0; c < count; ++c)
        {
            int x0, x1, y0, y1;
            span(candidates[c].box, x0, x1, y0, y1);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    ++cellStart[y * nx + x + 1];
        }
        for (int i = 0; i < cells; ++i)
            cellStart[i + 1] += cellStart[i];
        int32_t fill[kMaxSide * kMaxSide];
        for (int i = 0; i < cells; ++i)
            fill[i] = cellStart[i];
        for (int c = 0; c < count; ++c)
        {
            int x0, x1, y0, y1;
            span(candidates[c].box, x0, x1, y0, y1);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    entries[fill[y * nx + x]++] = static_cast<int16_t>(c);
        }
    }

    /// The entries [first, last) of the cell holding (x, y); empty outside the grid.
    void cellOf(double x, double y, int& first, int& last) const
    {
        first = last = 0;
        if (nx == 0)
            return;
        const double gx = (x - originX) / cell, gy = (y - originY) / cell;
        if (!(gx >= 0.0 && gy >= 0.0 && gx < nx && gy < ny))
            return;
        const int i = static_cast<int>(gy) * nx + static_cast<int>(gx);
        first = cellStart[i];
        last = cellStart[i + 1];
    }
};

bool roleOf(const Node& node, Role& role)
{
    switch (node.type)
    {
    case PowerEmitter: role = Role::Emitter; return true;
    case PowerPrism: role = Role::Prism; return true;
    case PowerVoid: role = Role::Absorber; return true;
    case PowerGate: role = Role::Gate; return true;
    default: break;
    }
    if (cutsByHits(node))
    {
        role = Role::Cutter;
        return true;
    }
    const BlockKind kind = kindOf(node);
    if (kind == BlockKind::AudioSource || kind == BlockKind::PowerSource || kind == BlockKind::Logic)
    {
        role = Role::Target;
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
    Candidate candidates[kMaxNodes];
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
                                         static_cast<int16_t>(slot), role };
    }
    CandidateGrid grid;
    grid.build(candidates, candidateCount);

    int16_t emittersHit[kMaxParticles];
    int emitterHitCount = 0;
    Split splits[kMaxSplits];
    int splitCount = 0;

    int kept = 0;
    const int count = particleCount;
    for (int r = 0; r < count; ++r)
    {
        Particle p = particles[r];
        if (--p.life < 1)
            continue;
        const double previousX = p.x - p.vx, previousY = p.y - p.vy;
        bool taken = false;
        int first = 0, last = 0;
        grid.cellOf(p.x, p.y, first, last);
        for (int e = first; e < last && !taken; ++e)
        {
            const Candidate& candidate = candidates[grid.entries[e]];
            if (!candidate.box.contains(p.x, p.y))
                continue;
            const int slot = candidate.slot;
            const Node& node = nodes[slot];
            switch (candidate.role)
            {
            case Role::Emitter:
                if (p.fresh != 0 || !inside(node, p.x, p.y) || inside(node, previousX, previousY))
                    break;
                logEvent(EventType::Hit, node.id, 0);
                emittersHit[emitterHitCount++] = static_cast<int16_t>(slot);
                taken = true;
                break;
            case Role::Prism:
                // A particle that was already inside flies on through.
                if (p.fresh != 0 || !inside(node, p.x, p.y) || inside(node, previousX, previousY))
                    break;
                logEvent(EventType::Split, node.id, 0);
                if (splitCount < kMaxSplits)
                    splits[splitCount++] = { static_cast<int16_t>(slot), std::sqrt(p.vx * p.vx + p.vy * p.vy), p.life };
                taken = true;
                break;
            case Role::Gate:
                if (gateOpen(slot))
                    break;
                [[fallthrough]];
            case Role::Absorber:
                if (!inside(node, p.x, p.y))
                    break;
                logEvent(EventType::Absorb, node.id, 0);
                taken = true;
                break;
            case Role::Target:
            case Role::Cutter:
                if (!inside(node, p.x, p.y))
                    break;
                logEvent(EventType::Hit, node.id, 0);
                if (candidate.role == Role::Cutter)
                    cutPower(slot);
                else
                    hitBlock(slot);
                taken = true;
                break;
            }
        }
        if (taken)
            continue;
        p.fresh = 0;
        p.x += p.vx;
        p.y += p.vy;
        particles[kept++] = p;
    }
    particleCount = kept;

    for (int i = 0; i < emitterHitCount; ++i)
        spawnParticle(emittersHit[i]);

    for (int i = 0; i < splitCount; ++i)
    {
        const Split& split = splits[i];
        const Node& prism = nodes[split.slot];
        const int64_t streams = clampInt(roundToInt64(prism.params[PrismParam::Streams]), 1, 4);
        const double spread = clampValue(finiteOrZero(prism.params[PrismParam::Spread]), 0.0, 360.0);
        for (int64_t j = 0; j < streams && particleCount < kMaxParticles; ++j)
        {
            const double fan = streams < 2 ? 0.0 : (static_cast<double>(j) / static_cast<double>(streams - 1) - 0.5) * spread;
            const double radians = (prism.params[PrismParam::Angle] + fan) * kRadiansPerDegree;
            Particle& p = particles[particleCount++];
            p.x = prism.x;
            p.y = prism.y;
            p.vx = portableCos(radians) * split.speed;
            p.vy = portableSin(radians) * split.speed;
            p.life = split.life;
            p.size = 2.0f + rng.nextUnit24();
            p.fresh = 1;
        }
    }
}

} // namespace veskmurl::dsp
