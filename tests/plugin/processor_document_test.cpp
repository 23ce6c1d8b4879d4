// The document side of the processor: stage engines made at a rebuild and on demand, toggle
// states carried back from snapshots, host parameters driving block parameters, and the threads
// that may touch the processor at once.
#include "message_loop.h"
#include "processor_test_support.h"

#include "editor/VeskMurlEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace veskmurl;
using namespace veskmurl::plugin;
using namespace veskmurl::plugin::test;
using WrapperType = juce::AudioProcessor::WrapperType;

namespace {

// Block ids count from 1 in document order, separately for each level: on top "st" is 1 and
// "other" is 2, while inside "st" the tone is 1 and the noise is 2. The tests rely on these
// numbers. "st" has an entry under "macros" and "other" has none.
constexpr const char* kStagePatch = R"({"blocks":[{"id":"st","type":"source.stage","x":0,"y":0},)"
                                    R"({"id":"other","type":"source.stage","x":30,"y":0}],)"
                                    R"("macros":[{"block":"st","blocks":[{"id":"in1","type":"source.tone","x":0,"y":0},)"
                                    R"({"id":"in2","type":"source.noise","x":20,"y":0}]}]})";

// The AddBlock commands are queued here and not applied, so the blocks with ids 1 to `count` exist
// in the engine once something drains the queue. The blocks sit 30 apart, at x = 30, 60 and so on.
std::unique_ptr<dsp::Engine> topEngineWithStages(int count)
{
    dsp::EngineConfig config;
    config.sampleRate = 48000;
    config.seed = 1;
    auto engine = dsp::Engine::create(config);
    for (int i = 1; i <= count; ++i)
    {
        dsp::Command add;
        add.type = dsp::CommandType::AddBlock;
        add.id = i;
        add.blockType = dsp::SourceStage;
        add.x = 30.0 * i;
        engine->push(add);
    }
    return engine;
}

// Rate and seed equal those of topEngineWithStages; of the fields set here, microphoneFollowsInput
// is the one the top engine's config does not set.
dsp::EngineConfig innerConfig()
{
    dsp::EngineConfig config;
    config.sampleRate = 48000;
    config.seed = 1;
    config.microphoneFollowsInput = true;
    return config;
}

// Value-initialising the snapshot starts toggleCount at 0 and zeroes the remaining fields. The id
// and state arrays run in parallel, so { { 1, true }, { 2, false } } gives ids 1, 2, states 1, 0
// and a count of 2. A `view` of 0 means the top level; another number means the inside of a stage.
EngineSnapshot toggleSnapshot(int32_t view, std::initializer_list<std::pair<int32_t, bool>> toggles)
{
    EngineSnapshot s {};
    s.view = view;
    for (const auto& [id, state] : toggles)
    {
        s.toggleIds[s.toggleCount] = id;
        s.toggleStates[s.toggleCount] = state ? 1 : 0;
        ++s.toggleCount;
    }
    return s;
}

} // namespace

TEST(ProcessorStages, ARebuildMakesTheStagesInnerEnginesAndKeys)
{
    // The engines are expected straight after setState, with no callback rendered in between. That
    // is why the inner engine can be found below while its activeCount is still 0: its blocks are
    // queued and no tick has applied them.
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    setState(*processor, kStagePatch);

    const auto* top = processor->getTopEngine();
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->findInner(1), nullptr); // "st" has contents
    EXPECT_EQ(top->findInner(2), nullptr); // "other" has none
    EXPECT_EQ(top->findInner(1)->activeCount, 0) << "inner rings apply at their first tick";

    const std::map<int32_t, std::string> keys { { 1, "in1" }, { 2, "in2" } };
    // The outer key is the stage's block id and the inner map goes from inner block id to document
    // id. The stage without contents gets no entry, hence a size of 1.
    const auto innerKeys = processor->getInnerKeys();
    ASSERT_EQ(innerKeys.size(), 1u);
    EXPECT_EQ(innerKeys.at(1), keys);
}

