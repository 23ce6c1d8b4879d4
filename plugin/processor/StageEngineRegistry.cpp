/*
 * Makes a stage's inner engine on first demand and keeps it alive while the top engine may still
 * point to it. Removal only moves the engine to the retired list; the next creation frees it, once
 * the top engine has drained its commands.
 */
#include "StageEngineRegistry.h"

namespace veskmurl::plugin {

dsp::Engine* StageEngineRegistry::find(uint32_t stage) const
{
    if (stage == 0)
        return nullptr;
    const auto found = engines.find(stage);
    return found != engines.end() ? found->second.get() : nullptr;
}

dsp::Engine* StageEngineRegistry::getOrCreate(dsp::Engine& top, uint32_t stage, dsp::EngineConfig config,
                                              const std::function<void(bool)>& suspend)
{
    if (dsp::Engine* existing = find(stage))
        return existing;

    config.inner = true;
    config.parent = &top;
    // Built before processing is suspended: construction takes long and allocates.
    EnginePtr inner = dsp::Engine::create(config);
    if (inner == nullptr)
        return nullptr;

    suspend(true);
    // A stage block added in the same batch of page commands must exist before the attachment.
    top.drainCommands();
    // Pointers are compared because the same stage id may meanwhile hold a newer engine.
    for (auto it = retired.begin(); it != retired.end();)
    {
        if (top.findInner(static_cast<int32_t>(it->first)) != it->second.get())
            it = retired.erase(it);
        else
            ++it;
    }
    const bool attached = top.attachInner(static_cast<int32_t>(stage), inner.get());
    suspend(false);

    // The registry does not own the new engine yet, so returning here destroys it.
    if (!attached)
        return nullptr;
    innerKeys[stage].clear();
    dsp::Engine* result = inner.get();
    engines[stage] = std::move(inner);
    return result;
}

void StageEngineRegistry::remove(uint32_t stage)
{
    const auto found = engines.find(stage);
    if (found != engines.end())
    {
        // Moving the pointer leaves the engine at its address, so the top engine's reference stays
        // valid.
        retired.emplace_back(stage, std::move(found->second));
        engines.erase(found);
    }
    innerKeys.erase(stage);
}

} // namespace veskmurl::plugin
