// Snapshots of the engine shown (the top engine or the inner engine of the open stage), taken on
// the rendering thread, and the toggle states the editor carries back into the document.
#include "VeskMurlProcessor.h"

#include <cstring>

namespace veskmurl::plugin {
namespace {

constexpr uint16_t kToggleType = 41; // power.toggle

// publishSnapshot gives the exporters a pointer to the first member of the first record, and they
// fill the array as one flat run of numbers. Padding or an added field would shift every record
// after the first.
static_assert(sizeof(SnapshotParticle) == 3 * sizeof(float), "particles are exported as x, y, size");
static_assert(sizeof(SnapshotBeam) == 4 * sizeof(float), "beams are exported as x1, y1, x2, y2");
static_assert(sizeof(SnapshotConnection) == 2 * sizeof(int32_t), "connections are exported as id pairs");
static_assert(EngineSnapshot::kMaxPlayheads == dsp::kExportedPlayheads, "the page's playhead limit");
static_assert(EngineSnapshot::kMaxMonitors == dsp::kExportedMonitors, "the page's monitor limit");

} // namespace

// Fills the writer's slot in place and publishes it last, so the reader never sees a half-written
// snapshot. Slots are recycled and still hold an older snapshot, so every count is set anew, and
// entries past a count are leftovers.
void VeskMurlProcessor::publishSnapshot()
{
    EngineSnapshot& s = snapshots.writeSlot();
    // fetch_add returns the value before the increment, so the first snapshot gets sequence 1.
    s.sequence = static_cast<int64_t>(snapshotSequence.fetch_add(1) + 1);

    // The open stage's inner engine when it exists, else the top engine.
    dsp::Engine* shown = engine.get();
    // Stays 0 when the open stage has no inner engine, so the view always names the engine that
    // was really exported.
    s.view = 0;
    if (const uint32_t stage = stageView.load(); stage != 0)
        if (dsp::Engine* inner = engine->findInner(static_cast<int32_t>(stage)))
        {
            shown = inner;
            s.view = static_cast<int32_t>(stage);
        }

    s.particleCount = dsp::exportParticles(*shown, &s.particles[0].x, EngineSnapshot::kMaxParticles);
    s.poweredCount = dsp::exportPowered(*shown, reinterpret_cast<uint32_t*>(s.powered), EngineSnapshot::kMaxBlocks);
    s.beamCount = dsp::exportBeams(*shown, &s.beams[0].x1, nullptr, EngineSnapshot::kMaxBeams);

    s.toggleCount = 0;
    for (int slot = 0; slot < dsp::kMaxNodes; ++slot)
    {
        const auto& node = shown->nodes[slot];
        if (node.inUse && node.type == kToggleType)
        {
            s.toggleIds[s.toggleCount] = node.id;
            s.toggleStates[s.toggleCount] = node.params[0] != 0.0 ? 1 : 0;
            ++s.toggleCount;
        }
    }

    dsp::Playhead playheads[EngineSnapshot::kMaxPlayheads];
    s.playheadCount = shown->exportPlayheads(playheads, EngineSnapshot::kMaxPlayheads);
    for (int i = 0; i < s.playheadCount; ++i)
        s.playheads[i] = { static_cast<float>(playheads[i].block), playheads[i].position };

    dsp::MonitorRecord monitors[EngineSnapshot::kMaxMonitors];
    s.monitorCount = shown->exportMonitors(monitors, EngineSnapshot::kMaxMonitors);
    for (int i = 0; i < s.monitorCount; ++i)
    {
        s.monitors[i].block = static_cast<float>(monitors[i].block);
        std::memcpy(s.monitors[i].values, monitors[i].values, sizeof(s.monitors[i].values));
    }

    s.connectionCount = shown->exportConnections(&s.connections[0].from, EngineSnapshot::kMaxConnections);

    snapshots.publish();
}

void VeskMurlProcessor::syncToggleStates(const EngineSnapshot& snapshot)
{
    // Block ids inside a stage are numbered apart from the top-level ids in blockKeys. Returning
    // early also keeps the last top-level states for comparison once the top level is shown again.
    if (snapshot.view != 0)
        return;
    std::map<int32_t, bool> next;
    for (int i = 0; i < snapshot.toggleCount && i < EngineSnapshot::kMaxBlocks; ++i)
        next[snapshot.toggleIds[i]] = snapshot.toggleStates[i] != 0;

    const juce::ScopedLock lock(documentLock);
    for (const auto& [id, state] : next)
    {
        const auto previous = toggleStates.find(id);
        // A toggle seen for the first time only sets the baseline. If id 7 is new and on, nothing
        // is written; if the next snapshot has it off, "logic" becomes false and 0.0 is queued for
        // the page.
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
            // Indexing a JSON number or string by name throws, so such a "params" is replaced by
            // an empty object first.
            if (!block.contains("params") || !block["params"].is_object())
                block["params"] = Json::object();
            block["params"]["logic"] = state;
            queueParamChange(id, "logic", state ? 1.0 : 0.0);
            break;
        }
    }
    // Replacing the whole map forgets toggles missing from this snapshot, so an id that returns
    // later starts with a new baseline.
    toggleStates = std::move(next);
}

} // namespace veskmurl::plugin