// Follows one stage engine through its life: made on the first request, handed out again on the
// second, retired when its stage is removed, and freed after the top engine has let go of it.
TEST(StageEngineRegistry, MakesEnginesOnDemandAndFreesRetiredOnesOnceUnbound)
{
    auto top = topEngineWithStages(2);
    StageEngineRegistry registry;
    int suspends = 0;
    // Counts the switch-on calls alone, so a matching on and off pair adds one.
    const auto suspend = [&](bool on) { suspends += on ? 1 : 0; };

    EXPECT_EQ(registry.find(0), nullptr);
    EXPECT_EQ(registry.getOrCreate(*top, 9, innerConfig(), suspend), nullptr); // not a stage block
    EXPECT_TRUE(registry.engines.empty());

    dsp::Engine* first = registry.getOrCreate(*top, 1, innerConfig(), suspend); // drains the AddBlocks first
    ASSERT_NE(first, nullptr);
    // The registry and the top engine refer to the same object. This is why a removed engine
    // cannot be freed at once: the top engine would be left with a dangling pointer.
    EXPECT_EQ(top->findInner(1), first);
    EXPECT_TRUE(first->isInner);
    EXPECT_EQ(registry.getOrCreate(*top, 1, innerConfig(), suspend), first);
    EXPECT_EQ(suspends, 2); // only the calls that had to make an engine
    // An entry is planted by hand so that the removal below has a key to erase.
    registry.innerKeys[1][4] = "b4";

    // Removed while the top engine still holds it: kept until the removal is applied.
    dsp::Command remove;
    remove.type = dsp::CommandType::RemoveBlock;
    remove.id = 1;
    top->push(remove);
    // The RemoveBlock above is queued but not drained, so the top engine still refers to the inner
    // engine at this moment. The registry stops finding it and drops its keys right away, but
    // moves the engine itself to `retired`.
    registry.remove(1);
    EXPECT_EQ(registry.find(1), nullptr);
    EXPECT_EQ(registry.innerKeys.count(1), 0u);
    ASSERT_EQ(registry.retired.size(), 1u);

    // The next engine made on demand drains the removal first, so the retired engine goes.
    ASSERT_NE(registry.getOrCreate(*top, 2, innerConfig(), suspend), nullptr);
    EXPECT_TRUE(registry.retired.empty());
}

// The counterpart of the test above: without a RemoveBlock, draining the queue does not unbind
// engine 1, so making engine 2 must not free it. Retirement ends when the top engine lets go, not
// merely when another engine is made.
TEST(StageEngineRegistry, ARetiredEngineStaysWhileTheTopEngineStillHoldsIt)
{
    auto top = topEngineWithStages(2);
    top->drainCommands();
    StageEngineRegistry registry;
    const auto suspend = [](bool) {};
    ASSERT_NE(registry.getOrCreate(*top, 1, innerConfig(), suspend), nullptr);
    registry.remove(1); // no RemoveBlock reached the top engine
    ASSERT_NE(registry.getOrCreate(*top, 2, innerConfig(), suspend), nullptr);
    EXPECT_EQ(registry.retired.size(), 1u);
}

// A flip is a difference from the last top-level snapshot, so the calls below form one sequence
// and their order matters. The first call sets the baseline, and each later top-level call is
// compared with the one before it.
TEST(ProcessorToggles, FlipsSeenBetweenSnapshotsAreWrittenBack)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    setState(*processor, R"({"blocks":[{"id":"tg","type":"power.toggle","x":0,"y":0},)"
                         R"({"id":"tg2","type":"power.toggle","x":20,"y":0}]})");
    // Returns a null Json when the block has no "params" or no "logic" in them, which keeps a
    // value that was not written apart from one written as false. The document is fetched again on
    // each call, so a result is not stale.
    const auto logicOf = [&](int index) {
        const Json block = processor->getPatchDocument()["blocks"][static_cast<size_t>(index)];
        return block.contains("params") ? block["params"].value("logic", Json()) : Json();
    };

    processor->syncToggleStates(toggleSnapshot(0, { { 1, false }, { 2, false } })); // first sight: nothing
    EXPECT_EQ(logicOf(0), Json());
    EXPECT_TRUE(processor->takePendingParamChanges().empty());

    processor->syncToggleStates(toggleSnapshot(0, { { 1, true }, { 2, false } }));
    EXPECT_EQ(logicOf(0), Json(true));
    EXPECT_EQ(logicOf(1), Json());
    // Taking the changes empties the queue. The flip of block 1 to true is consumed here and does
    // not count towards the two changes expected at the end.
    auto changes = processor->takePendingParamChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].blockId, 1);
    EXPECT_EQ(changes[0].param, "logic");
    EXPECT_EQ(changes[0].value, 1.0);

    // Inside a stage view the top-level toggles are not looked at, and the last top-level states stay.
    processor->syncToggleStates(toggleSnapshot(7, { { 1, false } }));
    EXPECT_EQ(logicOf(0), Json(true));
    // Compared with the top-level states from before the stage view, { 1 true, 2 false }, so block
    // 2 alone has flipped.
    processor->syncToggleStates(toggleSnapshot(0, { { 1, true }, { 2, true } }));
    EXPECT_EQ(logicOf(0), Json(true));
    EXPECT_EQ(logicOf(1), Json(true));

    // Changes queue up until the editor takes them, one entry per block and parameter.
    processor->syncToggleStates(toggleSnapshot(0, { { 1, false }, { 2, true } }));
    // Nothing was taken since block 2 flipped to true, so that change is still waiting when block
    // 1 flips to false. The queue keeps the order of the flips, which puts block 2 first.
    changes = processor->takePendingParamChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].blockId, 2);
    EXPECT_EQ(changes[1].blockId, 1);
    EXPECT_EQ(changes[1].value, 0.0);
}

