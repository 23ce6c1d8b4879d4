// Filling engines that are being built: the command lists of a loaded patch go into new engines,
// and every stage gets its own inner engine bound to the top engine.
#include <exception>

#include "veskmurl/Engine.h"
#include "veskmurl/Patch.h"

namespace veskmurl::patch {

bool pushCommands(dsp::Engine& engine, const std::vector<dsp::Command>& commands)
{
    bool all = true;
    for (const dsp::Command& c : commands)
    {
        if (engine.push(c))
            continue;
        // The engine does not render yet, so emptying its ring here changes nothing but when the
        // queued commands apply: they apply in the same order as at the first tick.
        engine.drainCommands();
        if (!engine.push(c))
            all = false; // the ring is held up by a command due later: nothing more can be done
    }
    return all;
}

InnerEngines buildInnerEngines(dsp::Engine& top, const Loaded& loaded, int32_t sampleRate)
{
    InnerEngines result;
    // The stage blocks must exist before inner engines can be bound to them.
    top.drainCommands();
    try
    {
        for (const Loaded::Stage& stage : loaded.stages)
        {
            // A block that cannot hold an inner engine costs nothing: no engine is built for it.
            if (!stage.patch || !top.canHoldInner(stage.block))
                continue;
            dsp::EngineConfig config;
            config.sampleRate = sampleRate;
            config.seed = loaded.seed;
            config.masterCompressor = true;
            config.microphoneFollowsInput = false;
            config.inner = true;
            config.parent = &top;
            std::unique_ptr<dsp::Engine> inner = dsp::Engine::create(config);
            if (!inner)
                continue;
            pushCommands(*inner, stage.patch->commands);

            // The map's entry is made before binding, so nothing can fail between binding an
            // engine and taking ownership of it.
            auto [entry, fresh] = result.try_emplace(stage.block);
            if (top.attachInner(stage.block, inner.get()))
                entry->second = std::move(inner); // an engine stored before under this id is no longer bound
            else if (fresh)
                result.erase(entry);
        }
    }
    catch (const std::exception&)
    {
        // Out of memory: the stages built so far are kept, the rest stay empty.
    }
    return result;
}

} // namespace veskmurl::patch
