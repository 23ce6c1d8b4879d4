// The instrument build (VST3 instrument and standalone application), headless.
#include "processor_test_support.h"

#include <gtest/gtest.h>

#include <limits>

using namespace veskmurl::plugin;
using namespace veskmurl::plugin::test;
using WrapperType = juce::AudioProcessor::WrapperType;

namespace {

// This is compared as text, so it fixes the alphabetical key order and the way numbers are
// written, 0.0 and not 0.
constexpr const char* kFreshBlob = R"({"blocks":[],"format":"veskmurl.patch","plugin":{"murl":[0.0,0.0,0.0,0.0,)"
                                   R"(0.0,0.0,0.0,0.0],"powerMode":1},"seed":1,"version":2})";

// A computer keyboard playing a tone two grid units away.
constexpr const char* kKeyboardTone = R"({"format":"veskmurl.patch","version":2,"seed":1,"blocks":[)"
                                      R"({"id":"keys","type":"input.computer-keyboard","x":0,"y":0},)"
                                      R"({"id":"tone","type":"source.tone","x":2,"y":0}]})";

// The cast picks the overload that takes the velocity as a MIDI byte. The other one takes a float
// from 0 to 1.
juce::MidiBuffer noteOnAt(int frame, int note = 60)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), frame);
    return midi;
}

} // namespace

TEST(InstrumentProcessor, InitialDocumentDependsOnTheWrapper)
{
    auto vst3 = makeProcessor(WrapperType::wrapperType_VST3);
    // Outside the standalone wrapper the instrument starts with an empty patch, so a new instance
    // in a host adds no sound of its own.
    const Json fresh = vst3->getPatchDocument();
    EXPECT_EQ(fresh["blocks"], Json::array());
    EXPECT_EQ(fresh["seed"], 1);
    EXPECT_EQ(fresh["format"], "veskmurl.patch");
    EXPECT_EQ(vst3->getName(), "VeskMurl");
    EXPECT_EQ(vst3->getTopEngine(), nullptr); // the engine waits for the sample rate

    auto standalone = makeProcessor(WrapperType::wrapperType_Standalone);
    const Json demo = standalone->getPatchDocument();
    EXPECT_EQ(demo["meta"]["title"], "Rotating Sequencer");
    EXPECT_EQ(demo["seed"], 3);
    EXPECT_EQ(demo["blocks"].size(), 10u);
}

TEST(InstrumentProcessor, LogsCreationPreparationAndEditor)
{
    // Made before the processor, so that the line logged during its creation is caught.
    LogCapture log;
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    EXPECT_TRUE(log.contains("VeskMurl: instrument: processor created (VST3, 0 in / 2 out)"));
    EXPECT_TRUE(log.contains("VeskMurl: instrument: prepareToPlay 48000.0 Hz, 512 frames, 0 in / 2 out"));
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
    EXPECT_TRUE(log.contains("VeskMurl: instrument: createEditor"));
    EXPECT_TRUE(processor->hasEditor());
}

TEST(InstrumentProcessor, BusLayouts)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    using Set = juce::AudioChannelSet;
    // The input may be absent, mono or stereo, and need not match the output, unlike in the
    // effect. Four channels are refused on either side.
    const LayoutCase cases[] = {
        { Set::disabled(), Set::stereo(), true }, { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },     { Set::disabled(), Set::mono(), true },
        { Set::disabled(), Set::quadraphonic(), false }, { Set::quadraphonic(), Set::stereo(), false },
    };
    expectLayouts(*processor, cases);
    // After all the checks the processor still has its starting layout, no input and a stereo
    // output.
    EXPECT_EQ(processor->getTotalNumInputChannels(), 0);
    EXPECT_EQ(processor->getTotalNumOutputChannels(), 2);
}

