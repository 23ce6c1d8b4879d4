// Real-time ratios of the costliest per-sample effects: a live chain of one effect, rendered in
// host-sized blocks, next to the same chain without the effect.
#include "veskmurl/Catalogue.h"
#include "../tests/engine/CommandBuilders.h"
#include "RealTimeRender.h"
#include "veskmurl/Engine.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace veskmurl::dsp;

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512; // a typical host buffer

// state.range(0): the effect's type number, or -1 for the bare live chain.
void BM_EffectBlock(benchmark::State& state)
{
    EngineConfig config;
    config.sampleRate = kRate;
    config.seed = 1;
    config.masterCompressor = false;
    auto engine = Engine::create(config);
    engine->apply(harness::add(1, SourceAudioIn, 0.0, 0.0));
    if (state.range(0) >= 0)
        engine->apply(harness::add(2, static_cast<uint16_t>(state.range(0)), 3.0, 0.0));

    std::vector<float> in(kBlock), outL(kBlock), outR(kBlock);
    Pcg32 rng;
    rng.seed(5, kPcgDefaultStream);
    for (float& v : in)
        v = static_cast<float>(rng.nextUnit() - 0.5);
    engine->process(in.data(), in.data(), outL.data(), outR.data(), kBlock); // past the chain's fade-in
    bench::renderInRealTime(state, *engine, in, kBlock, kRate);
    state.SetLabel(state.range(0) >= 0 ? std::string(blockCatalogue[state.range(0)].id) : std::string("live chain alone"));
}

BENCHMARK(BM_EffectBlock)->Arg(-1)->Arg(FxPhaser)->Arg(FxAutoWah)->Arg(FxReverb)->UseRealTime()->MinTime(0.5);

} // namespace
