#pragma once
// The render loop every engine benchmark times: host-sized blocks with the event log emptied after
// each one (as the processor does), reported as seconds of audio per second of wall time.
#include "veskmurl/Engine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace veskmurl::dsp::bench {

inline void renderInRealTime(benchmark::State& state, Engine& engine, const std::vector<float>& input, int blockFrames,
                             int sampleRate)
{
    std::vector<float> outLeft(static_cast<size_t>(blockFrames)), outRight(static_cast<size_t>(blockFrames));
    int64_t frames = 0;
    for (auto _ : state)
    {
        engine.process(input.data(), input.data(), outLeft.data(), outRight.data(), static_cast<uint32_t>(blockFrames));
        engine.eventCount = 0;
        benchmark::DoNotOptimize(outLeft.data());
        frames += blockFrames;
    }
    // The real-time factor.
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(frames) / sampleRate, benchmark::Counter::kIsRate);
}

} // namespace veskmurl::dsp::bench