TEST(InstrumentProcessor, PrepareSizesFollowTheSampleRate)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    // Before any preparation the size is that of 44.1 kHz: 44,100 / 60 = 735. At 48 kHz it becomes
    // 800, and the host's block size of 8,192 plays no part.
    EXPECT_EQ(processor->getFramesPerUiFrame(), 735);
    processor->prepareToPlay(48000.0, 8192);
    EXPECT_EQ(processor->getFramesPerUiFrame(), 800);
    processor->prepareToPlay(44100.0, 512);
    EXPECT_EQ(processor->getFramesPerUiFrame(), 735);
    ASSERT_NE(processor->getTopEngine(), nullptr);
    EXPECT_EQ(processor->getTopEngine()->sampleRate, 44100);

    // A rate the engine cannot run at: no engine, and the callback is silent.
    LogCapture log;
    processor->prepareToPlay(30.0, 512);
    // 30 / 60 is half a frame, and the result has to be 1. A size of 0 would give a cadence that
    // never moves on.
    EXPECT_EQ(processor->getFramesPerUiFrame(), 1);
    EXPECT_EQ(processor->getTopEngine(), nullptr);
    EXPECT_TRUE(log.contains("VeskMurl: instrument: no engine at 30.0 Hz"));
    juce::AudioBuffer<float> buffer(2, 512);
    // A new buffer has undefined content, so it is set to silence first. The single sample after
    // that stands for leftovers from the host, which the callback has to wipe even without an
    // engine.
    buffer.applyGain(0.0f);
    buffer.setSample(0, 3, 1.0f);
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    EXPECT_EQ(firstSounding(buffer, 0), -1);
}

TEST(InstrumentProcessor, ReportsTheOutputCompressorsLookAheadAsLatencyAtEveryRate)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    // 6 ms of frames, at most 1,023; no engine, no latency.
    const std::pair<double, int> cases[] = { { 48000.0, 288 }, { 44100.0, 264 }, { 96000.0, 576 },
                                             { 192000.0, 1023 }, { 30.0, 0 }, { 48000.0, 288 } };
    // 6 ms at 44.1 kHz is 264.6 frames, cut to 264, and at 192 kHz it is 1,152, capped at 1,023.
    // The last case repeats the first, to show that the latency comes back after a rate that had
    // no engine.
    for (const auto& [rate, frames] : cases)
    {
        processor->prepareToPlay(rate, 512);
        EXPECT_EQ(processor->getLatencySamples(), frames) << rate;
    }
}

TEST(InstrumentProcessor, AMonoBusAndAnEmptyBufferAreRendered)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> mono(1, 512);
    processor->processBlock(mono, midi);
    // With no channels there is nowhere to write, but the engine's time must still advance by the
    // block: 512 + 512 = 1,024.
    juce::AudioBuffer<float> none(0, 512);
    processor->processBlock(none, midi);
    EXPECT_EQ(processor->getTopEngine()->now, 1024);
}

TEST(InstrumentProcessor, FreshStateBlobAndParameterValues)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    EXPECT_EQ(stateText(*processor), kFreshBlob);

    processor->getMurlParameter(0).setValueNotifyingHost(0.1f);
    // The parameter is a float and is widened to double when saved, so 0.1f appears with its full
    // digits.
    EXPECT_NE(stateText(*processor).find(R"("murl":[0.10000000149011612,0.0)"), std::string::npos);

    auto restored = makeProcessor(WrapperType::wrapperType_VST3);
    setState(*restored, stateText(*processor));
    EXPECT_FLOAT_EQ(restored->getMurlParameter(0).get(), 0.1f);
    // The plugin's own values travel in the blob under "plugin" and are taken out on loading, so
    // they do not become part of the patch.
    EXPECT_FALSE(restored->getPatchDocument().contains("plugin"));
}

TEST(InstrumentProcessor, PowerModeIsSavedAsFollowOrOn)
{
    struct Case
    {
        // `mode` is what is set and `saved` is what the blob holds. Mode 0 is not kept: it is
        // saved as 1.
        int mode, saved;
    };
    for (const auto& c : { Case { 0, 1 }, Case { 1, 1 }, Case { 2, 2 } })
    {
        auto processor = makeProcessor(WrapperType::wrapperType_VST3);
        processor->setPowerMode(c.mode);
        const std::string blob = stateText(*processor);
        EXPECT_NE(blob.find("\"powerMode\":" + std::to_string(c.saved)), std::string::npos) << c.mode;

        auto restored = makeProcessor(WrapperType::wrapperType_VST3);
        // Starts the new processor from mode 0, which no blob here contains, so the mode read
        // below must come from the blob.
        restored->setPowerMode(0);
        setState(*restored, blob);
        EXPECT_EQ(restored->getPowerMode(), c.saved) << c.mode;
    }
}

