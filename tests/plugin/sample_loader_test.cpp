// The sample loader on fixture files the tests write themselves: decoding, the peak overview, the
// content key, the load-file job's reference, the search for moved files and the built-in
// default references.
#include "sample_test_support.h"
#include "samples/DefaultSampleRefs.h"
#include "samples/ResolveSampleFile.h"
#include "samples/SampleLoader.h"

#include <juce_cryptography/juce_cryptography.h>

#include <optional>

namespace veskmurl::plugin::test {
namespace {

// Checks decoding, peak bins, content keys, references and the search for moved files against
// values worked out here rather than taken from the loader. Tests of decoding call the loader's
// decode directly and get the sample back at once; tests of the load-file job go through loadFile,
// whose result comes by callback and has to be waited for. Fixtures are written into scratch
// folders, apart from one MP3 in the source tree. The search and the default references need no
// loader, so their tests call free functions.
struct LoadResult
{
    SamplePtr sample;
    std::string error;
};

// Turns the callback into a return value: the lambda fills the optional and spinUntil waits for
// that. If the wait gives up, the failure is recorded and the caller gets a null sample with an
// empty error, not an exception from an empty optional.
LoadResult loadThroughPool(SampleLoader& loader, const juce::File& file)
{
    std::optional<LoadResult> result;
    loader.loadFile(file, [&](SamplePtr sample, const std::string& error) { result = LoadResult { sample, error }; });
    EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
    return result.value_or(LoadResult {});
}

// Decodes in the calling thread, so a test needs no waiting. A file that cannot be opened arrives
// at decode as a null stream.
SamplePtr decodeFile(SampleLoader& loader, const juce::File& file, std::string& error)
{
    return loader.decode(file.createInputStream(), error);
}

// Frame i of channel c: a value that differs per frame and channel, so bins show which frames
// and channels they covered.
float rampValue(int c, int i)
{
    // 997 is prime, so a channel repeats only after 997 frames, and no value exceeds 0.996, which
    // stays inside full scale. Frame 1 is -0.007 on channel 0 and 0.010 on channel 1; the negative
    // channel makes a peak taken without the absolute value show up.
    return (c == 0 ? -1.0f : 1.0f) * static_cast<float>((i * 7 + c * 3) % 997) / 1000.0f;
}

// Computes the expected overview the slow way, reading each frame of each kept channel. There is
// one bin per frame up to 4000 bins, and an empty sample gives no bins, so the divisions by n
// never see zero.
std::vector<float> bruteForcePeaks(const LoadedSample& sample)
{
    const int64_t frames = sample.audio.getNumSamples();
    const int64_t n = std::min<int64_t>(frames, 4000);
    std::vector<float> peaks;
    for (int64_t b = 0; b < n; ++b)
    {
        // A bin ends where the next begins, so no frame is skipped or counted twice. With 10000
        // frames and 4000 bins, bin 0 covers frames 0 and 1 and bin 1 covers frames 2 to 4. The
        // 64-bit types keep the product from overflowing.
        const int64_t s = b * frames / n;
        const int64_t e = std::max((b + 1) * frames / n, s + 1);
        float peak = 0.0f;
        for (int c = 0; c < sample.audio.getNumChannels(); ++c)
            for (int64_t i = s; i < e; ++i)
                peak = std::max(peak, std::abs(sample.audio.getSample(c, static_cast<int>(i))));
        peaks.push_back(peak);
    }
    return peaks;
}

TEST(SampleDecode, ChannelsFramesAndPeaks)
{
    struct Case
    {
        int channels, frames, expectedChannels;
        size_t expectedPeaks;
    };
    const Case cases[] = {
        { 3, 500, 2, 500 },    // only the first two channels
        { 1, 1000, 1, 1000 },  // one peak per frame
        { 2, 10000, 2, 4000 }, // bins of 2 or 3 frames
        { 1, 3, 1, 3 },
    };
    ScratchFolder scratch;
    SampleLoader loader;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.frames << " frames");
        const auto file = scratch["in.wav"];
        writeTestWav(file, c.channels, c.frames, 44100.0, rampValue);
        std::string error;
        const auto sample = decodeFile(loader, file, error);
        ASSERT_NE(sample, nullptr) << error;
        EXPECT_EQ(sample->audio.getNumChannels(), c.expectedChannels);
        EXPECT_EQ(sample->audio.getNumSamples(), c.frames);
        EXPECT_DOUBLE_EQ(sample->sampleRate, 44100.0);
        EXPECT_DOUBLE_EQ(sample->duration, c.frames / 44100.0);
        // The last frame would be lost by a decode that stops early, and its value tells the
        // channels apart. In the case of three channels and 500 frames, frame 499 is -0.502 and
        // 0.505 on the first two, while the dropped third holds 0.508.
        for (int ch = 0; ch < c.expectedChannels; ++ch)
            EXPECT_FLOAT_EQ(sample->audio.getSample(ch, c.frames - 1), rampValue(ch, c.frames - 1));
        EXPECT_EQ(sample->peaks.size(), c.expectedPeaks);
        // Exact equality is fair here: both sides pick a maximum from the same decoded values,
        // with no sums that could round differently.
        EXPECT_EQ(sample->peaks, bruteForcePeaks(*sample));
    }
}

