#pragma once
// What the fuzz targets share: engines built from a loaded patch, and rendering that stops the run
// at the first sample that is not finite. A crash, a sanitizer report, a run past -timeout or a
// non-finite sample is a finding.
#include "veskmurl/Engine.h"
#include "veskmurl/Patch.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace veskmurl::fuzz {

constexpr int kMaxCall = 4096;

/// Renders `frames` frames in calls of at most `callSize` (1..4096) with a quiet sine as input;
/// aborts on a non-finite output sample.
inline void renderChecked(dsp::Engine& engine, int frames, int callSize)
{
    static float input[kMaxCall], left[kMaxCall], right[kMaxCall];
    static bool inputReady = false;
    if (!inputReady)
    {
        for (int i = 0; i < kMaxCall; ++i)
            input[i] = static_cast<float>(0.25 * std::sin(i * 0.0575));
        inputReady = true;
    }
    const int call = callSize < 1 ? 1 : (callSize > kMaxCall ? kMaxCall : callSize);
    for (int done = 0; done < frames; done += call)
    {
        const int n = frames - done < call ? frames - done : call;
        engine.process(input, input, left, right, static_cast<uint32_t>(n));
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
            {
                std::fprintf(stderr, "non-finite output sample %d of a %d-frame call\n", i, n);
                std::abort();
            }
    }
}

/// A loaded patch as the processor builds it: a top engine with the master compressor, the
/// patch's commands and an inner engine for each stage. Null when the rate is refused.
struct BuiltPatch
{
    patch::InnerEngines inner;       // declared first: they outlive the top engine that renders them
    std::unique_ptr<dsp::Engine> top;
};

/// An engine of this rate kept for the whole run only to lend its read-only banks (tables and the
/// default impulse) to the engines of each input, which would otherwise spend most of the run
/// building the same banks again. The banks depend on the rate alone.
inline const dsp::Engine* bankLender(int32_t sampleRate)
{
    static std::unique_ptr<dsp::Engine> lenders[4];
    static int32_t rates[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        if (rates[i] == sampleRate)
            return lenders[i].get();
        if (rates[i] == 0)
        {
            dsp::EngineConfig config;
            config.sampleRate = sampleRate;
            lenders[i] = dsp::Engine::create(config);
            rates[i] = sampleRate;
            return lenders[i].get();
        }
    }
    return nullptr;
}

/// A top engine (not inner) that shares the banks of this rate's lender.
inline std::unique_ptr<dsp::Engine> makeTopEngine(dsp::EngineConfig config)
{
    config.inner = false;
    config.parent = bankLender(config.sampleRate);
    return dsp::Engine::create(config);
}

inline BuiltPatch buildPatch(const patch::Loaded& loaded, int32_t sampleRate)
{
    BuiltPatch built;
    dsp::EngineConfig config;
    config.sampleRate = sampleRate;
    config.seed = loaded.seed;
    config.masterCompressor = true;
    config.microphoneFollowsInput = true;
    built.top = makeTopEngine(config);
    if (built.top == nullptr)
        return built;
    patch::pushCommands(*built.top, loaded.commands);
    built.top->drainCommands();
    built.inner = patch::buildInnerEngines(*built.top, loaded, sampleRate);
    return built;
}

} // namespace veskmurl::fuzz
