// Recordings through the processor and generated samples: the WAV files, their names, the loads
// into the blocks, failures that are reported, and an audio callback that allocates nothing
// while it records and while samples attach.
#include "../engine/AllocationCounter.h"
#include "sample_processor_support.h"
#include "samples/RecordingFifo.h"
#include "samples/WavFile.h"

#include <thread>

namespace veskmurl::plugin::test {
namespace {

// Drives a prepared processor through recordings and generated waves, then reads back the WAV
// files, block parameters and statuses that result. A recording runs from setRecording on, through
// processBlock calls that supply the frames with drainRecording between them, to setRecording off,
// after which the file can be read at once but its load into the block must be waited for.
// TestHome comes before the processor in these tests, so files land in an empty home. The file
// writer and the FIFO are also tested alone, and the last test runs the callback on its own thread
// to count allocations.
const Json kKeyboardTone = { { "id", "keys" }, { "type", "input.computer-keyboard" }, { "x", 0 }, { "y", 0 } };

// The ids are the keys the tests hand to idOf, waitForTrack and params; idOf answers 0 for a key
// it does not find, so a renamed id shows up as the wrong block.
Json recorderDocument()
{
    return documentOf({ kKeyboardTone,
                        { { "id", "tone" }, { "type", "source.tone" }, { "x", 2 }, { "y", 0 } },
                        { { "id", "rec" }, { "type", "source.recorder" }, { "x", 30 }, { "y", 0 } },
                        { { "id", "gen" }, { "type", "source.sample-gen" }, { "x", 60 }, { "y", 0 } } });
}

struct WavInfo
{
    int channels = 0, bits = 0;
    juce::int64 frames = 0;
    double rate = 0.0;
    juce::AudioBuffer<float> audio;
};

// Returns the defaults, with zero channels and frames, when the file is no readable WAV, so the
// callers' checks fail on plain numbers.
WavInfo readWav(const juce::File& file)
{
    WavInfo info;
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; the true argument makes createReaderFor delete it
    // when opening fails, so it is freed either way.
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return info;
    info.channels = static_cast<int>(reader->numChannels);
    info.bits = static_cast<int>(reader->bitsPerSample);
    info.frames = reader->lengthInSamples;
    info.rate = reader->sampleRate;
    info.audio.setSize(info.channels, static_cast<int>(info.frames));
    reader->read(&info.audio, 0, static_cast<int>(info.frames), 0, true, true);
    return info;
}

/// Renders `frames` frames in blocks of `blockFrames` with a note held, draining as the timer would.
void renderHeldNote(SampleProcessor& p, int frames, int blockFrames, int channels = 2)
{
    juce::AudioBuffer<float> buffer(channels, blockFrames);
    // Only whole blocks are rendered, so the total is rounded up: 48000 frames in blocks of 512
    // take 94 blocks, which is 48128 frames.
    for (int done = 0, n = 0; done < frames; done += blockFrames, ++n)
    {
        juce::MidiBuffer midi;
        // The note starts in the first block and is never released here, so it still sounds when
        // the function returns.
        if (n == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
        buffer.clear();
        p->processBlock(buffer, midi);
        // Draining at blocks 0, 50, 100 and so on leaves up to 49 blocks waiting at the end. For
        // 1000 blocks of 480 the last drain is at block 950, and the remaining 23520 frames reach
        // the file only because stopping the recording collects them.
        if (n % 50 == 0)
            p->drainRecording();
    }
}

TEST(SampleRecording, TenSecondsBecomeAStereo24BitWavInTheBlock)
{
    TestHome home;
    SampleProcessor p(recorderDocument());
    const int32_t rec = p.idOf("rec");
    p->setRecording(rec, true, 0);
    EXPECT_TRUE(p->isRecording());
    renderHeldNote(p, 480000, 480);
    p->setRecording(rec, false, 0);
    EXPECT_FALSE(p->isRecording());

    const auto files = home.files("Recordings");
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].getFileName().startsWith("VeskMurl Recording 20")) << files[0].getFileName();
    const auto info = readWav(files[0]);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bits, 24);
    EXPECT_EQ(info.rate, 48000.0);
    // The tolerance is one block of 480 frames, far less than the frames still undrained when the
    // recording stops.
    EXPECT_NEAR(static_cast<double>(info.frames), 480000.0, 480.0);
    EXPECT_GT(info.audio.getMagnitude(0, 0, static_cast<int>(info.frames)), 0.01f);

