#pragma once
// Decoded sample audio with its peak overview, shared between the loader, the processor's kept
// samples and the engines that read it (through raw channel pointers, for as long as the processor
// keeps its shared pointer). The audio is never written after decoding.
#include <juce_audio_basics/juce_audio_basics.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veskmurl::plugin {

/// The longest sample a block can hold: 10 minutes at 48 kHz.
inline constexpr int64_t kMaxSampleFrames = 28'800'000;
/// Values in the peak overview sent to the page.
inline constexpr int kMaxPeakValues = 4000;

struct LoadedSample
{
    juce::AudioBuffer<float> audio; // 1 or 2 channels
    double sampleRate = 48000.0;
    double duration = 0.0;          // seconds
    nlohmann::json meta;            // the sample's reference, as the patch stores it
    std::string key;                // track key: "file:" + file name, or "freesound:" + id
    std::vector<float> peaks;       // min(frames, 4000) bin peaks over all channels
};

using SamplePtr = std::shared_ptr<LoadedSample>;

/// Completion of a load, on the message thread: the sample, or null and an error text.
using SampleCallback = std::function<void(SamplePtr sample, const std::string& error)>;

} // namespace veskmurl::plugin