TEST(InstrumentProcessor, ABlobThatIsNotAJsonObjectChangesNothing)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    setState(*processor, kKeyboardTone);
    processor->getMurlParameter(2).setValueNotifyingHost(0.5f);
    const std::string before = stateText(*processor);
    // The same pointer afterwards shows that the engine was not rebuilt, which the state text
    // alone could not tell.
    const auto* engineBefore = processor->getTopEngine();

    // Plain text, an array, an object with a comment inside and an object that breaks off: each
    // has to be turned down before anything is changed.
    for (const char* blob : { "not json", "[1,2,3]", "{\"blocks\":[] // no comments\n}", "{\"blocks\":" })
    {
        setState(*processor, blob);
        EXPECT_EQ(stateText(*processor), before) << blob;
        EXPECT_EQ(processor->getTopEngine(), engineBefore) << blob;
    }
}

TEST(InstrumentProcessor, StateBeforePrepareChangesOnlyTheDocument)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    setState(*processor, kKeyboardTone);
    EXPECT_EQ(processor->getTopEngine(), nullptr);
    // Blocks get their numbers when an engine is built, so the map stays empty although the
    // document already has two blocks.
    EXPECT_TRUE(processor->getBlockKeys().empty());
    EXPECT_EQ(processor->getPatchDocument()["blocks"].size(), 2u);

    processor->prepareToPlay(48000.0, 512);
    ASSERT_NE(processor->getTopEngine(), nullptr);
    EXPECT_EQ(processor->getTopEngine()->activeCount, 2);
    // The numbers start at 1 and follow the order of the blocks in the document.
    const std::map<int32_t, std::string> expectedKeys { { 1, "keys" }, { 2, "tone" } };
    EXPECT_EQ(processor->getBlockKeys(), expectedKeys);
    EXPECT_EQ(processor->getStageView(), 0u);
}

TEST(InstrumentProcessor, ARefusedDocumentIsLoggedAndGivesAnEmptyEngine)
{
    LogCapture log;
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    // Here "blocks" is an object and not an array, so the patch is refused as a whole.
    setState(*processor, R"({"blocks":{"a":1},"seed":5})");
    EXPECT_TRUE(log.contains("VeskMurl: patch: not loaded: patch needs a blocks array"));
    // A refusal still leaves a running engine, with no blocks in it, so the callback has something
    // to render.
    ASSERT_NE(processor->getTopEngine(), nullptr);
    EXPECT_EQ(processor->getTopEngine()->activeCount, 0);
    EXPECT_FALSE(processor->getPatchDocument().contains("blocks")); // the sanitiser removed the object
}

TEST(InstrumentProcessor, APatchOfMoreThanARingOfCommandsLoadsWhole)
{
    // 400 blocks with two parameters each: 1,200 commands, more than the ring's 1,024.
    Json patch = Json::parse(R"({"blocks":[]})");
    // Each block takes one command to create it and one for each of its two parameters, so 400 * 3
    // = 1,200.
    for (int i = 0; i < 400; ++i)
        patch["blocks"].push_back({ { "id", "n" + std::to_string(i) }, { "type", "source.noise" }, { "x", 40 * i }, { "y", 0 },
                                    { "params", { { "playbackRate", 0.5 }, { "waveform", 1 } } } });
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    processor->applyPatch(patch, true);
    const auto* engine = processor->getTopEngine();
    ASSERT_EQ(engine->activeCount, 400);
    // Numbers start at 1, so 400 is the last block. Its second parameter belongs to the very end
    // of the command list, which would be missing if the ring had dropped what did not fit.
    const auto& last = engine->nodes[engine->findSlot(400)];
    EXPECT_EQ(last.params[veskmurl::dsp::findParamIndex(veskmurl::dsp::SourceNoise, "waveform")], 1.0);
}

TEST(InstrumentProcessor, ApplyPatchMergesAndRebuilds)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    // With true the patch replaces the document. With false, further down, it is merged into it:
    // the two blocks stay and one is added.
    processor->applyPatch(Json::parse(kKeyboardTone), true);
    EXPECT_EQ(processor->getTopEngine()->activeCount, 2);
    processor->applyPatch(Json::parse(R"({"blocks":[{"id":"n","type":"source.noise","x":30,"y":0},{"id":5,"type":"fx.eq"}]})"),
                          false);
    const Json document = processor->getPatchDocument();
    ASSERT_EQ(document["blocks"].size(), 3u); // the block with a numeric id is dropped
    EXPECT_EQ(processor->getTopEngine()->activeCount, 3);
    // The added block gets the next free number after 1 and 2.
    EXPECT_EQ(processor->getBlockKeys().at(3), "n");

    processor->applyPatch(Json::parse("[]"), true); // not an object: ignored
    EXPECT_EQ(processor->getPatchDocument(), document);
}

