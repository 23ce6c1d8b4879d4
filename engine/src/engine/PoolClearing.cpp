// Released convolver and delay-line instances are zeroed a slice per tick, so no callback pays
// for megabytes at once; blocks that found their pool full take the instances that become free.
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"

#include <algorithm>

namespace veskmurl::dsp {

namespace {

// 256 KiB per tick: a few microseconds, so even a long callback with several ticks stays cheap.
constexpr size_t kClearFloatsPerTick = 65536;

bool holdsPoolInstance(int type)
{
    switch (type)
    {
    case FxReverb:
    case FxStereoDelay:
    case FxChorus:
    case FxPitchShifter:
    case FxCompressor:
    case FxConvolver:
    case SourceStage:
    case PowerSoundLaser: return true;
    default: return false;
    }
}

} // namespace

DelayPool* Engine::delayPoolOf(int type)
{
    switch (type)
    {
    case FxReverb: return &reverbPool;
    case FxStereoDelay: return &stereoDelayPool;
    case FxChorus: return &chorusPool;
    case FxPitchShifter: return &pitchShifterPool;
    default: return nullptr;
    }
}

std::vector<int16_t>& Engine::ownersOf(int type)
{
    DelayPool* pool = delayPoolOf(type);
    return pool != nullptr ? pool->owners : convolverOwners;
}

bool Engine::findInstanceToClear()
{
    static constexpr uint16_t kClearedTypes[] = { FxConvolver, FxReverb, FxStereoDelay, FxChorus, FxPitchShifter };
    for (uint16_t type : kClearedTypes)
    {
        const std::vector<int16_t>& owners = ownersOf(type);
        for (size_t i = 0; i < owners.size(); ++i)
            if (owners[i] == kClearingOwner)
            {
                clearing = { type, static_cast<int16_t>(i), 0 };
                return true;
            }
    }
    return false;
}

void Engine::clearReleasedInstances()
{
    if (instancesClearing == 0)
        return;
    size_t budget = kClearFloatsPerTick;
    bool freed = false;
    while (budget > 0 && (clearing.instance >= 0 || findInstanceToClear()))
    {
        const int i = clearing.instance;
        size_t total = 0, n = 0;
        if (DelayPool* pool = delayPoolOf(clearing.type))
        {
            total = static_cast<size_t>(pool->linesPerInstance) * pool->lineLength;
            n = std::min(budget, total - clearing.done);
            std::fill_n(pool->line(i, 0) + clearing.done, n, 0.0f);
        }
        else
        {
            ConvolverState& state = convolverStates[static_cast<size_t>(i)];
            total = state.floatCount();
            n = std::min(budget, total - clearing.done);
            state.clearSlice(clearing.done, n);
        }
        clearing.done += n;
        budget -= n;
        if (clearing.done < total)
            break;
        ownersOf(clearing.type)[static_cast<size_t>(i)] = -1;
        clearing = {};
        --instancesClearing;
        freed = true;
    }
    if (freed)
        claimWaitingInstances();
}

void Engine::claimWaitingInstances()
{
    for (int i = 0; i < activeCount; ++i)
    {
        const int slot = activeSlots[i];
        Node& node = nodes[slot];
        if (node.poolSlot >= 0 || node.retiring || !holdsPoolInstance(node.type))
            continue;
        allocateResources(node, slot);
        // A compressor takes its settings at refresh, which found no instance before.
        if (node.poolSlot >= 0 && node.type == FxCompressor)
            refreshNode(slot);
    }
}

} // namespace veskmurl::dsp
