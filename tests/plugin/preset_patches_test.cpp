// The built-in presets through the processor: each loads without a warning, sounds when played the
// way its title says (and only then), and comes back from its saved file as the same document,
// playing the same audio. The recorder preset also records its microphone and plays it back.
#include "sample_processor_support.h"
#include "services/PatchFiles.h"

#include <veskmurl/Patch.h>

#include <cmath>

namespace veskmurl::plugin::test {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlockFrames = 480;
constexpr int kComputerKeyboardType = 43; // input.computer-keyboard

// What a preset needs to sound.
enum class Play
{
    ByItself,       // it plays itself once the world is powered
    ComputerKeys,   // keys held on the computer keyboard (the page's note commands)
    MidiKeys,       // notes on the host's MIDI input
    MicrophoneTone, // a tone on the audio input
};

struct Preset
{
    const char* file;
    const char* title;
    Play play;
};

const Preset kPresets[] = {
    { "01-computer-keys-2-tones.veskmurl", "Computer Keys + 2 Tones", Play::ComputerKeys },
    { "02-midi-keys-2-tones.veskmurl", "MIDI Keys + 2 Tones", Play::MidiKeys },
    { "03-microphone-recorder.veskmurl", "Microphone + Recorder", Play::MicrophoneTone },
    { "04-rotating-sequencer.veskmurl", "Rotating Sequencer", Play::ByItself },
    { "05-step-sequencer.veskmurl", "Step Sequencer", Play::ByItself },
    { "06-self-playing-scene.veskmurl", "Self Playing Scene", Play::ByItself },
};

std::string presetText(const Preset& preset)
{
    return juce::File(juce::String(VESKMURL_SOURCE_DIR) + "/web/patches/" + preset.file).loadFileAsString().toStdString();
}

/// The left output of `seconds` of audio; with `played` the preset gets what it needs to sound from
/// the first frame on (a C major triad where it takes several notes, its root on a mono keyboard).
std::vector<float> render(SampleProcessor& processor, Play play, bool played, double seconds)
{
    if (played && play == Play::ComputerKeys)
        processor->applyUiCommands(Json::array(
            { { { "type", 4 }, { "id", 0 }, { "blockType", kComputerKeyboardType }, { "param", 60 }, { "value", 1 } } }));

    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, kBlockFrames);
    const int blocks = static_cast<int>(seconds * kRate) / kBlockFrames;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        if (played && play == Play::MidiKeys && b == 0)
            for (int note : { 60, 64, 67 })
                midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
        if (played && play == Play::MicrophoneTone)
            for (int i = 0; i < kBlockFrames; ++i)
            {
                const double t = (b * kBlockFrames + i) / kRate;
                const float tone = static_cast<float>(0.3 * std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * t));
                buffer.setSample(0, i, tone);
                buffer.setSample(1, i, tone);
            }
        processor->processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlockFrames);
    }
    return out;
}

/// Root mean square of each whole second of `audio`.
std::vector<double> rmsPerSecond(const std::vector<float>& audio)
{
    std::vector<double> result;
    const size_t second = static_cast<size_t>(kRate);
    for (size_t start = 0; start + second <= audio.size(); start += second)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + second; ++i)
            sum += static_cast<double>(audio[i]) * audio[i];
        result.push_back(std::sqrt(sum / static_cast<double>(second)));
    }
    return result;
}

float peakOf(const std::vector<float>& audio)
{
    float peak = 0.0f;
    for (float s : audio)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

} // namespace

TEST(PresetPatches, EachLoadsSoundsWhenPlayedAndComesBackFromItsFile)
{
    ScratchFolder folder;
    for (const Preset& preset : kPresets)
    {
        SCOPED_TRACE(preset.file);
        const std::string text = presetText(preset);
        ASSERT_FALSE(text.empty());
        const Json document = Json::parse(text);
        EXPECT_EQ(document["format"], "veskmurl.patch");
        EXPECT_EQ(document["version"], 2);
        EXPECT_EQ(document["meta"]["title"], preset.title);

        veskmurl::patch::Loaded loaded;
        std::string error;
        ASSERT_TRUE(veskmurl::patch::parsePatch(document, loaded, error)) << error;
        EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();

        LogCapture log;
        SampleProcessor processor(Json::parse(text), true); // the audio input on
        for (const auto& line : log.get())
            EXPECT_FALSE(line.startsWith("VeskMurl: patch:")) << line;
        EXPECT_EQ(processor->getPatchDocument(), document);

        // Every second of a four-second take is heard; a preset that waits to be played is
        // silent until it is.
        if (preset.play != Play::ByItself)
        {
            EXPECT_LT(peakOf(render(processor, preset.play, false, 1.0)), 1.0e-4f) << "sounds unplayed";
        }
        const std::vector<float> take = render(processor, preset.play, true, 4.0);
        for (double rms : rmsPerSecond(take))
            EXPECT_GT(rms, 0.01);

        // Saved as the patch file the page's save writes, and opened again from it.
        const juce::File written = writePatchFile(folder[preset.file], preset.title, processor->getPatchDocument());
        ASSERT_TRUE(written.existsAsFile());
        const std::string savedText = written.loadFileAsString().toStdString();
        EXPECT_EQ(Json::parse(savedText), document);
        SampleProcessor reopened(Json::parse(savedText), true);
        if (preset.play != Play::ByItself)
            render(reopened, preset.play, false, 1.0);
        EXPECT_EQ(render(reopened, preset.play, true, 4.0), take) << "the reopened patch plays differently";
    }
}

TEST(PresetPatches, TheRecorderPlaysBackWhatTheMicrophoneGave)
{
    TestHome home;
    const Preset& preset = kPresets[2];
    SampleProcessor processor(Json::parse(presetText(preset)), true);
    const int32_t recorder = processor.idOf("recorder");
    ASSERT_NE(recorder, 0);

    processor->setRecording(recorder, true, 0);
    render(processor, preset.play, true, 2.0);
    processor->setRecording(recorder, false, 0);
    ASSERT_EQ(home.files("Recordings").size(), 1);
    const std::string track = "file:" + home.files("Recordings")[0].getFileName().toStdString();
    ASSERT_TRUE(processor.waitForTrack("recorder", track));

    // The microphone is quiet now: what is heard is the recorder looping its two seconds.
    for (double rms : rmsPerSecond(render(processor, preset.play, false, 4.0)))
        EXPECT_GT(rms, 0.01);
}

} // namespace veskmurl::plugin::test
