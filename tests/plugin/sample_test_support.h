#pragma once
// Helpers of the sample tests: the message loop driven by hand, fixture audio files written by
// the tests themselves, and a scratch folder that is removed again.
#include "message_loop.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace veskmurl::plugin::test {

/// Runs the message loop until `done` or the time-out (a safety net, never the expected path).
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    dispatchMessagesUntil(done, timeoutMs);
    return done();
}

/// Runs the messages already posted (and those they post), without waiting for new ones.
inline void drainMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

/// A folder of its own under the temporary folder, deleted with everything in it afterwards.
struct ScratchFolder
{
    juce::File folder = juce::File::createTempFile("vm-samples");
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File operator[](const juce::String& relative) const { return folder.getChildFile(relative); }
};

/// Writes a 32-bit float WAV whose sample (channel, frame) is value(channel, frame).
inline void writeTestWav(const juce::File& file, int channels, int frames, double rate,
                         const std::function<float(int, int)>& value)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::AudioBuffer<float> audio(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample(c, i, value(c, i));
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    ASSERT_TRUE(stream->openedOk());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, static_cast<unsigned>(channels), 32, {}, 0));
    ASSERT_NE(writer, nullptr);
    stream.release();
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, frames));
}

/// A WAV of `frames` frames of a 440 Hz sine at amplitude 0.5 in every channel.
inline void writeSineWav(const juce::File& file, int channels, int frames, double rate = 48000.0)
{
    writeTestWav(file, channels, frames, rate, [rate](int, int i) {
        return 0.5f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));
    });
}

/// The bytes of a file as a vector.
inline std::vector<uint8_t> bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    const auto* data = static_cast<const uint8_t*>(block.getData());
    return { data, data + block.getSize() };
}

} // namespace veskmurl::plugin::test
