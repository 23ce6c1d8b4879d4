// Whole-patch changes: a complete new top engine and new inner engines are built from the document
// off the audio thread and swapped in while processing is suspended.
#include "VeskMurlProcessor.h"

#include "Log.h"
#include "SuspendBracket.h"

#include <veskmurl/Patch.h>

#include <cmath>

namespace veskmurl::plugin {
namespace {

template <typename Key, typename Value>
std::map<Value, Key> inverted(const std::map<Key, Value>& map)
{
    std::map<Value, Key> out;
    for (const auto& [key, value] : map)
        out.emplace(value, key);
    return out;
}

} // namespace

void VeskMurlProcessor::rebuildEngine()
{
    const double rate = sampleRate.load();
    if (!(rate > 0.0))
        return;

    // Held for the whole rebuild: a host thread restoring a state and the message thread applying a
    // patch or page commands never interleave their edits of the document, keys and engines.
    const juce::ScopedLock lock(documentLock);

    patch::Loaded loaded;
    std::string error;
    if (!patch::parsePatch(patchDocument, loaded, error))
    {
        logMessage("patch: not loaded: " + juce::String(error));
        loaded = patch::Loaded {};
    }
    for (const auto& warning : loaded.warnings)
        logMessage("patch: " + juce::String(warning));

    dsp::EngineConfig config;
    config.sampleRate = static_cast<int32_t>(std::lround(rate));
    config.seed = loaded.seed;
    config.masterCompressor = true;
    config.microphoneFollowsInput = true;
    config.inner = false;
    config.parent = nullptr;
    std::unique_ptr<dsp::Engine> next = dsp::Engine::create(config);

    StageEngineRegistry registry;
    if (next != nullptr)
    {
        // Drained whenever the ring fills, so a patch of more than 1,024 commands loads whole.
        patch::pushCommands(*next, loaded.commands);
        next->drainCommands();

        for (auto& [stage, inner] : patch::buildInnerEngines(*next, loaded, config.sampleRate))
            registry.engines[static_cast<uint32_t>(stage)] = std::move(inner);
        for (const auto& stage : loaded.stages)
            if (registry.find(static_cast<uint32_t>(stage.block)) != nullptr && stage.patch != nullptr)
                registry.innerKeys[static_cast<uint32_t>(stage.block)] = inverted(stage.patch->ids);
    }
    else
    {
        logMessage(juce::String(kKindTag) + ": no engine at " + formatDecimal(rate) + " Hz");
    }

    seed = loaded.seed;
    blockKeys = inverted(loaded.ids);

    {
        SuspendBracket bracket(*this);
        std::swap(engine, next);
        stageEngines = std::move(registry);
        stageView.exchange(0);
        // The new patch sets the transport's starting point: a host without tempo keeps the patch's
        // tempo, and power mode 2 sends the current world power to the new engine.
        lastTempo = engine != nullptr ? engine->tempo : 0.0;
        lastWorldPower = -1;
        // The slots name block ids of the old engine; none may reach the new one before
        // rebuildAutomation has mapped them again.
        automationSlots = {};
        samples.attachments.clear(); // every kept sample is attached to the new engines below
    }

    rebuildAutomation();
    attachLoadedSamples();
    next.reset(); // the old top engine, no longer rendered
}

dsp::Engine* VeskMurlProcessor::stageEngineFor(uint32_t stage)
{
    const juce::ScopedLock lock(documentLock);
    if (engine == nullptr || stage == 0)
        return nullptr;
    dsp::EngineConfig config;
    config.sampleRate = static_cast<int32_t>(std::lround(sampleRate.load()));
    config.seed = seed;
    config.masterCompressor = true;
    config.microphoneFollowsInput = true;
    // Restores the suspension it found, like every other bracket of the processor.
    bool wasSuspended = false;
    const auto suspend = [this, &wasSuspended](bool on) {
        if (on)
        {
            wasSuspended = isSuspended();
            suspendProcessing(true);
        }
        else
            suspendProcessing(wasSuspended);
    };
    return stageEngines.getOrCreate(*engine, stage, config, suspend);
}

void VeskMurlProcessor::setStageView(uint32_t stage)
{
    const juce::ScopedLock lock(documentLock);
    const bool shown = stage != 0 && stageEngineFor(stage) != nullptr;
    stageView.exchange(shown ? stage : 0);
}

} // namespace veskmurl::plugin