TEST(InstrumentProcessor, ANoteStartsTheToneAtItsOwnFrame)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 256);
    // The state is loaded after the preparation, so the running engine is replaced by one with the
    // keyboard and the tone.
    setState(*processor, kKeyboardTone);

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer none;
    buffer.clear();
    processor->processBlock(buffer, none); // let the world settle: nothing sounds without a note
    EXPECT_EQ(firstSounding(buffer, 0), -1);

    // The master compressor looks 6 ms ahead, so the output carries the tone 288 frames after the
    // note's own frame: frame 100 + 288 = 388, that is frame 132 of the following block.
    constexpr int kLookAheadFrames = 288;
    buffer.clear();
    auto midi = noteOnAt(100);
    processor->processBlock(buffer, midi);
    EXPECT_EQ(firstSounding(buffer, 0), -1);
    buffer.clear();
    processor->processBlock(buffer, none);
    // The index is within the second block, so 256 is added to count from the start of the block
    // that holds the note. With no sound at all it would be 255, which fails the first check
    // below.
    const int first = 256 + firstSounding(buffer, 0);
    EXPECT_GE(first, 100 + kLookAheadFrames);
    // The ten frames of room allow for the tone's start, whose first samples may be too small to
    // count as sound.
    EXPECT_LT(first, 110 + kLookAheadFrames);
}

TEST(InstrumentProcessor, SnapshotsFollowTheUiFrameCadence)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;

    processor->processBlock(buffer, midi); // 512 of 800 frames
    // With nothing new to hand out the result is null, and a snapshot that has been taken is not
    // given a second time.
    EXPECT_EQ(processor->takeSnapshot(), nullptr);
    processor->processBlock(buffer, midi); // 1,024: one snapshot, 224 kept
    const auto* snapshot = processor->takeSnapshot();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->sequence, 1);
    EXPECT_EQ(snapshot->view, 0);
    EXPECT_EQ(processor->takeSnapshot(), nullptr);
    processor->processBlock(buffer, midi); // 736
    EXPECT_EQ(processor->takeSnapshot(), nullptr);
    processor->processBlock(buffer, midi); // 1,248
    EXPECT_NE(processor->takeSnapshot(), nullptr);
    // 2,048 frames rendered make two full UI frames of 800, with 448 left towards the third.
    EXPECT_EQ(processor->getSnapshotSequence(), 2u);
}

// The idle render keeps the engine moving while the host makes no callbacks. It turns the time
// since its last call into frames, with a cap, and stays out of the way of a host that is running.
TEST(InstrumentProcessor, IdleRenderCatchesUpAtMostAHundredMilliseconds)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    double now = 10000.0;
    processor->setClock([&] { return now; });

    processor->prepareToPlay(48000.0, 512);
    const auto* engine = processor->getTopEngine();

    processor->renderWhenHostIdle(); // the first idle render: one 30 Hz frame
    // 48,000 / 30 = 1,600. There is no earlier call to measure from, so a fixed length is used.
    EXPECT_EQ(engine->now, 1600);
    ASSERT_NE(processor->takeSnapshot(), nullptr);

    now += 5000.0;
    processor->renderWhenHostIdle(); // 5 s later: 100 ms
    // Five seconds would be 240,000 frames. The cap of 100 ms makes it 4,800, so a long pause does
    // not lead to a long burst of rendering.
    EXPECT_EQ(engine->now, 1600 + 4800);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi); // the host calls again
    now += 200.0;
    processor->renderWhenHostIdle();
    EXPECT_EQ(engine->now, 1600 + 4800 + 512); // within 250 ms of the callback: no idle render

    // A clock that steps back, or gives NaN or infinity, renders nothing or at most 100 ms; after
    // NaN the next number starts afresh with one 30 Hz frame.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The times are worked out once, while `now` is still 15,200, so the loop's changes to it do
    // not shift them. They run 16,200, 1, NaN, 17,200, 17,250 and infinity. From 17,200 to 17,250
    // is 50 ms, under the cap, so 48 * 50 = 2,400 frames are rendered.
    const struct { double clock; int64_t frames; } steps[] = { { now + 1000.0, 4800 }, { 1.0, 0 }, { nan, 0 },
                                                               { now + 2000.0, 1600 }, { now + 2050.0, 2400 }, { inf, 4800 } };
    for (const auto& step : steps)
    {
        const int64_t before = engine->now;
        now = step.clock;
        processor->renderWhenHostIdle();
        EXPECT_EQ(engine->now - before, step.frames) << "clock " << step.clock;
    }
}

