// Engine host of the WebAssembly build: creation, inner engines on demand, the viewed engine.
#include "wasm/EngineHost.h"

#include <new>

namespace veskmurl::dsp {

namespace {

// Owns the top engine and builds inner engines when a stage is first requested. The host's map
// owns the inner engines, while the top engine is handed raw pointers through attachInner, so
// stageEngine and viewedEngine compare both sides before using an entry. Inner engines get the
// host's sample rate and seed.
EngineConfig hostConfig(const EngineHost& host, const Engine* parent)
{
    EngineConfig config;
    config.sampleRate = host.sampleRate;
    config.seed = host.seed;
    config.masterCompressor = true;
    config.microphoneFollowsInput = false;
    config.inner = parent != nullptr;
    config.parent = parent;
    return config;
}

} // namespace

// Returns null for an unsupported rate or a failed creation, so a returned host has an engine.
std::unique_ptr<EngineHost> makeEngineHost(int32_t sampleRate, uint64_t seed)
{
    if (!Engine::supportsSampleRate(sampleRate))
        return nullptr;
    std::unique_ptr<EngineHost> host(new (std::nothrow) EngineHost());
    if (!host)
        return nullptr;
    host->sampleRate = sampleRate;
    host->seed = seed;
    host->engine = Engine::create(hostConfig(*host, nullptr));
    if (!host->engine)
        return nullptr;
    return host;
}

Engine* stageEngine(EngineHost& host, int32_t stageId)
{
    Engine& top = *host.engine;
    // A stage block added just before is in the ring still.
    top.drainCommands();
    for (auto it = host.stages.begin(); it != host.stages.end();)
    {
        // Comparing pointers also catches an id that now belongs to another engine. Erasing
        // destroys the inner engine, and the returned iterator keeps the loop valid.
        if (top.findInner(it->first) != it->second.get())
            it = host.stages.erase(it);
        else
            ++it;
    }
    const auto found = host.stages.find(stageId);
    if (found != host.stages.end())
        return found->second.get();
    if (!top.canHoldInner(stageId))
        return nullptr;
    std::unique_ptr<Engine> inner = Engine::create(hostConfig(host, &top));
    // If attaching fails, the new engine is destroyed on return.
    if (!inner || !top.attachInner(stageId, inner.get()))
        return nullptr;
    // Taken before the move, which leaves inner empty.
    Engine* result = inner.get();
    host.stages.emplace(stageId, std::move(inner));
    return result;
}

Engine& viewedEngine(EngineHost& host)
{
    if (host.view != 0)
    {
        const auto found = host.stages.find(host.view);
        // A map entry may be stale until the next stageEngine call. The top engine is then
        // returned and view stays unchanged.
        if (found != host.stages.end() && host.engine->findInner(host.view) == found->second.get())
            return *found->second;
    }
    return *host.engine;
}

void renderHost(EngineHost& host, int32_t frames, bool withInput)
{
    if (frames <= 0)
        return;
    // A longer request is cut to kHostFrames, not rendered in several passes.
    const int32_t n = frames < kHostFrames ? frames : kHostFrames;
    host.engine->process(withInput ? host.inputLeft : nullptr, withInput ? host.inputRight : nullptr,
                         host.outputLeft, host.outputRight, static_cast<uint32_t>(n));
}

} // namespace veskmurl::dsp
