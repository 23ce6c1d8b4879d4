// Tracing laser beams through voids, gates and prisms, and the blocks they touch.
#include "sim/CandidateGrid.h"
#include "sim/Simulation.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

namespace {

constexpr int kMaxRays = 64;          // rays cast or waiting per beam and tick
constexpr int kMaxPrismsPerRay = 8;   // prisms a ray may have passed before it stops splitting

struct Ray
{
    double x, y, angle, length;
    int16_t prisms[kMaxPrismsPerRay]; // prisms this ray and its ancestors passed through
    int prismCount;
};

bool passedBefore(const Ray& ray, int slot)
{
    for (int i = 0; i < ray.prismCount; ++i)
        if (ray.prisms[i] == slot)
            return true;
    return false;
}

bool touches(const Node& node, double x1, double y1, double x2, double y2, double& fraction)
{
    const BlockDef& def = blockCatalogue[node.type];
    return segmentHitsOutline(x1, y1, x2, y2, def.outline, static_cast<int>(def.outlineCount), node.x, node.y, fraction);
}

} // namespace

void Engine::castLasers(int slot, double angleDegrees, double length, SlotSet& hits, double& firstFraction)
{
    hits.clearAll();
    firstFraction = 1.0;
    const Node& laser = nodes[slot];

    // Blockers fill the candidate list from the front in active-list order (which settles equal
    // fractions); the blocks a beam can touch fill it from the back. Within one updateLasers the
    // list is built once for every laser.
    TickScratch& scratch = tickScratch;
    Candidate* candidates = scratch.candidates;
    if (!scratch.beamCandidatesReady)
    {
        int front = 0, back = kMaxNodes;
        for (int i = 0; i < activeCount; ++i)
        {
            const int k = activeSlots[i];
            const Node& node = nodes[k];
            const BlockKind kind = kindOf(node);
            const BlockDef& def = blockCatalogue[node.type];
            const Candidate candidate { outlineBox(def.outline, static_cast<int>(def.outlineCount), node.x, node.y),
                                        static_cast<int16_t>(k), 0 };
            if (node.type == PowerVoid || node.type == PowerGate || node.type == PowerPrism)
                candidates[front++] = candidate;
            else if (kind == BlockKind::AudioSource || kind == BlockKind::PowerSource || kind == BlockKind::Logic || cutsByHits(node))
                candidates[--back] = candidate;
        }
        scratch.beamBlockerCount = front;
        scratch.beamTouchedFirst = back;
    }
    const int blockerCount = scratch.beamBlockerCount;
    const int touchedFirst = scratch.beamTouchedFirst;

    Ray stack[kMaxRays];
    int waiting = 0;
    stack[waiting++] = { laser.x, laser.y, angleDegrees, length, {}, 0 };
    int issued = 1;
    bool first = true;

    while (waiting > 0)
    {
        const Ray ray = stack[--waiting];
        const double radians = ray.angle * kRadiansPerDegree;
        const double endX = ray.x + portableCos(radians) * ray.length;
        const double endY = ray.y + portableSin(radians) * ray.length;

        // The nearest blocker; prisms this ray already passed (or any, after 8) are looked through.
        SlotSet excluded;
        int blocker = -1;
        double fraction = 1.0;
        for (;;)
        {
            int best = -1;
            double bestFraction = 0.0;
            for (int c = 0; c < blockerCount; ++c)
            {
                const Candidate& candidate = candidates[c];
                if (excluded.test(candidate.slot))
                    continue;
                if (!candidate.box.overlapsSegment(ray.x, ray.y, endX, endY))
                    continue;
                const Node& node = nodes[candidate.slot];
                if (node.type == PowerGate && gateOpen(candidate.slot))
                    continue;
                double t;
                if (touches(node, ray.x, ray.y, endX, endY, t) && (best < 0 || t < bestFraction))
                {
                    best = candidate.slot;
                    bestFraction = t;
                }
            }
            if (best < 0)
                break;
            excluded.set(best);
            if (nodes[best].type == PowerPrism && (ray.prismCount >= kMaxPrismsPerRay || passedBefore(ray, best)))
                continue;
            blocker = best;
            fraction = bestFraction;
            break;
        }

        if (first)
        {
            firstFraction = fraction;
            first = false;
        }
        const double stopX = ray.x + (endX - ray.x) * fraction;
        const double stopY = ray.y + (endY - ray.y) * fraction;

        for (int c = touchedFirst; c < kMaxNodes; ++c)
        {
            const Candidate& candidate = candidates[c];
            if (candidate.slot == slot || hits.test(candidate.slot))
                continue;
            double t;
            if (candidate.box.overlapsSegment(ray.x, ray.y, stopX, stopY) && touches(nodes[candidate.slot], ray.x, ray.y, stopX, stopY, t))
                hits.set(candidate.slot);
        }

        if (beamCount < kMaxBeams)
            beams[beamCount++] = { laser.id, ray.x, ray.y, stopX, stopY };

        if (blocker < 0 || nodes[blocker].type != PowerPrism)
            continue;
        const Node& prism = nodes[blocker];
        const int64_t streams = clampInt(roundToInt64(prism.params[PrismParam::Streams]), 1, 4);
        const double spread = clampValue(finiteOrZero(prism.params[PrismParam::Spread]), 0.0, 360.0);
        // Pushed from the last stream down, so the first stream is traced first.
        for (int64_t k = streams - 1; k >= 0 && issued < kMaxRays; --k)
        {
            const double fan = streams < 2 ? 0.0 : (static_cast<double>(k) / static_cast<double>(streams - 1) - 0.5) * spread;
            Ray& branch = stack[waiting++];
            branch = { prism.x, prism.y, prism.params[PrismParam::Angle] + fan, (1.0 - fraction) * ray.length, {}, ray.prismCount };
            for (int p = 0; p < ray.prismCount; ++p)
                branch.prisms[p] = ray.prisms[p];
            branch.prisms[branch.prismCount++] = static_cast<int16_t>(blocker);
            ++issued;
        }
    }
}

void Engine::clearBeamHits(int slot)
{
    NodeLaser& laser = nodes[slot].laser;
    // Symmetric with the raise in updateLasers: every block the beam counted loses that count.
    for (int i = 0; i < activeCount; ++i)
    {
        const int k = activeSlots[i];
        if (laser.hits.test(k) && nodes[k].power.beamHitCount > 0)
            --nodes[k].power.beamHitCount;
    }
    laser.hits.clearAll();
    laser.beamActive = 0;
}

} // namespace veskmurl::dsp
