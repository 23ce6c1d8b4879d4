// The audio callback's cost for the demo patch at 48 kHz and 128-frame blocks. The counter
// "budget_percent" is the time one callback takes as a percentage of the 2.67 ms the block lasts.
#include "processor/VeskMurlProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr double kRate = 48000.0;
constexpr int kFrames = 128;

void callbackForTheDemoPatch(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<veskmurl::plugin::VeskMurlProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor->prepareToPlay(kRate, kFrames);

    juce::AudioBuffer<float> buffer(2, kFrames);
    juce::MidiBuffer midi;
    // Two seconds in, the laser has swept over the tones and the world is busy.
    for (int i = 0; i < static_cast<int>(2.0 * kRate / kFrames); ++i)
        processor->processBlock(buffer, midi);

    double callbackSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        processor->processBlock(buffer, midi);
        callbackSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
        while (processor->takeSnapshot() != nullptr) {}
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * kFrames / kRate;
    state.counters["budget_percent"] = 100.0 * callbackSeconds / audioSeconds;
}

} // namespace

BENCHMARK(callbackForTheDemoPatch)->UseRealTime()->MinTime(2.0);
BENCHMARK_MAIN();