    const std::string track = "file:" + files[0].getFileName().toStdString();
    ASSERT_TRUE(p.waitForTrack("rec", track));
    // 480000 frames at 48 kHz are 10 seconds, so the block plays the whole recording.
    EXPECT_NEAR(p.params("rec")["endPosition"].get<double>(), 10.0, 0.01);
    EXPECT_EQ(p.statuses.back()["track"], track);
}

TEST(SampleRecording, AMonoBusRecordsTheScratchChannelOnTheRight)
{
    TestHome home;
    SampleProcessor p(recorderDocument());
    const int32_t rec = p.idOf("rec");
    p->setRecording(rec, true, 0);
    renderHeldNote(p, 48000, 512, 1);
    p->setRecording(rec, false, 0);
    const auto files = home.files("Recordings");
    ASSERT_EQ(files.size(), 1);
    const auto info = readWav(files[0]);
    ASSERT_EQ(info.channels, 2);
    const int frames = static_cast<int>(info.frames);
    // The tone sits in the middle: the engine's right output, written to the scratch channel,
    // matches the left one that reached the mono bus.
    EXPECT_GT(info.audio.getMagnitude(1, 0, frames), 0.01f);
    // Spot checks at every 97th frame are enough for a steady tone. The tolerance is far above one
    // 24-bit step, about 0.0000001, so only a real difference between the channels fails, and
    // ASSERT stops at the first.
    for (int i = 0; i < frames; i += 97)
        ASSERT_NEAR(info.audio.getSample(1, i), info.audio.getSample(0, i), 1e-4f) << i;
}

TEST(SampleRecording, NothingStartsOrIsWrittenWithoutAudio)
{
    TestHome home;
    // Made without prepareToPlay, unlike the processor inside SampleProcessor, so a recording
    // would have no rate to be written with.
    auto processor = makeProcessor(juce::AudioProcessor::wrapperType_VST3);
    processor->setRecording(1, true, 0); // no sample rate yet
    EXPECT_FALSE(processor->isRecording());

    SampleProcessor p(recorderDocument());
    p->setRecording(p.idOf("rec"), false, 0); // not recording: ignored
    p->setRecording(p.idOf("rec"), true, 0);
    p->setRecording(p.idOf("rec"), false, 0); // no callback ran: no frames
    EXPECT_TRUE(home.files("Recordings").isEmpty());
}

TEST(SampleRecording, AnUnwritableFolderLosesNothingSilently)
{
    TestHome home;
    home.home["Music/VeskMurl"].createDirectory();
    // A plain file where the folder belongs makes the write fail for any user, while removed
    // permissions would not stop root.
    ASSERT_TRUE(home.appChild("Recordings").replaceWithText("not a folder"));
    LogCapture log;
    SampleProcessor p(recorderDocument());
    const int32_t rec = p.idOf("rec");
    p->setRecording(rec, true, 0);
    renderHeldNote(p, 4800, 480);
    // Drops the statuses from the set-up, so the single one counted below comes from stopping the
    // recording.
    p.statuses.clear();
    p->setRecording(rec, false, 0);

    bool logged = false;
    for (const auto& line : log.get())
        logged = logged || (line.startsWith("VeskMurl: could not write ") && line.contains("Recordings"));
    EXPECT_TRUE(logged);
    ASSERT_EQ(p.statuses.size(), 1u);
    EXPECT_EQ(p.statuses[0]["key"], "rec");
    // The failed write still sends a status for the block, but one that neither calls a file
    // missing nor names a track, and no sample is attached.
    EXPECT_EQ(p.statuses[0]["missing"], false);
    EXPECT_FALSE(p.statuses[0].contains("track"));
    EXPECT_EQ(p->getKeptSample("rec"), nullptr);
}