TEST(ProcessorSnapshots, ASnapshotCopiesTheTogglesOfTheEngine)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    // 1024 frames at 48 kHz last about 21.3 ms, longer than a UI frame, so the single callback
    // below is enough to publish a snapshot.
    processor->prepareToPlay(48000.0, 1024);
    setState(*processor, R"({"blocks":[{"id":"tg","type":"power.toggle","x":0,"y":0,"params":{"logic":true}},)"
                         R"({"id":"t","type":"source.tone","x":40,"y":0}]})");
    juce::AudioBuffer<float> buffer(2, 1024);
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    const auto* snapshot = processor->takeSnapshot();
    ASSERT_NE(snapshot, nullptr);
    // The tone, block 2, is not a toggle and must not be counted.
    ASSERT_EQ(snapshot->toggleCount, 1);
    EXPECT_EQ(snapshot->toggleIds[0], 1);
    EXPECT_EQ(snapshot->toggleStates[0], 1);
    EXPECT_EQ(snapshot->particleCount, 0);
    EXPECT_EQ(snapshot->connectionCount, 0);
}

// Covers the whole path of a host parameter: document mapping to parameter name, host value to
// engine at the next callback, then back into the document and the editor's change queue at the
// flush.
TEST(ProcessorAutomation, AMappedParameterDrivesItsBlockAndIsWrittenBack)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    // Slots count from 1 in the document while getMurlParameter counts from 0, so slot 3 is
    // parameter 2. Slot 4 is mapped twice and the later entry, Q, wins. Slot 5 names a block that
    // does not exist and stays unmapped, which shows as the plain name "Murl 5".
    setState(*processor, R"({"blocks":[{"id":"f","type":"fx.filter","x":0,"y":0}],)"
                         R"("automation":[{"slot":3,"block":"f","param":"frequency"},)"
                         R"({"slot":4,"block":"f","param":"gain"},{"slot":4,"block":"f","param":"Q"},)"
                         R"({"slot":5,"block":"nobody","param":"gain"}]})");
    EXPECT_EQ(processor->getMurlParameter(2).getName(64), juce::String(juce::CharPointer_UTF8("Murl 3 \xc2\xb7 Filter \xc2\xb7 Frequency")));
    EXPECT_EQ(processor->getMurlParameter(3).getName(64), juce::String(juce::CharPointer_UTF8("Murl 4 \xc2\xb7 Filter \xc2\xb7 Q")));
    EXPECT_EQ(processor->getMurlParameter(4).getName(64), "Murl 5");
    // The limit counts characters, not bytes: "Murl 3 " is seven and the middle dot is the eighth,
    // although it takes two bytes in UTF-8.
    EXPECT_EQ(processor->getMurlParameter(2).getName(8), juce::String(juce::CharPointer_UTF8("Murl 3 \xc2\xb7")));

    // The host works with normalised values; 1.0 becomes the upper end of the filter's frequency
    // range, 20000.
    processor->getMurlParameter(2).setValueNotifyingHost(1.0f);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    const auto* engine = processor->getTopEngine();
    // Blocks are stored by slot, not by id, so the id has to be looked up with findSlot first. The
    // frequency is the filter's parameter 0.
    EXPECT_EQ(engine->nodes[engine->findSlot(1)].params[0], 20000.0);

    // The callback changed the engine; the document receives the values at this flush.
    processor->flushAutomationValues();
    EXPECT_EQ(processor->getPatchDocument()["blocks"][0]["params"]["frequency"], 20000.0);
    // The first callback after a rebuild pushes every mapped slot, also those the host left at 0.
    EXPECT_EQ(processor->getPatchDocument()["blocks"][0]["params"]["Q"], 0.5);
    const auto changes = processor->takePendingParamChanges();
    // One entry for slot 3 and one for slot 4. The overridden "gain" mapping and the one to the
    // missing block add none.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].param, "frequency");
    EXPECT_EQ(changes[0].value, 20000.0);
    EXPECT_EQ(changes[1].param, "Q");
}

