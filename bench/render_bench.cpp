// How many times faster than real time the engine renders a reference patch.
#include "../tests/engine/CommandBuilders.h"
#include "RealTimeRender.h"
#include "veskmurl/Engine.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace veskmurl::dsp;

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512; // a typical host buffer

// Sixteen chains of a source and three effects, with the power and listener blocks a busy stage
// holds, and one stage block with its inner engine.
void buildReferencePatch(Engine& top, Engine& inner)
{
    const uint16_t sources[] = { SourceTone, SourceWavetable, SourceNoise, SourceAudioIn };
    const uint16_t effects[] = { FxFilter, FxReverb, FxStereoDelay, FxChorus, FxCompressor, FxPhaser };
    int32_t id = 1;
    for (int chain = 0; chain < 16; ++chain)
    {
        const double x = (chain % 4) * 40.0, y = (chain / 4) * 40.0;
        top.apply(harness::add(id++, sources[chain % 4], x, y));
        for (int k = 0; k < 3; ++k)
            top.apply(harness::add(id++, effects[(chain + k) % 6], x + 3.0 + k, y + 1.0));
        top.apply(harness::add(id++, PowerEmitter, x - 3.0, y));
        top.apply(harness::add(id++, PowerSoundLaser, x, y - 3.0));
    }
    top.apply(harness::add(id, SourceStage, 200, 200));
    top.attachInner(id, &inner);
    for (int chain = 0; chain < 4; ++chain)
    {
        inner.apply(harness::add(1 + 2 * chain, SourceTone, chain * 40.0, 0));
        inner.apply(harness::add(2 + 2 * chain, FxFilter, chain * 40.0 + 3.0, 0));
    }
}

void BM_RenderReferencePatch(benchmark::State& state)
{
    EngineConfig config;
    config.sampleRate = kRate;
    config.seed = 1;
    auto top = Engine::create(config);
    config.inner = true;
    config.parent = top.get();
    auto inner = Engine::create(config);
    buildReferencePatch(*top, *inner);

    std::vector<float> in(kBlock, 0.1f);
    bench::renderInRealTime(state, *top, in, kBlock, kRate);
}

BENCHMARK(BM_RenderReferencePatch)->UseRealTime()->MinTime(1.0);

} // namespace
