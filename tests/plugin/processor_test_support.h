#pragma once
// Helpers of the headless processor tests: a processor made under a chosen wrapper type, a play
// head the test sets, a log capture and block rendering.
#include "processor/Log.h"
#include "processor/VeskMurlProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace veskmurl::plugin::test {

inline std::unique_ptr<VeskMurlProcessor> makeProcessor(juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(type);
    auto processor = std::make_unique<VeskMurlProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void set(bool playing, juce::Optional<double> bpm, juce::Optional<double> ppq)
    {
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        position = info;
    }
};

/// Collects the log lines written while it lives.
class LogCapture
{
public:
    LogCapture()
        : writer([this](const juce::String& line) {
              const std::lock_guard<std::mutex> lock(mutex);
              lines.push_back(line);
          })
    {
    }

    std::vector<juce::String> get()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

    bool contains(const juce::String& line)
    {
        for (const auto& l : get())
            if (l == line)
                return true;
        return false;
    }

private:
    std::mutex mutex;
    std::vector<juce::String> lines;
    ScopedLogWriter writer;
};

/// The state blob as text.
inline std::string stateText(VeskMurlProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block.toString().toStdString();
}

inline void setState(VeskMurlProcessor& processor, const std::string& text)
{
    processor.setStateInformation(text.data(), static_cast<int>(text.size()));
}

/// Index of the first frame of `channel` whose magnitude is above `threshold`, or -1.
inline int firstSounding(const juce::AudioBuffer<float>& buffer, int channel, float threshold = 1.0e-6f)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs(buffer.getSample(channel, i)) > threshold)
            return i;
    return -1;
}

/// One main-bus layout a processor is asked about, and whether it must accept it.
struct LayoutCase
{
    juce::AudioChannelSet input, output;
    bool supported;
};

/// Checks every case against the processor's bus-layout rule.
template <size_t N>
inline void expectLayouts(VeskMurlProcessor& processor, const LayoutCase (&cases)[N])
{
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

} // namespace veskmurl::plugin::test