TEST(ProcessorAutomation, SlotAndControllerNumbersOutOfRangeMapNothing)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    // The first two slot numbers lie far outside the range and map nothing. 2.7 is cut to 2, which
    // is parameter 1, so that entry is valid apart from its controller number.
    setState(*processor, R"({"blocks":[{"id":"f","type":"fx.filter","x":0,"y":0}],"automation":[)"
                         R"({"slot":1e30,"block":"f","param":"frequency"},{"slot":-1e30,"block":"f","param":"frequency"},)"
                         R"({"slot":2.7,"block":"f","param":"frequency","cc":1e30}]})");
    for (int i = 0; i < 8; ++i)
        if (i != 1)
        {
            EXPECT_EQ(processor->getMurlParameter(i).getName(64), "Murl " + juce::String(i + 1));
        }
    EXPECT_EQ(processor->getMurlParameter(1).getName(64), juce::String(juce::CharPointer_UTF8("Murl 2 \xc2\xb7 Filter \xc2\xb7 Frequency")));

    // The slot listens to no controller: a CC with the saturated number's low bits moves nothing.
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // A first callback runs before the value is read, so that the controller event is what differs
    // between the two readings.
    processor->processBlock(buffer, midi);
    const float before = processor->getMurlParameter(1).get();
    // 1e30 saturated to the largest int is 2147483647, whose low seven bits are 127. Controller
    // 127 is therefore the one that would match if the number were masked instead of rejected.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 127, 100), 0);
    processor->processBlock(buffer, midi);
    EXPECT_EQ(processor->getMurlParameter(1).get(), before);
}

// A host thread restoring states, the audio thread rendering under the callback lock the way the
// wrappers do, and the message thread rendering idle and taking snapshots, all at once.
TEST(ProcessorThreads, StateRestoresRaceTheAudioAndMessageThreadsSafely)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 256);

    std::atomic<bool> done { false };
    std::atomic<int> callbacks { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        while (!done.load())
        {
            // The suspension flag is read under the same lock that covers the rendering, so a
            // restore cannot suspend and swap engines between the check and processBlock.
            const juce::ScopedLock lock(processor->getCallbackLock());
            if (processor->isSuspended())
                buffer.clear();
            else
                processor->processBlock(buffer, midi);
            // Callbacks 40, 80 and so on give up the lock for 300 ms. Sleeping with it held would
            // shut out the other two threads instead of imitating a host that has stopped calling.
            if (++callbacks % 40 == 0)
            {
                // The host stops calling for a while: the message thread renders idle meanwhile.
                const juce::ScopedUnlock unlock(processor->getCallbackLock());
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        }
    });
    std::thread host([&] {
        // Twelve restores alternate between two patches, so stage engines are repeatedly made and
        // dropped. The last one, i = 11, is odd and leaves the toggle "t", which the final check
        // expects.
        for (int i = 0; i < 12; ++i)
            setState(*processor, i % 2 == 0 ? kStagePatch : R"({"blocks":[{"id":"t","type":"power.toggle","x":0,"y":0}]})");
        done.store(true);
    });
    // The test's own thread plays the message thread until the host thread has finished.
    while (!done.load())
    {
        processor->renderWhenHostIdle();
        if (const auto* snapshot = processor->takeSnapshot())
            processor->syncToggleStates(*snapshot);
        (void) processor->getPatchText();
    }
    host.join();
    audio.join();
    EXPECT_GT(callbacks.load(), 0);
    // Restores suspend processing while they work; a suspension left on would silence the
    // processor for good.
    EXPECT_FALSE(processor->isSuspended());
    EXPECT_EQ(processor->getPatchDocument()["blocks"][0]["id"], "t");
}

