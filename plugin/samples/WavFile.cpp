/*
 * Writes float channels to a time-stamped 24-bit WAV file. The public function checks the
 * channels, collects their data pointers and picks an unused name; the helper opens the stream,
 * hands it to a JUCE writer and writes every frame in one call. A failure in the helper ends in
 * the same place, where the partial file is deleted and the path logged.
 */
#include "WavFile.h"

#include "processor/Log.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace veskmurl::plugin {
namespace {

constexpr int kWriteBufferBytes = 16384;
constexpr int kBitsPerSample = 24;

bool writeFrames(const juce::File& file, const std::vector<const float*>& channels, int frames, double sampleRate)
{
    auto stream = std::make_unique<juce::FileOutputStream>(file, kWriteBufferBytes);
    if (!stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(channels.size()), kBitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    // createWriterFor takes the stream over only when it succeeds, so on the null return above the
    // unique_ptr still has to free it.
    stream.release(); // the writer owns it now
    const bool written = writer->writeFromFloatArrays(channels.data(), static_cast<int>(channels.size()), frames);
    writer.reset(); // finishes the header and closes the file
    return written;
}

} // namespace

juce::File writeWavFile(const juce::File& folder, const juce::String& prefix,
                        const std::vector<const std::vector<float>*>& channels, double sampleRate, juce::Time time)
{
    if (channels.empty() || channels.front() == nullptr || channels.front()->empty())
        return {};
    const size_t frames = channels.front()->size();
    std::vector<const float*> pointers;
    for (const auto* channel : channels)
    {
        // The first channel sets the length: a longer channel is cut to it, while a shorter one
        // would be read past its end.
        if (channel == nullptr || channel->size() < frames)
            return {};
        pointers.push_back(channel->data());
    }

    const auto file = folder.getNonexistentChildFile(prefix + " " + time.formatted("%Y-%m-%d %H-%M-%S"), ".wav", false);
    // The writer counts frames in an int, so a longer recording fails here before a file is
    // opened.
    if (frames <= static_cast<size_t>(std::numeric_limits<int>::max())
        && writeFrames(file, pointers, static_cast<int>(frames), sampleRate))
        return file;
    file.deleteFile();
    logMessage("could not write " + file.getFullPathName());
    return {};
}

} // namespace veskmurl::plugin
