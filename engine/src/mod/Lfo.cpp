// fx.lfo: one value per tick that moves one parameter of a connected block around its own value,
// in the parameter's host 0..1 terms, so every automatable parameter of every type moves alike.
#include "notes/NoteParams.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Convert.h"
#include "veskmurl/Engine.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

constexpr int kMaxOffsets = 64;
constexpr double kTicksPerSecond = 240.0;

struct Offset
{
    int slot;
    int param;
    double value; // host units
};

double fraction(double x) { return x - std::floor(x); }

/// Shape 0 sine, 1 square, 2 triangle, 3 saw, at position m (0..1); values in -1..1.
double lfoShape(int shape, double m)
{
    constexpr double kTwoPi = 6.283185307179586;
    switch (shape)
    {
    case 1: return m < 0.5 ? 1.0 : -1.0;
    case 2: return m < 0.25 ? 4.0 * m : (m < 0.75 ? 2.0 - 4.0 * m : 4.0 * m - 4.0);
    case 3: return 2.0 * m - 1.0;
    default: return portableSin(kTwoPi * m);
    }
}

/// Host value h (0..1) back to an engine value through the parameter's range and transform.
double fromHost(const ParamDef& def, double h)
{
    double x;
    if (def.logScale != 0 && def.min > 0.0)
        x = def.min * portableExp2(portableLog2(def.max / def.min) * h);
    else
        x = def.min + (def.max - def.min) * h;
    switch (def.transform)
    {
    case ParamTransform::SubtractFrom: return def.k - x;
    case ParamTransform::Minus: return x - def.k;
    case ParamTransform::Divide: return x / def.k;
    default: return x;
    }
}

} // namespace

void Engine::setLfoBase(int slot, int param, double value)
{
    NodeLfo& lfo = nodes[slot].lfo;
    if (param >= 0 && param < kMaxParams && ((lfo.drivenMask >> param) & 1u))
        lfo.base[param] = value;
}

void Engine::applyLfos()
{
    // A parameter write from an LFO has the side effects of a SetParam without its events.
    auto applyParam = [this](int slot, int k) {
        Node& node = nodes[slot];
        if (node.type == PowerLaser && k == 0)
            node.laser.baseAngle = node.params[0];
        node.changedParam = static_cast<uint8_t>(k);
        refreshNode(slot);
        node.changedParam = 255;
        if (node.type == PowerToggle)
            recountPower();
    };

    // 1. This tick's offsets, summed per (block, parameter).
    Offset offsets[kMaxOffsets];
    int count = 0;
    for (int i = 0; i < activeCount; ++i)
    {
        const int l = activeSlots[i];
        Node& lfo = nodes[l];
        if (lfo.type != FxLfo)
            continue;
        const double* p = lfo.params;
        double g;
        if (p[param::kLfoSync] != 0.0)
        {
            constexpr double kShortestDivision = 0.0625; // beats
            g = beatAtTick / std::fmax(p[param::kLfoDivision], kShortestDivision);
        }
        else
        {
            // The value of this tick uses the phase before it advances.
            g = lfo.lfo.phase;
            lfo.lfo.phase = fraction(lfo.lfo.phase + clampValue(p[param::kLfoRate], 0.001, 100.0) / kTicksPerSecond);
        }
        const double m = fraction(g + p[param::kLfoPhase]);
        const double value = lfoShape(roundToInt32(clampValue(p[param::kLfoShape], 0.0, 3.0)), m);
        const double depth = clampValue(p[param::kLfoDepth], 0.0, 1.0);
        lfo.lfo.targetId = 0;
        lfo.lfo.targetParam = 0;
        lfo.lfo.targetValue = 0.0f;

        const int32_t targetId = saturatingTrunc<int32_t>(std::round(p[param::kLfoTargetBlock]));
        const int t = targetId > 0 ? findSlot(targetId) : -1;
        if (t < 0 || t == l || !graph.connected(l, t))
            continue;
        const BlockDef& def = blockCatalogue[nodes[t].type];
        const int32_t k = roundToInt32(p[param::kLfoTargetParam]);
        double host;
        if (k < 0 || k >= def.paramCount || k >= NodeLfo::kMaxDriven || !def.params[k].toHostValue(nodes[t].params[k], host))
            continue;

        lfo.lfo.targetId = targetId;
        lfo.lfo.targetParam = k;
        // Depth 1 swings the parameter by half its host range each way.
        const double offset = value * depth * 0.5;
        int e = 0;
        while (e < count && !(offsets[e].slot == t && offsets[e].param == k))
            ++e;
        if (e < count)
            offsets[e].value += offset;
        else if (count < kMaxOffsets)
            offsets[count++] = { t, k, offset };
    }

    // 2. Parameters no LFO drives this tick go back to their base.
    for (int i = 0; i < activeCount; ++i)
    {
        const int b = activeSlots[i];
        Node& node = nodes[b];
        if (node.lfo.drivenMask == 0)
            continue;
        const int limit = blockCatalogue[node.type].paramCount;
        for (int k = 0; k < limit && k < NodeLfo::kMaxDriven; ++k)
        {
            if (((node.lfo.drivenMask >> k) & 1u) == 0)
                continue;
            bool driven = false;
            for (int e = 0; e < count && !driven; ++e)
                driven = offsets[e].slot == b && offsets[e].param == k;
            if (driven)
                continue;
            node.lfo.drivenMask &= ~(uint32_t(1) << k);
            node.params[k] = node.lfo.base[k];
            applyParam(b, k);
        }
    }

    // 3. The driven parameters move around their base.
    for (int e = 0; e < count; ++e)
    {
        const int b = offsets[e].slot;
        const int k = offsets[e].param;
        Node& node = nodes[b];
        if (((node.lfo.drivenMask >> k) & 1u) == 0)
        {
            node.lfo.drivenMask |= uint32_t(1) << k;
            node.lfo.base[k] = node.params[k];
        }
        const ParamDef& def = blockCatalogue[node.type].params[k];
        double h = 0.0;
        def.toHostValue(node.lfo.base[k], h);
        h += offsets[e].value;
        // An angle goes round; everything else stops at the ends of its range.
        h = def.key == "angle" ? fraction(h) : clampValue(h, 0.0, 1.0);
        const double value = fromHost(def, h);
        if (value != node.params[k])
        {
            node.params[k] = value;
            applyParam(b, k);
        }
    }

    // 4. Monitors: the target's present value.
    for (int i = 0; i < activeCount; ++i)
    {
        Node& lfo = nodes[activeSlots[i]];
        if (lfo.type != FxLfo || lfo.lfo.targetId == 0)
            continue;
        const int t = findSlot(lfo.lfo.targetId);
        if (t >= 0)
            lfo.lfo.targetValue = static_cast<float>(nodes[t].params[lfo.lfo.targetParam]);
    }
}

} // namespace veskmurl::dsp