TEST(SampleRecording, NamesAreTheTimeWithTheFirstFreeNumber)
{
    ScratchFolder scratch;
    const std::vector<float> left(100, 0.25f), right(100, -0.25f);
    const juce::Time time(2024, 4, 1, 18, 7, 42); // 1 May 2024 (months count from 0)
    std::vector<juce::String> names;
    // The same time on each pass forces the names to collide. The first file gets no number, and
    // the next ones count from 2.
    for (int i = 0; i < 3; ++i)
        names.push_back(writeWavFile(scratch.folder, "VeskMurl Recording", { &left, &right }, 48000.0, time).getFileName());
    EXPECT_EQ(names[0], "VeskMurl Recording 2024-05-01 18-07-42.wav");
    EXPECT_EQ(names[1], "VeskMurl Recording 2024-05-01 18-07-42_2.wav");
    EXPECT_EQ(names[2], "VeskMurl Recording 2024-05-01 18-07-42_3.wav");
    const auto info = readWav(scratch["VeskMurl Recording 2024-05-01 18-07-42_2.wav"]);
    EXPECT_EQ(info.frames, 100);
    // Reading the second file shows that it holds its own frames, and the negative value that the
    // right channel was written as channel 1.
    EXPECT_NEAR(info.audio.getSample(1, 50), -0.25f, 1e-6f);

    const std::vector<float> empty;
    // A channel without frames and a list without channels both give an empty File instead of a
    // WAV with nothing in it.
    EXPECT_EQ(writeWavFile(scratch.folder, "x", { &empty }, 48000.0, time), juce::File());
    EXPECT_EQ(writeWavFile(scratch.folder, "x", {}, 48000.0, time), juce::File());
}

TEST(SampleRecording, TheFifoKeepsOrderDropsWhenFullAndCapsTheRecording)
{
    RecordingFifo fifo;
    fifo.prepare(101); // 100 usable frames
    std::vector<float> left(150), right(150);
    // Each value is its own index, negated on the right, so lost frames, a wrong order or swapped
    // channels would all show in the comparisons.
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = static_cast<float>(i);
        right[i] = -static_cast<float>(i);
    }
    EXPECT_EQ(fifo.pushFromAudioThread(left.data(), right.data(), 150), 100); // 50 do not fit
    std::vector<float> outLeft, outRight;
    // 100 frames wait but only 60 are kept, and the other 40 must be thrown away rather than left
    // in the ring. Otherwise the next push would find room for 60 frames, not 90.
    fifo.drainInto(outLeft, outRight, 60); // a recording at its longest keeps only 60
    EXPECT_EQ(outLeft, std::vector<float>(left.begin(), left.begin() + 60));
    EXPECT_EQ(outRight, std::vector<float>(right.begin(), right.begin() + 60));
    // Across the ring's end the order holds.
    EXPECT_EQ(fifo.pushFromAudioThread(left.data(), right.data(), 90), 90);
    // Emptied so that the comparison sees the second push alone.
    outLeft.clear();
    outRight.clear();
    fifo.drainInto(outLeft, outRight, 1000);
    EXPECT_EQ(outLeft, std::vector<float>(left.begin(), left.begin() + 90));
}

