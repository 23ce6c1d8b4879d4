#pragma once
// Small helpers shared by the engine tests: building engines and commands, rendering, reading events.
#include "CommandBuilders.h"
#include "veskmurl/Engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace veskmurl::dsp::harness {

inline std::unique_ptr<Engine> makeEngine(int rate = 48000, bool inner = false, const Engine* parent = nullptr,
                                          bool compressor = true, uint64_t seed = 1)
{
    EngineConfig config;
    config.sampleRate = rate;
    config.seed = seed;
    config.masterCompressor = compressor;
    config.inner = inner;
    config.parent = parent;
    auto engine = Engine::create(config);
    EXPECT_NE(engine, nullptr);
    return engine;
}

/// The node of block `id`, which must be on the engine.
inline Node& node(Engine& engine, int32_t id) { return engine.nodes[engine.findSlot(id)]; }

/// Renders `frames` frames in calls of `callSize` with a constant input; returns the left output.
inline std::vector<float> render(Engine& engine, int frames, float input = 0.0f, int callSize = 512,
                                 std::vector<float>* right = nullptr)
{
    std::vector<float> in(static_cast<size_t>(frames), input), outL(static_cast<size_t>(frames)), outR(static_cast<size_t>(frames));
    for (int done = 0; done < frames;)
    {
        const int n = std::min(callSize, frames - done);
        engine.process(in.data() + done, in.data() + done, outL.data() + done, outR.data() + done, static_cast<uint32_t>(n));
        done += n;
    }
    if (right != nullptr)
        *right = outR;
    return outL;
}

inline std::vector<EngineEvent> eventList(const Engine& engine)
{
    return std::vector<EngineEvent>(engine.events, engine.events + engine.eventCount);
}

} // namespace veskmurl::dsp::harness