TEST(SampleDecode, MonoPeaksComeFromItsOneChannel)
{
    ScratchFolder scratch;
    SampleLoader loader;
    // A single negative spike in silence: 1000 frames stay below the 4000-bin limit, so frame 600
    // is bin 600, and its peak is 0.75 only if the sign is dropped. Bin 599 shows that the spike
    // does not spread.
    writeTestWav(scratch["mono.wav"], 1, 1000, 48000.0, [](int, int i) { return i == 600 ? -0.75f : 0.0f; });
    std::string error;
    const auto sample = decodeFile(loader, scratch["mono.wav"], error);
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(sample->peaks.size(), 1000u);
    EXPECT_FLOAT_EQ(sample->peaks[600], 0.75f);
    EXPECT_FLOAT_EQ(sample->peaks[599], 0.0f);
}

TEST(SampleDecode, Mp3Decodes)
{
    // tests/plugin/fixtures/tone440.mp3: a quarter second of a 440 Hz sine, mono, 44.1 kHz.
    SampleLoader loader;
    std::string error;
    const auto sample = decodeFile(loader, juce::File(VESKMURL_SOURCE_DIR "/tests/plugin/fixtures/tone440.mp3"), error);
    ASSERT_NE(sample, nullptr) << error;
    EXPECT_EQ(sample->audio.getNumChannels(), 1);
    EXPECT_DOUBLE_EQ(sample->sampleRate, 44100.0);
    // MP3 stores whole frames of 1152 samples, about 26 ms each at 44.1 kHz, and encoders add
    // padding, so the decoded length is not exactly a quarter second. The tolerance allows a
    // little over two frames.
    EXPECT_NEAR(sample->duration, 0.25, 0.06);
    EXPECT_GT(*std::max_element(sample->peaks.begin(), sample->peaks.end()), 0.3f);
}

TEST(SampleDecode, FailuresHaveTheirTexts)
{
    ScratchFolder scratch;
    writeSineWav(scratch["whole.wav"], 2, 2000);
    auto bytes = bytesOf(scratch["whole.wav"]);
    // 30 bytes are too few for a complete WAV header, so this file starts like a real one but
    // never reaches its samples.
    scratch["truncated.wav"].replaceWithData(bytes.data(), 30);
    scratch["notes.wav"].replaceWithText("these are not samples\n");
    scratch["empty.wav"].create();

    struct Case
    {
        const char* name;
        const char* error;
    };
    // Two kinds of failure are kept apart: a file that opens but holds nothing decodable, even one
    // of zero bytes, and a file that cannot be opened.
    const Case cases[] = {
        { "truncated.wav", "not an audio file VeskMurl can read" },
        { "notes.wav", "not an audio file VeskMurl can read" },
        { "empty.wav", "not an audio file VeskMurl can read" },
        { "absent.wav", "cannot read" },
    };
    SampleLoader loader;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result = loadThroughPool(loader, scratch[c.name]);
        EXPECT_EQ(result.sample, nullptr);
        EXPECT_EQ(result.error, c.error);
    }
    std::string error;
    // The same failure as "absent.wav", reached without the pool: a missing file gives a null
    // stream, which decode must turn into an error text.
    EXPECT_EQ(loader.decode(nullptr, error), nullptr);
    EXPECT_EQ(error, "cannot read");
}