TEST(SampleGen, GeneratedWavesAreCheckedSavedAndLooped)
{
    TestHome home;
    SampleProcessor p(recorderDocument());
    std::vector<float> wave(22050, 0.5f);
    // A NaN or an infinity must not reach the file; both are expected back as silence, at the same
    // positions.
    wave[10] = std::numeric_limits<float>::quiet_NaN();
    wave[11] = std::numeric_limits<float>::infinity();
    p->saveSampleGen(p.idOf("gen"), wave, 0.0, 0); // no usable rate: 44,100 Hz
    const auto files = home.files("SampleGen");
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].getFileName().startsWith("VeskMurl SampleGen 20"));
    const auto info = readWav(files[0]);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.rate, 44100.0);
    EXPECT_EQ(info.frames, 22050);
    EXPECT_EQ(info.audio.getSample(0, 10), 0.0f);
    EXPECT_EQ(info.audio.getSample(0, 11), 0.0f);

    ASSERT_TRUE(p.waitForTrack("gen", "file:" + files[0].getFileName().toStdString()));
    // The loop and the end position cover the whole wave: 22050 frames at the fallback rate of
    // 44100 Hz are 0.5 s.
    EXPECT_EQ(p.params("gen")["loopStart"], 0.0);
    EXPECT_DOUBLE_EQ(p.params("gen")["loopEnd"].get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(p.params("gen")["endPosition"].get<double>(), 0.5);

    // Revealing needs a kept file that still exists; these do nothing.
    files[0].deleteFile();
    p->revealSampleFile(p.idOf("gen"), 0);
    // This block never had a sample, while the one above has lost its file. The test only asks
    // that both calls return.
    p->revealSampleFile(p.idOf("rec"), 0);
}

TEST(SampleRecording, TheAudioCallbackAllocatesNothingWhileRecordingAndAttaching)
{
    TestHome home;
    ScratchFolder scratch;
    writeSineWav(scratch["a.wav"], 2, 48000);
    writeSineWav(scratch["b.wav"], 1, 24000);
    SampleProcessor p(documentOf({ kKeyboardTone,
                                   { { "id", "s" }, { "type", "source.sample" }, { "x", 2 }, { "y", 0 }, { "params", { { "track", "file:a.wav" } } } },
                                   { { "id", "rec" }, { "type", "source.recorder" }, { "x", 30 }, { "y", 0 } } },
                                 { { "file:a.wav", fileRef(scratch["a.wav"]) } }));
    // The first sample has to be in place before the thread starts, so that the picks below
    // replace one.
    ASSERT_TRUE(p.waitForTrack("s", "file:a.wav"));
    renderHeldNote(p, 4800, 512); // first calls out of the way
    p->setRecording(p.idOf("rec"), true, 0);

    std::atomic<bool> stop { false };
    std::atomic<long> allocations { 0 };
    std::atomic<int> callbacks { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        // Created after the buffers, so their set-up is not counted, and inside the thread whose
        // callbacks are being measured.
        veskmurl::test::AllocationCounter counter;
        while (!stop.load())
        {
            const juce::ScopedLock lock(p->getCallbackLock()); // as a host holds it
            // A host does not call processBlock on a suspended processor. Leaving the pass also
            // releases the lock, so the other thread can get in.
            if (p->isSuspended())
                continue;
            buffer.clear();
            p->processBlock(buffer, midi);
            ++callbacks;
        }
        allocations.store(counter.count());
    });
    // Samples attach while the callback runs: each pick replaces the kept sample.
    for (int i = 0; i < 6; ++i)
    {
        // Starts with b.wav because a.wav is already attached. Each pick therefore changes the
        // track, and the wait below cannot be met by the sample from before.
        const auto file = scratch[i % 2 == 0 ? "b.wav" : "a.wav"];
        p->loadFileIntoBlock(static_cast<uint32_t>(p.idOf("s")), file, 0);
        ASSERT_TRUE(p.waitForTrack("s", "file:" + file.getFileName().toStdString()));
        p->drainRecording();
    }
    // Makes sure that plenty of callbacks really ran; a count of zero allocations would mean
    // nothing if the thread had hardly started.
    ASSERT_TRUE(spinUntil([&] { return callbacks.load() > 200; }));
    stop.store(true);
    // After the join no callback is running and the allocation count has been stored, so the
    // recording can be stopped and the count read.
    audio.join();
    p->setRecording(p.idOf("rec"), false, 0);
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(home.files("Recordings").size(), 1);
}

} // namespace
} // namespace veskmurl::plugin::test
