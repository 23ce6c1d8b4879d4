// The effect build (VST3 effect), headless.
#include "processor_test_support.h"

#include <gtest/gtest.h>

using namespace veskmurl::plugin;
using namespace veskmurl::plugin::test;
using WrapperType = juce::AudioProcessor::WrapperType;

namespace {

// A deterministic stereo test signal: different on each channel, never silent.
void fillSignal(juce::AudioBuffer<float>& buffer, int offset)
{
    // Channel 1 runs at twice the rate of channel 0, so swapped channels show up. With the offset
    // a block carries on where the last one ended: offset 512 at frame 0 equals offset 0 at frame
    // 512. Frame 0 itself gives 0.001, not zero.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, 0.5f * std::sin(0.01f * static_cast<float>((i + offset) * (c + 1))) + 0.001f);
}

::testing::AssertionResult sameAudio(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
{
    // Samples must be equal bit for bit in value, without tolerance, and a NaN fails even against
    // itself. The loops follow the size of `a`, so `b` needs at least as many channels and frames.
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = from; i < a.getNumSamples(); ++i)
            if (a.getSample(c, i) != b.getSample(c, i))
                return ::testing::AssertionFailure() << "channel " << c << " frame " << i << ": " << a.getSample(c, i)
                                                     << " instead of " << b.getSample(c, i);
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(EffectProcessor, NameInitialDocumentAndLogTag)
{
    // The capture has to exist before the processor, which logs its creation line while it is
    // being made.
    LogCapture log;
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    EXPECT_EQ(processor->getName(), "VeskMurl FX");
    EXPECT_TRUE(log.contains("VeskMurl: fx: processor created (VST3, 2 in / 2 out)"));
    // The documents are compared as JSON values, so the order of the keys does not matter.
    const Json expected = Json::parse(R"({"format":"veskmurl.patch","version":2,"seed":1,)"
                                      R"("blocks":[{"id":"in","type":"source.audio-in","x":0,"y":0}]})");
    EXPECT_EQ(processor->getPatchDocument(), expected);

    // Under the standalone wrapper the effect keeps its own patch.
    auto standalone = makeProcessor(WrapperType::wrapperType_Standalone);
    EXPECT_EQ(standalone->getPatchDocument(), expected);

    // The editor's loading line carries the effect's tag too.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
    // Just the start of the line is matched, up to what is being loaded.
    bool loading = false;
    for (const auto& line : log.get())
        loading = loading || line.startsWith("VeskMurl: fx editor: loading ");
    EXPECT_TRUE(loading);
}

TEST(EffectProcessor, ReportsNoLatency)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    // The second rate prepares the same processor again. The instrument reports 288 frames at 48
    // kHz, where this build has to stay at 0.
    for (const double rate : { 48000.0, 96000.0 })
    {
        processor->prepareToPlay(rate, 512);
        EXPECT_EQ(processor->getLatencySamples(), 0) << rate;
    }
}

TEST(EffectProcessor, BusLayoutsMustMatch)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    using Set = juce::AudioChannelSet;
    // Equal buses are not enough: quadraphonic on both sides is refused, and so is an output
    // without an input.
    const LayoutCase cases[] = {
        { Set::stereo(), Set::stereo(), true },  { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },   { Set::disabled(), Set::stereo(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    expectLayouts(*processor, cases);
}

TEST(EffectProcessor, TheInitialPatchPassesTheInputBitExactly)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    juce::MidiBuffer midi;
    // A new engine fades its chains in over its first 5 ms (240 frames at 48 kHz).
    constexpr int kFadeIn = 240;
    for (int block = 0; block < 8; ++block)
    {
        // processBlock works in place, so the input is kept in a second buffer to compare with.
        juce::AudioBuffer<float> buffer(2, 512), input(2, 512);
        fillSignal(input, block * 512);
        buffer.makeCopyOf(input);
        processor->processBlock(buffer, midi);
        // 5 ms at 48 kHz is 240 frames, so the first block is compared from frame 240 and the
        // other seven in full.
        ASSERT_TRUE(sameAudio(buffer, input, block == 0 ? kFadeIn : 0)) << "block " << block;
    }
}

TEST(EffectProcessor, BypassPassesTheDryInputAtEveryLength)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    juce::MidiBuffer midi;
    // A patch that halves the input, so the dry signal differs from the processed one.
    setState(*processor, R"({"blocks":[{"id":"in","type":"source.audio-in","x":0,"y":0,"params":{"gain":0.5}}]})");
    {
        juce::AudioBuffer<float> buffer(2, 512), input(2, 512);
        fillSignal(input, 0);
        buffer.makeCopyOf(input);
        processor->processBlock(buffer, midi);
        // Shows that the patch does alter the sound. Without this the bypass checks below could
        // pass on the processed signal.
        EXPECT_FALSE(sameAudio(buffer, input));
    }
    for (const int frames : { 512, 4096, 5000, 20000 }) // the last two are longer than the bypass copy
    {
        juce::AudioBuffer<float> buffer(2, frames), input(2, frames);
        fillSignal(input, 0);
        buffer.makeCopyOf(input);
        // `now` counts the frames the engine has rendered, so its growth tells whether the engine
        // ran during the bypassed block.
        const auto before = processor->getTopEngine()->now;
        processor->processBlockBypassed(buffer, midi);
        EXPECT_TRUE(sameAudio(buffer, input)) << frames;
        // With 4,096 frames the engine still runs alongside, although the host announced 512. With
        // 5,000 it is left out and `now` stands still, while the dry input has to pass either way.
        EXPECT_EQ(processor->getTopEngine()->now - before, frames <= 4096 ? frames : 0) << frames;
    }

    // A clear input comes back clear.
    juce::AudioBuffer<float> silent(2, 256);
    // The result -1 means that no sample sounds, so neither the engine's output nor an old copy of
    // the input may leak in.
    silent.clear();
    processor->processBlockBypassed(silent, midi);
    EXPECT_EQ(firstSounding(silent, 0), -1);
}