TEST(SampleContentKey, HashesBothEndsOfAtMost64KiB)
{
    ScratchFolder scratch;
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    juce::Random random(7);
    const auto makeFile = [&](const char* name, size_t size) {
        std::vector<uint8_t> data(size);
        for (auto& b : data)
            b = static_cast<uint8_t>(random.nextInt(256));
        scratch[name].replaceWithData(data.data(), data.size());
        return data;
    };
    // Hashes the bytes up to firstEnd followed by those from secondStart on. The two parts may
    // overlap, and then the shared bytes go in twice.
    const auto expectedHash = [](const std::vector<uint8_t>& data, size_t firstEnd, size_t secondStart) {
        juce::MemoryBlock input(data.data(), firstEnd);
        input.append(data.data() + secondStart, data.size() - secondStart);
        return "sha256:" + juce::SHA256(input).toHexString().toStdString();
    };

    // In the small file both ends are the whole file, so its 100 bytes are hashed twice. In the
    // large one the second part starts at 200000 - 65536 = 134464, and the 68928 bytes between the
    // ends do not reach the hash.
    const auto small = makeFile("small.bin", 100);
    const auto large = makeFile("large.bin", 200000);
    EXPECT_EQ(SampleLoader::contentKey(scratch["small.bin"]),
              (nlohmann::json { { "bytes", 100 }, { "hash", expectedHash(small, 100, 0) } }));
    EXPECT_EQ(SampleLoader::contentKey(scratch["large.bin"]),
              (nlohmann::json { { "bytes", 200000 }, { "hash", expectedHash(large, 65536, 134464) } }));
    // Nothing to read: the hash of the empty input.
    EXPECT_EQ(SampleLoader::contentKey(scratch["absent.bin"]),
              (nlohmann::json { { "bytes", 0 }, { "hash", expectedHash({}, 0, 0) } }));
}

TEST(SampleLoadFile, KeyAndReferenceOfALocalFile)
{
    ScratchFolder scratch;
    writeSineWav(scratch["a/take1.wav"], 2, 51000); // 1.0625 s at 48 kHz
    writeSineWav(scratch["b/take1.wav"], 1, 4800);
    SampleLoader loader;
    const auto first = loadThroughPool(loader, scratch["a/take1.wav"]);
    const auto second = loadThroughPool(loader, scratch["b/take1.wav"]);
    ASSERT_NE(first.sample, nullptr);
    ASSERT_NE(second.sample, nullptr);
    // The key holds only the file name, so two files called take1.wav in different folders share
    // it. What separates them is the hash in the reference, compared at the end of this test.
    EXPECT_EQ(first.sample->key, "file:take1.wav");
    EXPECT_EQ(second.sample->key, "file:take1.wav");

    auto expected = nlohmann::json { { "provider", "file" },
                                     { "name", "take1.wav" },
                                     { "path", scratch["a/take1.wav"].getFullPathName().toStdString() },
                                     { "durationSec", 1.063 } };
    // Adds "bytes" and "hash" to the four fields above. The whole object is compared, so a field
    // too many fails as well as one missing.
    expected.update(SampleLoader::contentKey(scratch["a/take1.wav"]));
    EXPECT_EQ(first.sample->meta, expected);
    EXPECT_NE(first.sample->meta["hash"], second.sample->meta["hash"]);
}

TEST(SampleLoadFile, DurationRoundsToMilliseconds)
{
    // Halves go up: 1.0625 s is 1062.5 ms and becomes 1063, where rounding to even would give
    // 1062. 2.0004999 s lies just below the half and falls back to 2.0.
    const std::pair<double, double> cases[] = { { 1.0625, 1.063 }, { 2.0004999, 2.0 }, { 0.0005, 0.001 }, { 7.68, 7.68 } };
    for (const auto& [seconds, rounded] : cases)
        EXPECT_DOUBLE_EQ(roundToMilliseconds(seconds), rounded) << seconds;
}

