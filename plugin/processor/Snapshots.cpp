// Snapshots of the engine shown (the top engine or the inner engine of the open stage), taken on
// the rendering thread, and the toggle states the editor carries back into the document.
#include "VeskMurlProcessor.h"

#include <cstring>

namespace veskmurl::plugin {
namespace {

constexpr uint16_t kToggleType = 41; // power.toggle

bool isPowered(const dsp::Node& node)
{
    const auto& power = node.power;
    return power.inputCount + power.deadlineCount + power.beamHitCount + power.pressed > 0;
}

} // namespace

void VeskMurlProcessor::publishSnapshot()
{
    EngineSnapshot& s = snapshots.writeSlot();
    s.sequence = static_cast<int64_t>(snapshotSequence.fetch_add(1) + 1);

    const dsp::Engine* shown = engine.get();
    s.view = 0;
    if (const uint32_t stage = stageView.load(); stage != 0)
        if (const dsp::Engine* inner = engine->findInner(static_cast<int32_t>(stage)))
        {
            shown = inner;
            s.view = static_cast<int32_t>(stage);
        }

    s.particleCount = juce::jmin(shown->particleCount, EngineSnapshot::kMaxParticles);
    for (int i = 0; i < s.particleCount; ++i)
    {
        const auto& p = shown->particles[i];
        s.particles[i] = { static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.size) };
    }

    s.poweredCount = 0;
    s.toggleCount = 0;
    for (int slot = 0; slot < dsp::kMaxNodes; ++slot)
    {
        const auto& node = shown->nodes[slot];
        if (!node.inUse)
            continue;
        if (isPowered(node))
            s.powered[s.poweredCount++] = node.id;
        if (node.type == kToggleType)
        {
            s.toggleIds[s.toggleCount] = node.id;
            s.toggleStates[s.toggleCount] = node.params[0] != 0.0 ? 1 : 0;
            ++s.toggleCount;
        }
    }

    s.beamCount = juce::jmin(shown->beamCount, EngineSnapshot::kMaxBeams);
    for (int i = 0; i < s.beamCount; ++i)
    {
        const auto& b = shown->beams[i];
        s.beams[i] = { static_cast<float>(b.x1), static_cast<float>(b.y1), static_cast<float>(b.x2),
                       static_cast<float>(b.y2) };
    }

    // exportConnections works in the engine's own scratch area, hence the cast for the shown engine.
    auto* exporting = const_cast<dsp::Engine*>(shown);
    s.connectionCount = exporting->exportConnections(&s.connections[0].from, EngineSnapshot::kMaxConnections);

    s.playheadCount = 0;
    s.monitorCount = 0;

    snapshots.publish();
}

void VeskMurlProcessor::syncToggleStates(const EngineSnapshot& snapshot)
{
    if (snapshot.view != 0)
        return;
    std::map<int32_t, bool> next;
    for (int i = 0; i < snapshot.toggleCount && i < EngineSnapshot::kMaxBlocks; ++i)
        next[snapshot.toggleIds[i]] = snapshot.toggleStates[i] != 0;

    const juce::ScopedLock lock(documentLock);
    for (const auto& [id, state] : next)
    {
        const auto previous = toggleStates.find(id);
        if (previous == toggleStates.end() || previous->second == state)
            continue;
        const auto key = blockKeys.find(id);
        if (key == blockKeys.end())
            continue;
        auto blocks = patchDocument.find("blocks");
        if (blocks == patchDocument.end() || !blocks->is_array())
            continue;
        for (auto& block : *blocks)
        {
            if (!block.is_object() || block.value("id", std::string()) != key->second)
                continue;
            if (!block.contains("params") || !block["params"].is_object())
                block["params"] = Json::object();
            block["params"]["logic"] = state;
            queueParamChange(id, "logic", state ? 1.0 : 0.0);
            break;
        }
    }
    toggleStates = std::move(next);
}

} // namespace veskmurl::plugin
