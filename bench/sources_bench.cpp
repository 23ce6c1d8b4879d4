// How many times faster than real time the engine renders a patch holding every source type,
// each with sounding voices and one effect after it.
#include "../tests/engine/CommandBuilders.h"
#include "RealTimeRender.h"
#include "veskmurl/Engine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace veskmurl::dsp;

namespace {

// Builds a top engine with ten source-and-effect chains, one of them a stage with its own inner
// engine, and times their rendering in 512-frame blocks. Blocks are added through commands, but
// voices are written straight into the nodes, so the patch needs no controller. The blocks, the
// sample, the inner engine and one untimed block all come before the voices.
constexpr int kRate = 48000;
constexpr int kBlock = 512; // a typical host buffer
constexpr int kVoices = 3;  // a small chord on every played source

// Voices sounding as a note start leaves them, pitched a third apart.
void startVoices(Engine& e, int32_t id)
{
    // findSlot gives -1 for an unknown id and the result is used as an index, so the block must
    // already have been added.
    const int slot = e.findSlot(id);
    Node& node = e.nodes[slot];
    const bool pitched = node.type == SourceTone || node.type == SourceWavetable;
    for (int v = 0; v < kVoices; ++v)
    {
        Voice& voice = node.voices[v];
        voice.active = 1;
        voice.controller = 1;
        voice.note = 60 + 4 * v;
        voice.startStamp = static_cast<uint64_t>(v + 1);
        voice.stage = EnvelopeStage::Attack;
        // Tone and wavetable take Hz, the others a playback ratio: v = 1 gives about 277.2 Hz or
        // 1.26.
        voice.frequency = pitched ? 220.0 * std::pow(2.0, v / 3.0) : std::pow(2.0, v / 3.0);
        voice.samplePlaying = 1;
        // Binds the oscillator to the frequency just set, so it comes last.
        e.setupOscillator(slot, v);
    }
}

void BM_RenderEverySource(benchmark::State& state)
{
    EngineConfig config;
    config.sampleRate = kRate;
    config.seed = 1;
    config.microphoneFollowsInput = false;
    auto top = Engine::create(config);
    config.inner = true;
    config.parent = top.get();
    auto inner = Engine::create(config);

    const uint16_t sources[] = { SourceAudioIn, SourceMicrophone, SourceNoise, SourceTone, SourceWavetable,
                                 SourceSample, SourceRecorder, SourceSampleGen, SourceGranular, SourceStage };
    const uint16_t effects[] = { FxFilter, FxDistortion, FxVolume, FxEq, FxBitCrusher };
    std::vector<float> sample(static_cast<size_t>(kRate) * 4);
    for (size_t i = 0; i < sample.size(); ++i)
        sample[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.01) * 0.5);
    SampleView view;
    view.left = sample.data();
    view.frames = static_cast<uint32_t>(sample.size());

    int32_t id = 1;
    for (int k = 0; k < 10; ++k)
    {
        // The effect sits 3 units from its source, inside the 6-unit catchment, while the next
        // source is 37 units further on, so the chains stay separate.
        const double x = k * 40.0;
        top->apply(harness::add(id, sources[k], x, 0));
        top->apply(harness::add(id + 100, effects[k % 5], x + 3.0, 0));
        top->attachSample(id, view);
        ++id;
    }
    top->attachInner(10, inner.get());
    for (int chain = 0; chain < 2; ++chain)
        inner->apply(harness::add(1 + chain, SourceTone, chain * 40.0, 0));

    std::vector<float> in(kBlock), outL(kBlock), outR(kBlock);
    for (int i = 0; i < kBlock; ++i)
        in[static_cast<size_t>(i)] = static_cast<float>(std::sin(i * 0.05) * 0.3);
    top->process(in.data(), in.data(), outL.data(), outR.data(), kBlock);
    // Stops at id 9: the stage, id 10, sounds through the inner engine's two tones, whose voices
    // are started below.
    for (int32_t block = 1; block < 10; ++block)
        startVoices(*top, block);
    for (int32_t block = 1; block <= 2; ++block)
        startVoices(*inner, block);

    bench::renderInRealTime(state, *top, in, kBlock, kRate);
}

BENCHMARK(BM_RenderEverySource)->UseRealTime()->MinTime(1.0);

} // namespace
