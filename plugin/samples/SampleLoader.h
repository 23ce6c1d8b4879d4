#pragma once
// Decodes local audio files and downloaded previews into LoadedSample objects on a pool of two
// worker threads and hands each result to the message thread. The jobs keep their own copies of
// what they need and never touch the processor; results arrive in the order jobs finish.
#include "LoadedSample.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace veskmurl::plugin {

/// The error of a file reference whose file was not found.
inline constexpr const char* kSampleFileNotFound = "file not found";

class SampleLoader
{
public:
    SampleLoader();
    /// Removes the queued jobs, asks the running ones to stop and waits for them (up to 5,000 ms).
    ~SampleLoader();

    /// Queues the decoding of `file`; `callback` runs on the message thread. Returns at once.
    void loadFile(const juce::File& file, SampleCallback callback);
    /// Queues the search for the file of a file reference (resolveSampleFile) and its decoding;
    /// the error is kSampleFileNotFound when no file is found.
    void loadReferencedFile(const nlohmann::json& ref, SampleCallback callback);
    /// Queues the download of `url` (capped at `maxBytes` when above 0, with a matching range
    /// header) and its decoding; the sample's meta becomes `ref`. Returns at once.
    void loadUrl(const juce::String& url, const nlohmann::json& ref, int64_t maxBytes, SampleCallback callback);

    /// Same as the destructor's first step, for an owner that must stop the jobs before it goes.
    void cancelAll();

    /// Decodes at most two channels and kMaxSampleFrames frames, with the peak overview. Null and
    /// `error` set when the stream is missing or holds no audio the formats can read. Any thread.
    static SamplePtr decode(juce::AudioFormatManager& formats, std::unique_ptr<juce::InputStream> stream,
                            std::string& error);
    SamplePtr decode(std::unique_ptr<juce::InputStream> stream, std::string& error)
    {
        return decode(*formats, std::move(stream), error);
    }

    /// {"bytes": size, "hash": "sha256:" + hex} over the first and the last 65,536 bytes.
    static nlohmann::json contentKey(const juce::File& file);

private:
    // Shared with the jobs, so one that outlives a timed-out wait still has its readers' formats.
    std::shared_ptr<juce::AudioFormatManager> formats;
    juce::ThreadPool pool { 2 };
};

/// The load-file job's work, on the calling thread: decode, then the sample's "file:" key and its
/// reference {"provider", "name", "path", "durationSec", "bytes", "hash"}.
SamplePtr loadSampleFile(juce::AudioFormatManager& formats, const juce::File& file, std::string& error);

/// Seconds rounded to three decimals, halves away from zero.
double roundToMilliseconds(double seconds);

} // namespace veskmurl::plugin
