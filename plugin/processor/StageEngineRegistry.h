#pragma once
// Owner of the inner engines of the top engine's stage blocks, with the block keys inside each
// stage. Replaced as a whole at every engine rebuild; between rebuilds a stage's engine is made on
// demand. Message thread (or the thread that rebuilds), never the audio thread.
#include <veskmurl/Engine.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace veskmurl::plugin {

struct StageEngineRegistry
{
    using EnginePtr = std::unique_ptr<dsp::Engine>;
    using KeyMap = std::map<int32_t, std::string>; // inner engine block id -> inner block key

    std::map<uint32_t, EnginePtr> engines;              // stage block id -> its inner engine
    std::vector<std::pair<uint32_t, EnginePtr>> retired; // removed stages the top engine may still hold
    std::map<uint32_t, KeyMap> innerKeys;                // stage block id -> its inner keys

    /// The inner engine of a stage block, or null (also for id 0).
    dsp::Engine* find(uint32_t stage) const;

    /// The stage's inner engine, made and attached to `top` when there is none yet (the
    /// configuration's inner flag and parent are set here). `suspend` brackets the attachment
    /// (true, then false). Null when `top` has no stage block with that id; nothing is left behind.
    dsp::Engine* getOrCreate(dsp::Engine& top, uint32_t stage, dsp::EngineConfig config,
                             const std::function<void(bool)>& suspend);

    /// Retires the stage's inner engine (the top engine may hold it until it has applied the
    /// removal) and forgets the stage's inner keys.
    void remove(uint32_t stage);
};

} // namespace veskmurl::plugin