TEST(InstrumentProcessor, IdleRenderWaitsWhileProcessingIsSuspended)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    double now = 10000.0;
    processor->setClock([&] { return now; });
    processor->prepareToPlay(48000.0, 512);
    processor->suspendProcessing(true);
    now += 1000.0;
    processor->renderWhenHostIdle();
    // A whole second has passed and the host has made no callback, so the suspension alone holds
    // the render back.
    EXPECT_EQ(processor->getTopEngine()->now, 0);

    // A rebuild inside the host's own suspension leaves the processor suspended.
    setState(*processor, kKeyboardTone);
    // Swapping the engine needs a suspension too. Afterwards the earlier state has to be restored,
    // not simply switched off, or the host's own suspension would end too soon.
    EXPECT_TRUE(processor->isSuspended());
    processor->suspendProcessing(false);
}

// A caller that takes the callback lock but does not look at the suspension (as a careless host
// or a test host may) meets neither the engine being swapped out nor the one swapped in.
TEST(InstrumentProcessor, ProcessBlockRendersNothingWhileProcessingIsSuspended)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 256);
    setState(*processor, kKeyboardTone);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;

    processor->suspendProcessing(true);
    buffer.clear();
    // The sample stands for old content in the host's buffer. A suspended block has to clear it,
    // not just return.
    buffer.setSample(0, 10, 1.0f);
    processor->processBlock(buffer, midi);
    EXPECT_EQ(processor->getTopEngine()->now, 0);
    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
    processor->suspendProcessing(false);
    processor->processBlock(buffer, midi);
    // The suspended block did not count: after one more block the engine stands at 256, not 512.
    EXPECT_EQ(processor->getTopEngine()->now, 256);
}

TEST(InstrumentProcessor, TransportAndPowerFollowAcrossRebuilds)
{
    auto processor = makeProcessor(WrapperType::wrapperType_Standalone); // the demo patch, tempo 100
    FakePlayHead head;
    processor->setPlayHead(&head);
    processor->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;

    // The empty braces mean that the host gives no tempo and no position, so the engine stays at
    // the patch's tempo of 100.
    head.set(false, {}, {}); // a play head without tempo (the standalone's)
    processor->processBlock(buffer, midi);
    EXPECT_DOUBLE_EQ(processor->getTopEngine()->tempo, 100.0);
    EXPECT_FALSE(processor->isHostPlaying());

    // In mode 2 the engine plays while the host plays. The change takes effect in the next
    // processBlock, so each step here renders a block before it checks.
    processor->setPowerMode(2);
    processor->processBlock(buffer, midi);
    EXPECT_FALSE(processor->getTopEngine()->playing); // mode 2 with a stopped host

    // Now the host gives a tempo, and 132 takes the place of the patch's 100.
    head.set(true, 132.0, 4.0);
    processor->processBlock(buffer, midi);
    EXPECT_TRUE(processor->isHostPlaying());
    EXPECT_TRUE(processor->getTopEngine()->playing);
    EXPECT_DOUBLE_EQ(processor->getTopEngine()->tempo, 132.0);

    head.set(false, {}, {});
    processor->processBlock(buffer, midi);
    EXPECT_FALSE(processor->getTopEngine()->playing);

    // A new engine starts playing; mode 2 stops it again at once, and keeps the patch's tempo.
    processor->applyPatch(Json::parse(R"({"tempo":90,"blocks":[]})"), true);
    // Checked before any block is rendered, so it shows that the new engine does start out playing
    // and that the next block is what stops it.
    ASSERT_TRUE(processor->getTopEngine()->playing);
    processor->processBlock(buffer, midi);
    EXPECT_FALSE(processor->getTopEngine()->playing);
    EXPECT_DOUBLE_EQ(processor->getTopEngine()->tempo, 90.0);
}

