// Recordings of the processor's output and the page's generated samples: the audio thread pushes
// into the FIFO, the Drain timer moves the frames into the recording, and stopping writes a WAV
// that loads into the block like a picked file.
#include "processor/VeskMurlProcessor.h"

#include "JsonFields.h"
#include "WavFile.h"
#include "services/AppFolders.h"

#include <veskmurl/Convert.h>

#include <cmath>

namespace veskmurl::plugin {
namespace {

constexpr int kDrainIntervalMs = 20;
constexpr double kMinSampleGenRate = 8000.0, kMaxSampleGenRate = 384000.0, kDefaultSampleGenRate = 44100.0;

juce::File appChildFolder(const char* name)
{
    auto folder = appFolder().getChildFile(name);
    folder.createDirectory(); // a failure shows as a failed write
    return folder;
}

} // namespace

void VeskMurlProcessor::setRecording(int32_t id, bool on, int32_t stage)
{
    if (on)
    {
        if (recording.on.load() || !(sampleRate.load() > 0.0))
            return;
        recording.left.clear();
        recording.right.clear();
        {
            // Emptied while the audio thread cannot be pushing into it.
            const juce::ScopedLock lock(getCallbackLock());
            recording.fifo.reset();
        }
        recording.blockId = id;
        recording.stage = stage;
        recording.on.exchange(true);
        drain.startTimer(kDrainIntervalMs);
        return;
    }

    if (!recording.on.exchange(false))
        return;
    drain.stopTimer();
    drainRecording();
    const auto file = writeWavFile(appChildFolder("Recordings"), "VeskMurl Recording", { &recording.left, &recording.right },
                                   sampleRate.load());
    const bool hadFrames = !recording.left.empty();
    std::vector<float>().swap(recording.left);
    std::vector<float>().swap(recording.right);
    const auto blockId = static_cast<uint32_t>(recording.blockId), inStage = static_cast<uint32_t>(recording.stage);
    if (file.existsAsFile())
        loadFileIntoBlock(blockId, file, inStage);
    else if (hadFrames)
        sendSampleStatus(blockKeyFor(inStage, blockId)); // the page keeps its previous sample
}

void VeskMurlProcessor::drainRecording()
{
    recording.fifo.drainInto(recording.left, recording.right, static_cast<size_t>(kMaxSampleFrames));
}

void VeskMurlProcessor::saveSampleGen(int32_t id, std::vector<float> data, double rate, int32_t stage)
{
    if (!(rate >= kMinSampleGenRate && rate <= kMaxSampleGenRate))
        rate = kDefaultSampleGenRate;
    if (data.size() > static_cast<size_t>(kMaxSampleFrames))
        data.resize(static_cast<size_t>(kMaxSampleFrames));
    for (auto& value : data)
        value = dsp::finiteOrZero(value);
    const auto file = writeWavFile(appChildFolder("SampleGen"), "VeskMurl SampleGen", { &data }, rate);
    if (file.existsAsFile())
        loadFileKey(blockKeyFor(static_cast<uint32_t>(stage), static_cast<uint32_t>(id)), file);
}

void VeskMurlProcessor::revealSampleFile(int32_t id, int32_t stage)
{
    const auto sample = getKeptSample(blockKeyFor(static_cast<uint32_t>(stage), static_cast<uint32_t>(id)));
    if (sample == nullptr)
        return;
    const auto path = stringField(sample->meta, "path");
    if (juce::File::isAbsolutePath(path) && juce::File(path).existsAsFile())
        juce::File(path).revealToUser();
}

} // namespace veskmurl::plugin
