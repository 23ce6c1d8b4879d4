/*
 * Turns a file, a file reference or a URL into a decoded sample with peaks, metadata and a key.
 * Each load queues a pool job that captures its inputs by value; the job finds or fetches the
 * data, runs it through the shared decode step and posts the sample or an error text to the
 * message thread. File loads add a content key to the metadata, while URL loads take the given
 * reference as metadata. A job that sees a stop request at its check ends without calling back.
 */
#include "SampleLoader.h"

#include "Download.h"
#include "JsonFields.h"
#include "ResolveSampleFile.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace veskmurl::plugin {
namespace {

constexpr int kPoolWaitMs = 5000;
constexpr int64_t kHashedEndBytes = 65536; // of each end of a file, so any file hashes in bounded time

// One pool job; the work gets the job so that it can see a stop request.
class LoaderJob : public juce::ThreadPoolJob
{
public:
    explicit LoaderJob(std::function<void(juce::ThreadPoolJob&)> workToRun)
        : juce::ThreadPoolJob("sample load"), work(std::move(workToRun))
    {
    }

    JobStatus runJob() override
    {
        work(*this);
        // Reporting the job as finished makes the pool drop it instead of running it again.
        return jobHasFinished;
    }

private:
    std::function<void(juce::ThreadPoolJob&)> work;
};

void post(SampleCallback callback, SamplePtr sample, std::string error)
{
    // The callback and its arguments move into the queued message, so nothing refers to the
    // worker's locals once the job ends. A message already queued is not withdrawn by cancelAll,
    // so its callback can still run afterwards.
    juce::MessageManager::callAsync(
        [callback = std::move(callback), sample = std::move(sample), error = std::move(error)] { callback(sample, error); });
}

void computePeaks(LoadedSample& sample)
{
    // 64-bit counts keep the product of index and frame count below from overflowing an int.
    const int64_t frames = sample.audio.getNumSamples();
    const int64_t n = std::min<int64_t>(frames, kMaxPeakValues);
    sample.peaks.assign(static_cast<size_t>(n), 0.0f);
    // A buffer flagged as cleared is silent, so the zeros just assigned are already the right
    // peaks.
    if (sample.audio.hasBeenCleared())
        return;
    for (int64_t i = 0; i < n; ++i)
    {
        // Splits the frames into n adjoining ranges without gaps: 10 frames in 4 values give 0-2,
        // 2-5, 5-7 and 7-10, each end excluded. With no frames the loop never runs, so nothing is
        // divided by zero.
        const int64_t start = i * frames / n;
        int64_t end = (i + 1) * frames / n;
        if (end <= start)
            end = start + 1;
        float peak = 0.0f;
        // One value serves both channels: the larger magnitude of the two wins.
        for (int channel = 0; channel < sample.audio.getNumChannels(); ++channel)
            peak = std::max(peak, sample.audio.getMagnitude(channel, static_cast<int>(start), static_cast<int>(end - start)));
        sample.peaks[static_cast<size_t>(i)] = peak;
    }
}

std::string hexDigest(const juce::MemoryBlock& input)
{
    return juce::SHA256(input).toHexString().toLowerCase().toStdString();
}

// The reference's integer "id" in decimal; "0" when it has none.
std::string freesoundIdText(const nlohmann::json& ref)
{
    // The type check must come first, since reading a missing key from a constant JSON object is
    // undefined.
    return fieldIs(ref, "id", [](const nlohmann::json& id) { return id.is_number_integer(); }) ? ref["id"].dump() : "0";
}

} // namespace

double roundToMilliseconds(double seconds)
{
    // For example, 1.23456 becomes 1234.56, rounds to 1235 and returns as 1.235.
    return std::round(seconds * 1000.0) / 1000.0;
}

SampleLoader::SampleLoader() : formats(std::make_shared<juce::AudioFormatManager>())
{
    formats->registerBasicFormats();
}

SampleLoader::~SampleLoader()
{
    cancelAll();
}

void SampleLoader::cancelAll()
{
    // Queued jobs are removed without their callbacks running. The call can return with a job
    // still running once the wait is over.
    pool.removeAllJobs(true, kPoolWaitMs);
}