TEST(InstrumentProcessor, BypassIsSilentButTheEngineRuns)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 256);
    setState(*processor, kKeyboardTone);
    juce::AudioBuffer<float> buffer(2, 256);
    auto midi = noteOnAt(0);
    // The bypassed block still hands its events to the engine. If it did not, a note begun or
    // ended during bypass would be lost.
    processor->processBlockBypassed(buffer, midi);
    EXPECT_EQ(firstSounding(buffer, 0), -1);
    EXPECT_EQ(processor->getTopEngine()->now, 256);

    juce::MidiBuffer none;
    // The compressor's look-ahead delays the note from frame 0 by 288 frames, so it first sounds
    // about frame 288 - 256 = 32 of this block.
    processor->processBlock(buffer, none); // the note from the bypassed block still sounds
    EXPECT_NE(firstSounding(buffer, 0), -1);

    juce::AudioBuffer<float> longBlock(2, 5000); // longer than the bypass buffer: engine skipped
    processor->processBlockBypassed(longBlock, none);
    EXPECT_EQ(firstSounding(longBlock, 0), -1);
    // Two blocks of 256 make 512. The 5,000-frame block adds nothing, so here too the engine is
    // left out of blocks that long.
    EXPECT_EQ(processor->getTopEngine()->now, 512);
}

TEST(InstrumentProcessor, HostNotesReachTheComputerKeyboardOnTheirOwnTerms)
{
    // Each case plays two 256-frame blocks of events; the rendered audio must be the same, sample
    // for sample, as that of the plain form the case stands for.
    using Events = std::vector<std::pair<std::vector<juce::uint8>, int>>; // bytes and frame
    // Each call builds a new processor with the same patch and seed, so two runs with events of
    // equal meaning give the same samples.
    const auto render = [](const Events& first, const Events& second) {
        auto processor = makeProcessor(WrapperType::wrapperType_VST3);
        processor->prepareToPlay(48000.0, 256);
        setState(*processor, kKeyboardTone);
        std::vector<float> out;
        // The null entry plays a third block without events. The output lags 288 frames, more than
        // one block, so the effect of an event in the second block shows up there: a note off at
        // frame 20 is heard from 256 + 20 + 288 = 564, frame 52 of the third block.
        for (const Events* events : { &first, &second, static_cast<const Events*>(nullptr) })
        {
            juce::MidiBuffer midi;
            if (events != nullptr)
                for (const auto& [bytes, frame] : *events)
                    midi.addEvent(bytes.data(), static_cast<int>(bytes.size()), frame);
            juce::AudioBuffer<float> buffer(2, 256);
            buffer.clear();
            processor->processBlock(buffer, midi);
            // Just the left channel is kept, 256 samples a block and 768 in all.
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 256);
        }
        return out;
    };
    const std::vector<juce::uint8> on { 0x90, 60, 100 };
    const Events noteOn { { on, 10 } };

    struct Case
    {
        const char* name;
        Events first, second;       // what the host sends
        Events plainFirst, plainSecond; // what it must sound like
    };
    // The low half of the first byte is the channel, so 0x9b is a note on for channel 12 and 0x8f
    // a note off for channel 16. Frame 5,000 lies far outside a block of 256, and acting at the
    // block's end sounds the same as frame 0 of the next block.
    const Case cases[] = {
        { "a note on of any channel", { { { 0x9b, 60, 100 }, 10 } }, {}, noteOn, {} },
        { "a note on with velocity 0 is a note off", noteOn, { { { 0x90, 60, 0 }, 20 } }, noteOn, { { { 0x80, 60, 0 }, 20 } } },
        { "a note off of any channel", noteOn, { { { 0x8f, 60, 64 }, 20 } }, noteOn, { { { 0x80, 60, 0 }, 20 } } },
        { "an event past the block's end acts at its end", { { on, 5000 } }, {}, {}, { { on, 0 } } },
        { "system and one-byte messages do nothing", noteOn, { { { 0xf8 }, 5 }, { { 0x90 }, 6 }, { { 0xf0, 1, 0xf7 }, 7 } },
          noteOn, {} },
    };
    // Guards against an empty match: if neither side made a sound, the comparison would hold
    // without proving anything.
    const auto silence = render({}, {});
    for (const auto& c : cases)
    {
        const auto played = render(c.first, c.second);
        EXPECT_EQ(played, render(c.plainFirst, c.plainSecond)) << c.name;
        EXPECT_NE(played, silence) << c.name;
    }
    // The reference forms differ from each other, so the comparisons above can fail.
    EXPECT_NE(render(noteOn, {}), render(noteOn, { { { 0x80, 60, 0 }, 20 } }));
    // Starting at frame 10 of the first block or at frame 0 of the second must sound different, or
    // the case with the late event could not tell them apart.
    EXPECT_NE(render(noteOn, {}), render({}, { { on, 0 } }));
}