TEST(ProcessorThreads, AReplacedDocumentReachesTheEditorOnTheMessageThread)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    auto* editor = dynamic_cast<VeskMurlEditor*>(processor->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);

    processor->applyPatch(Json::parse(R"({"blocks":[]})"), true); // on the message thread: at once
    EXPECT_EQ(editor->getPatchSendCount(), 1);

    std::thread host([&] { setState(*processor, R"({"blocks":[]})"); });
    host.join();
    // Messages are dispatched by this thread, which has not done so since the restore, so the
    // count cannot have moved yet even though the host thread has ended.
    EXPECT_EQ(editor->getPatchSendCount(), 1); // posted, not called from the host's thread
    dispatchMessagesUntil([&] { return editor->getPatchSendCount() == 2; });
    EXPECT_EQ(editor->getPatchSendCount(), 2);

    // The caller owns the editor, and JUCE requires the processor to be told before the deletion
    // so that it forgets its pointer to the active editor.
    processor->editorBeingDeleted(editor);
    delete editor;
}

TEST(ProcessorState, ABlobBeyondTheLimitsChangesNothingAndIsLoggedOnce)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    setState(*processor, R"({"blocks":[{"id":"f","type":"fx.filter","x":0,"y":0}]})");
    const std::string before = stateText(*processor);

    // Capture begins after the valid restore, so the count below covers the refused blob alone.
    LogCapture log;
    // The text is well-formed JSON, but its arrays nest 100000 deep, so it is the limits and not
    // the syntax that refuse it.
    setState(*processor, R"({"blocks":[],"deep":)" + std::string(100000, '[') + std::string(100000, ']') + "}");
    EXPECT_EQ(stateText(*processor), before) << "the host can still save, and saves what it had";
    EXPECT_EQ(log.get().size(), 1u);
}

TEST(ProcessorAutomation, MappingsMoveBetweenSlotsAndControllersAreLearned)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    setState(*processor, R"({"blocks":[{"id":"f","type":"fx.filter","x":0,"y":0}]})");
    // Reads the document afresh on each call, so every check sees the latest mappings.
    const auto automation = [&] { return processor->getPatchDocument()["automation"]; };

    processor->setAutomation(1, 1, "frequency");
    processor->setAutomation(2, 1, "Q");
    processor->setAutomation(4, 1, "frequency"); // leaves slot 1
    EXPECT_EQ(automation(), Json::parse(R"([{"slot":2,"block":"f","param":"Q"},{"slot":4,"block":"f","param":"frequency"}])"));
    EXPECT_EQ(processor->getMurlParameter(0).getName(64), "Murl 1");
    processor->setAutomation(0, 1, "Q"); // slot 0 only removes
    EXPECT_EQ(automation(), Json::parse(R"([{"slot":4,"block":"f","param":"frequency"}])"));
    processor->setAutomation(3, 99, "Q"); // no such block: nothing
    EXPECT_EQ(automation().size(), 1u);

    std::vector<std::pair<int, int>> learned;
    processor->setCcLearnedListener([&](int slot, int cc) { learned.emplace_back(slot, cc); });
    // Learning takes two steps: the callback notes the first controller that arrives, here 21 on
    // channel 3, and the asynchronous update then stores it in the mapping and calls the listener.
    processor->setMidiLearnSlot(4);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(3, 21, 127), 10);
    processor->processBlock(buffer, midi);
    processor->handleAsyncUpdate(); // what the message thread's poll does
    ASSERT_EQ(learned.size(), 1u);
    EXPECT_EQ(learned[0], std::make_pair(4, 21));
    EXPECT_EQ(automation()[0]["cc"], 21);

    // From now on the controller drives slot 4, on any channel.
    midi.clear();
    // Controller values 0 and 127 are the two ends: they become 0.0 and 1.0 on the parameter and
    // 20 and 20000 on the filter's frequency.
    midi.addEvent(juce::MidiMessage::controllerEvent(9, 21, 0), 0);
    processor->processBlock(buffer, midi);
    EXPECT_EQ(processor->getMurlParameter(3).get(), 0.0f);
    const auto* engine = processor->getTopEngine();
    EXPECT_EQ(engine->nodes[engine->findSlot(1)].params[0], 20.0);
    midi.clear();
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 21, 127), 0);
    processor->processBlock(buffer, midi);
    EXPECT_EQ(processor->getMurlParameter(3).get(), 1.0f);
    EXPECT_EQ(engine->nodes[engine->findSlot(1)].params[0], 20000.0);
    // The listener refers to `learned`, which is declared after the processor and so is destroyed
    // before it. Clearing the listener keeps the processor from holding a dangling reference.
    processor->setCcLearnedListener({});

    // An entry from outside whose slot is no int is compared by its saturated value.
    Json document = processor->getPatchDocument();
    document["automation"].push_back(Json::parse(R"({"slot":1e300,"block":"f","param":"frequency"})"));
    setState(*processor, document.dump());
    // The foreign entry stays as it was written, since its saturated slot is not 8 and its
    // parameter is not Q. The new mapping goes to the end; the list is not sorted by slot.
    processor->setAutomation(8, 1, "Q");
    EXPECT_EQ(automation(), Json::parse(R"([{"slot":4,"block":"f","param":"frequency","cc":21},)"
                                        R"({"slot":1e300,"block":"f","param":"frequency"},{"slot":8,"block":"f","param":"Q"}])"));
}

