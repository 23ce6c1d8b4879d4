// The audio callback's cost at 48 kHz and 128-frame blocks: the demo patch, and eight MPE controller
// blocks played by a dense host MIDI stream. The counter "budget_percent" is the time one callback
// takes as a percentage of the 2.67 ms the block lasts.
#include "processor/VeskMurlProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

constexpr double kRate = 48000.0;
constexpr int kFrames = 128;

// Times each callback alone (what `prepare` does before it is not counted) and reports the time
// as a share of the audio it rendered.
void timeCallbacks(benchmark::State& state, veskmurl::plugin::VeskMurlProcessor& processor,
                   juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const std::function<void()>& prepare)
{
    double callbackSeconds = 0.0;
    for (auto _ : state)
    {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock(buffer, midi);
        callbackSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
        while (processor.takeSnapshot() != nullptr) {}
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * kFrames / kRate;
    state.counters["budget_percent"] = 100.0 * callbackSeconds / audioSeconds;
}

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

    timeCallbacks(state, *processor, buffer, midi, [] {});
}

// Eight input.midi-controller blocks in MPE mode, each beside a tone; every callback brings a note
// on and off, a bend, channel pressure and timbre on each of eight member channels.
void callbackForEightMpeControllers(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<veskmurl::plugin::VeskMurlProcessor>();
    processor->prepareToPlay(kRate, kFrames);
    std::string blob = R"({"blocks":[)";
    for (int i = 0; i < 8; ++i)
        blob += (i > 0 ? "," : "") + std::string(R"({"id":"m)") + std::to_string(i) + R"(","type":"input.midi-controller","x":)"
                + std::to_string(40 * i) + R"(,"y":0,"params":{"mpe":true,"isPolyphonic":true}},{"id":"t)" + std::to_string(i)
                + R"(","type":"source.tone","x":)" + std::to_string(40 * i + 3) + R"(,"y":0})";
    blob += "]}";
    processor->setStateInformation(blob.data(), static_cast<int>(blob.size()));

    juce::AudioBuffer<float> buffer(2, kFrames);
    juce::MidiBuffer midi;
    midi.ensureSize(8192);
    int step = 0;
    timeCallbacks(state, *processor, buffer, midi, [&] {
        midi.clear();
        for (int channel = 2; channel <= 9; ++channel)
        {
            const int note = 48 + (step + channel) % 24;
            midi.addEvent(juce::MidiMessage::noteOn(channel, note, 0.8f), 0);
            midi.addEvent(juce::MidiMessage::pitchWheel(channel, (step * 523 + channel * 97) % 16384), 16);
            midi.addEvent(juce::MidiMessage::channelPressureChange(channel, (step + channel) % 128), 32);
            midi.addEvent(juce::MidiMessage::controllerEvent(channel, 74, (step * 3) % 128), 48);
            midi.addEvent(juce::MidiMessage::noteOff(channel, 48 + (step + channel + 23) % 24), 64);
        }
        ++step;
    });
}

} // namespace

BENCHMARK(callbackForTheDemoPatch)->UseRealTime()->MinTime(2.0);
BENCHMARK(callbackForEightMpeControllers)->UseRealTime()->MinTime(2.0);
BENCHMARK_MAIN();