SamplePtr SampleLoader::decode(juce::AudioFormatManager& formatManager, std::unique_ptr<juce::InputStream> stream,
                               std::string& error)
{
    if (stream == nullptr)
    {
        error = "cannot read";
        return nullptr;
    }
    // The format manager takes ownership of the stream; on success the reader keeps it alive until
    // this function returns.
    std::unique_ptr<juce::AudioFormatReader> reader(formatManager.createReaderFor(std::move(stream)));
    // A reader without channels or rate cannot give a playable sample or a duration.
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0 || !(reader->sampleRate > 0.0))
    {
        error = "not an audio file VeskMurl can read";
        return nullptr;
    }
    // The length is limited in 64 bits before the cast, so a very long file cannot wrap to a wrong
    // int.
    const auto frames = static_cast<int>(std::min<juce::int64>(reader->lengthInSamples, kMaxSampleFrames));
    const int channels = static_cast<int>(std::min<unsigned int>(reader->numChannels, 2));

    auto sample = std::make_shared<LoadedSample>();
    sample->audio.setSize(channels, frames);
    reader->read(&sample->audio, 0, frames, 0, true, channels == 2);
    sample->sampleRate = reader->sampleRate;
    // The duration follows the frames kept, not the file's full length, so it matches the audio of
    // a shortened sample.
    sample->duration = frames / reader->sampleRate;
    computePeaks(*sample);
    return sample;
}

nlohmann::json SampleLoader::contentKey(const juce::File& file)
{
    // A negative size would make the reads below run to the end of the stream, so it is raised to
    // 0.
    const int64_t size = std::max<int64_t>(0, file.getSize());
    juce::MemoryBlock input;
    juce::FileInputStream stream(file);
    if (stream.openedOk())
    {
        // Both reads append to the same block. Files up to 65,536 bytes go in twice in full; one
        // of 100,000 bytes gives bytes 0-65,535 and then 34,464 to the end, overlapping in the
        // middle. Changing this changes the hash of every such file.
        const int64_t part = std::min(size, kHashedEndBytes);
        stream.readIntoMemoryBlock(input, part);
        stream.setPosition(size > kHashedEndBytes ? size - kHashedEndBytes : 0);
        stream.readIntoMemoryBlock(input, part);
    }
    return { { "bytes", size }, { "hash", "sha256:" + hexDigest(input) } };
}

SamplePtr loadSampleFile(juce::AudioFormatManager& formats, const juce::File& file, std::string& error)
{
    std::unique_ptr<juce::InputStream> stream = file.createInputStream();
    auto sample = SampleLoader::decode(formats, std::move(stream), error);
    if (sample == nullptr)
    {
        if (error.empty())
            error = "decode failed";
        return nullptr;
    }
    const auto name = file.getFileName().toStdString();
    sample->key = "file:" + name;
    sample->meta = { { "provider", "file" },
                     { "name", name },
                     { "path", file.getFullPathName().toStdString() },
                     { "durationSec", roundToMilliseconds(sample->duration) } };
    // Merges "bytes" and "hash" into the reference without touching the fields set above.
    sample->meta.update(SampleLoader::contentKey(file));
    return sample;
}

void SampleLoader::loadFile(const juce::File& file, SampleCallback callback)
{
    // The pool owns the job and deletes it, as the final true asks.
    pool.addJob(new LoaderJob([formatManager = formats, file, callback = std::move(callback)](juce::ThreadPoolJob& job) {
                    std::string error;
                    auto sample = loadSampleFile(*formatManager, file, error);
                    // Decoding takes no stop request, so the check comes after it and a stopped
                    // job drops its result.
                    if (!job.shouldExit())
                        post(callback, std::move(sample), std::move(error));
                }),
                true);
}

void SampleLoader::loadReferencedFile(const nlohmann::json& ref, SampleCallback callback)
{
    pool.addJob(new LoaderJob([formatManager = formats, ref, callback = std::move(callback)](juce::ThreadPoolJob& job) {
                    // Starts as the not-found error and is cleared once a file turns up, so a
                    // decoding failure reports its own text.
                    std::string error = kSampleFileNotFound;
                    SamplePtr sample;
                    if (const auto file = resolveSampleFile(ref); file != juce::File())
                    {
                        error.clear();
                        sample = loadSampleFile(*formatManager, file, error);
                    }
                    if (!job.shouldExit())
                        post(callback, std::move(sample), std::move(error));
                }),
                true);
}

void SampleLoader::loadUrl(const juce::String& url, const nlohmann::json& ref, int64_t maxBytes, SampleCallback callback)
{
    pool.addJob(new LoaderJob([formatManager = formats, url, ref, maxBytes, callback = std::move(callback)](juce::ThreadPoolJob& job) {
                    std::string error;
                    SamplePtr sample;
                    auto body = downloadBody(url, maxBytes, &job);
                    // Checked before the body, so a stopped download is not reported as a failed
                    // one.
                    if (job.shouldExit())
                        return;
                    if (!body)
                        error = "download failed";
                    else
                        sample = decode(*formatManager, std::make_unique<juce::MemoryInputStream>(std::move(*body)), error);
                    if (sample != nullptr)
                    {
                        // Set only on success, because decode leaves the metadata and key to its
                        // caller. An "id" of 1234 gives the key "freesound:1234".
                        sample->meta = ref;
                        sample->key = "freesound:" + freesoundIdText(ref);
                    }
                    post(callback, std::move(sample), std::move(error));
                }),
                true);
}

} // namespace veskmurl::plugin