TEST(ResolveSampleFile, FindsMovedFilesByTheirExactName)
{
    ScratchFolder scratch;
    writeSineWav(scratch["old/deep/take1.wav"], 1, 10);
    writeSineWav(scratch["elsewhere/take2.wav"], 1, 10);
    writeSineWav(scratch["old/here.wav"], 1, 10);
    writeSineWav(scratch["old/1/2/3/4/far.wav"], 1, 10);
    writeSineWav(scratch["old/1/2/3/near.wav"], 1, 10);
    const auto ref = [&](const juce::String& path, const std::string& name) {
        // The path need not exist. Its folder is where the search starts, and the name, which may
        // differ from the path's last part, is what is looked for.
        return nlohmann::json { { "path", scratch[path].getFullPathName().toStdString() }, { "name", name } };
    };

    struct Case
    {
        nlohmann::json ref;
        juce::File expected;
    };
    // Levels count from the folder of the path and include the file: from "old", 1/2/3/near.wav is
    // the fourth level and 1/2/3/4/far.wav the fifth. Starting from "old/1" brings far.wav back
    // within reach. The last three references have a path of the wrong type, a relative path and
    // no object at all; they give an empty File, as a failed search does.
    const Case cases[] = {
        { ref("old/here.wav", "here.wav"), scratch["old/here.wav"] },           // still in place
        { ref("old/take1.wav", "take1.wav"), scratch["old/deep/take1.wav"] },   // moved into a subfolder
        { ref("old/take2.wav", "take2.wav"), scratch["elsewhere/take2.wav"] },  // below the old folder's parent
        { ref("old/take1.wav", "take*.wav"), {} },                             // no pattern matching
        { ref("old/take1.wav", "deep/take1.wav"), {} },                        // a name, not a path
        { ref("old/x.wav", "near.wav"), scratch["old/1/2/3/near.wav"] },       // four levels down
        { ref("old/x.wav", "far.wav"), {} },                                   // five levels down
        { ref("old/1/x.wav", "far.wav"), scratch["old/1/2/3/4/far.wav"] },
        { ref("old/1/2/x.wav", "gone.wav"), {} },
        { nlohmann::json { { "path", 3 }, { "name", "here.wav" } }, {} },
        { nlohmann::json { { "path", "relative/here.wav" }, { "name", "here.wav" } }, {} },
        { nlohmann::json::array(), {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveSampleFile(c.ref), c.expected) << c.ref.dump();
}

// The link is made by calling createSymbolicLink on its target, with the link's own place as the
// argument. A search that went through it would see a/b/back/b/back and so on, so both calls must
// return as well as give the right answer.
TEST(ResolveSampleFile, DepthLimitAndLinkCyclesEndTheSearch)
{
    ScratchFolder scratch;
    writeSineWav(scratch["top/a/b/c/d/five.wav"], 1, 10);
    // A link from deep inside back up to "a": a cycle for a search that follows links blindly.
    ASSERT_TRUE(scratch["top/a"].createSymbolicLink(scratch["top/a/b/back"], true));
    // Five levels below "top" and six below its parent: beyond the search.
    EXPECT_EQ(resolveSampleFile({ { "path", scratch["top/x.wav"].getFullPathName().toStdString() }, { "name", "five.wav" } }),
              juce::File());
    // From "a" it lies four levels down, past the cycle.
    EXPECT_EQ(resolveSampleFile({ { "path", scratch["top/a/x.wav"].getFullPathName().toStdString() }, { "name", "five.wav" } }),
              scratch["top/a/b/c/d/five.wav"]);
}

TEST(DefaultSampleRef, SampleAndGranularHaveOne)
{
    const auto sample = defaultSampleRef("source.sample");
    EXPECT_EQ(sample["provider"], "freesound");
    EXPECT_EQ(sample["id"], 223835);
    EXPECT_EQ(sample["name"], "[Synth] ambient key");
    EXPECT_EQ(sample["license"], "CC0");
    EXPECT_EQ(sample["duration"], 7.68);
    EXPECT_TRUE(sample["preview"].is_string());
    EXPECT_EQ(sample["url"], "https://freesound.org/s/223835/");

    const auto granular = defaultSampleRef("source.granular");
    EXPECT_EQ(granular["id"], 191167);
    EXPECT_EQ(granular["name"], "Piano drone");
    EXPECT_EQ(granular["duration"], 14.8608);

    // The other types, and an empty type id, give a null reference, which callers can tell from a
    // real one with is_null.
    for (const char* type : { "source.recorder", "fx.convolver", "source.tone", "" })
        EXPECT_TRUE(defaultSampleRef(type).is_null()) << type;

    EXPECT_EQ(defaultTrackDisplay(sample),
              (nlohmann::json { { "trackName", "[SYNTH] AMBIENT KEY" }, { "user", sample["username"] }, { "permalink", sample["url"] } }));
    // The name is upper-cased and cut to 30 characters, here in the middle of "GOES". The
    // reference has no username or url, and the display must still be built.
    EXPECT_EQ(defaultTrackDisplay({ { "name", "a very long sound name that goes on" } })["trackName"], "A VERY LONG SOUND NAME THAT GO");
}

} // namespace
} // namespace veskmurl::plugin::test