TEST(ProcessorSnapshots, TheDemoPatchShowsItsBeamConnectionAndPower)
{
    // No state is set here: under the standalone wrapper type the processor starts with the demo
    // patch.
    auto processor = makeProcessor(WrapperType::wrapperType_Standalone);
    processor->prepareToPlay(48000.0, 1024);
    juce::AudioBuffer<float> buffer(2, 1024);
    juce::MidiBuffer midi;
    const EngineSnapshot* newest = nullptr;
    for (int i = 0; i < 12; ++i)
    {
        processor->processBlock(buffer, midi);
        if (const auto* snapshot = processor->takeSnapshot())
            newest = snapshot;
    }
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->sequence, 12); // one per callback: each is longer than a UI frame
    EXPECT_EQ(newest->view, 0);
    EXPECT_GE(newest->beamCount, 1);
    ASSERT_GE(newest->connectionCount, 1);
    // The two ends may come in either order, so their sum is checked: 1 + 2 and 2 + 1 both give 3.
    EXPECT_EQ(newest->connections[0].from + newest->connections[0].to, 1 + 2); // laser and power
    // The first poweredCount entries of the array are valid, so the search stops there.
    const auto poweredEnd = newest->powered + newest->poweredCount;
    EXPECT_NE(std::find(newest->powered, poweredEnd, 1), poweredEnd) << "the laser is powered";
}

TEST(ProcessorStages, TheStageViewShowsTheInnerEngineMadeOnDemand)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 1024);
    setState(*processor, R"({"blocks":[{"id":"st","type":"source.stage","x":0,"y":0},)"
                         R"({"id":"tg","type":"power.toggle","x":30,"y":0}]})");
    juce::AudioBuffer<float> buffer(2, 1024);
    juce::MidiBuffer midi;

    processor->setStageView(2); // a toggle cannot hold an inner engine
    EXPECT_EQ(processor->getStageView(), 0u);
    EXPECT_EQ(processor->stageEngineFor(9), nullptr);

    processor->suspendProcessing(true); // a host's own suspension survives the attachment
    // Making the inner engine suspends processing for a while. Afterwards the earlier state must
    // return, not simply "running", or the host's suspension would be lifted behind its back.
    processor->setStageView(1);
    EXPECT_TRUE(processor->isSuspended());
    processor->suspendProcessing(false);
    EXPECT_EQ(processor->getStageView(), 1u);
    ASSERT_NE(processor->getTopEngine()->findInner(1), nullptr);
    EXPECT_EQ(processor->stageEngineFor(1), processor->getTopEngine()->findInner(1));

    processor->processBlock(buffer, midi);
    const auto* inside = processor->takeSnapshot();
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->view, 1);
    EXPECT_EQ(inside->toggleCount, 0); // the stage's world, not the top level's toggle

    // The stage keeps its id, 1, in the new document, yet the view still goes back to 0. The last
    // lines check that snapshots keep coming after the switch.
    setState(*processor, R"({"blocks":[{"id":"st","type":"source.stage","x":0,"y":0}]})"); // a rebuild returns to the top
    EXPECT_EQ(processor->getStageView(), 0u);
    processor->processBlock(buffer, midi);
    ASSERT_NE(processor->takeSnapshot(), nullptr);
}
