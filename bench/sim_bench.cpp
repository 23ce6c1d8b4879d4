// Render cost of a busy self-playing world: emitters keeping the particle pool near its limit,
// prisms splitting particles and beams, turning lasers, logic and gates. Reported as a ratio to
// real time (audio seconds rendered per second of wall time).
#include "../tests/engine/BusyPatch.h"
#include "RealTimeRender.h"
#include "veskmurl/Engine.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace veskmurl::dsp;

void BM_BusyWorldRender(benchmark::State& state)
{
    constexpr int kRate = 48000;
    constexpr int kBlock = 512;
    EngineConfig config;
    config.sampleRate = kRate;
    config.seed = 7;
    auto engine = Engine::create(config);
    busy::buildBusyPatch(*engine);
    std::vector<float> in(kBlock), outL(kBlock), outR(kBlock);
    for (int i = 0; i < kBlock; ++i)
        in[static_cast<size_t>(i)] = 0.8f * static_cast<float>(portableSin(i * 0.05));

    // Let the pool fill before measuring.
    for (int i = 0; i < kRate * 8 / kBlock; ++i)
    {
        engine->process(in.data(), in.data(), outL.data(), outR.data(), kBlock);
        engine->eventCount = 0;
    }

    bench::renderInRealTime(state, *engine, in, kBlock, kRate);
    state.counters["particles"] = engine->particleCount;
    state.counters["beams"] = engine->beamCount;
}
BENCHMARK(BM_BusyWorldRender)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
