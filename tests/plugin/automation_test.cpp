// Host parameters as macro slots: which document entries map a slot, what the host is told, how
// a restored value and a learned controller reach the engine, and how a learn completes without
// the audio thread posting anything.
#include "message_loop.h"
#include "processor_test_support.h"

#include <gtest/gtest.h>

using namespace veskmurl;
using namespace veskmurl::plugin;
using namespace veskmurl::plugin::test;
using WrapperType = juce::AudioProcessor::WrapperType;

namespace {

// The text has no outer braces and ends after the array. The filter is the first block, so tests
// find it at index 0 of "blocks", saved at 100 Hz.
constexpr const char* kBlocks = R"("blocks":[{"id":"f","type":"fx.filter","x":0,"y":0,"params":{"frequency":100}},)"
                                R"({"id":"t","type":"source.tone","x":30,"y":0}])";

// The rest is spliced in right after the blocks, so it must be empty or begin with a comma. The
// processor is prepared for 512 samples, the block size render() uses.
std::unique_ptr<VeskMurlProcessor> processorWith(const std::string& rest)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    setState(*processor, std::string("{") + kBlocks + rest + "}");
    return processor;
}

juce::String name(const VeskMurlProcessor& processor, int slot)
{
    // Slots count from 1 and parameters from 0. A limit of 64 characters leaves the names used
    // here uncut.
    return processor.getMurlParameter(slot - 1).getName(64);
}

juce::String mapped(int slot, const char* label)
{
    // The bytes c2 b7 are the UTF-8 form of a middle dot. They go through CharPointer_UTF8 because
    // a juce::String made from a plain char pointer expects ASCII.
    return "Murl " + juce::String(slot) + juce::String(juce::CharPointer_UTF8(" \xc2\xb7 ")) + juce::String(juce::CharPointer_UTF8(label));
}

// This reads the engine's own value, not the document's, so a test can tell whether a change has
// reached the sound. The key leads to a block id, and the id to a node slot; the key must name an
// existing block, as nothing is checked.
double engineParam(const VeskMurlProcessor& processor, const char* key, int param)
{
    const auto* engine = processor.getTopEngine();
    return engine->nodes[engine->findSlot(processor.resolveBlockKey(key).blockId)].params[param];
}

// The MIDI buffer is taken by value because processBlock needs one it may modify. One call is one
// audio callback.
void render(VeskMurlProcessor& processor, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> buffer(2, 512);
    processor.processBlock(buffer, midi);
}

juce::MidiBuffer controller(int channel, int number, int value)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(channel, number, value), 0);
    return midi;
}

struct ParameterInfoCounter : juce::AudioProcessorListener
{
    int changes = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Other kinds of processor change are left out, so the count is the number of times the
        // host was told to read parameter names again.
        changes += details.parameterInfoChanged ? 1 : 0;
    }
};

} // namespace

TEST(Automation, WhichEntriesMapASlot)
{
    // Slot 3 is plainly valid and slot 2 appears twice. The others probe refusals: slot 1 names a
    // parameter without a transform, slot 7 a missing block, slot 8 an unknown parameter, and slot
    // 9 lies past the last slot.
    auto processor = processorWith(R"(,"automation":[{"slot":3,"block":"f","param":"frequency"},)"
                                   R"({"slot":1,"block":"t","param":"waveform"},{"slot":6,"block":"t","param":"transpose"},)"
                                   R"({"slot":2,"block":"f","param":"gain"},{"slot":2,"block":"f","param":"Q"},)"
                                   R"({"slot":7,"block":"gone","param":"Q"},{"slot":9,"block":"f","param":"Q"},)"
                                   R"({"slot":8,"block":"f","param":"nothing"}])");
    EXPECT_EQ(name(*processor, 3), mapped(3, "Filter \xc2\xb7 Frequency"));
    // The limit counts characters, not bytes: "Murl 3 · " is 9 characters but 10 bytes, and the
    // dot must survive the cut.
    EXPECT_EQ(processor->getMurlParameter(2).getName(9), juce::String(juce::CharPointer_UTF8("Murl 3 \xc2\xb7 ")));
    EXPECT_EQ(name(*processor, 1), "Murl 1") << "a parameter without a transform";
    EXPECT_EQ(name(*processor, 6), mapped(6, "ToneSource \xc2\xb7 Transpose"));
    EXPECT_EQ(name(*processor, 2), mapped(2, "Filter \xc2\xb7 Q")) << "the later entry wins";
    EXPECT_EQ(name(*processor, 7), "Murl 7");
    EXPECT_EQ(name(*processor, 8), "Murl 8");
}

TEST(Automation, TheHostIsToldOnlyWhenANameChanges)
{
    auto processor = processorWith("");
    ParameterInfoCounter counter;
    // The listener joins after the state is loaded, so only the calls below are counted.
    processor->addListener(&counter);
    const int filter = processor->resolveBlockKey("f").blockId;
    processor->setAutomation(1, filter, "frequency");
    EXPECT_EQ(counter.changes, 1);
    // Mapping the same target again leaves the name as it was, so the host hears nothing.
    processor->setAutomation(1, filter, "frequency");
    processor->setAutomation(0, filter, "gain"); // removes nothing that was mapped
    EXPECT_EQ(counter.changes, 1);
    // Slot 0 means no slot: it takes the mapping away, the name falls back to the bare one, and
    // that is the second change.
    processor->setAutomation(0, filter, "frequency");
    EXPECT_EQ(counter.changes, 2);
    EXPECT_EQ(name(*processor, 1), "Murl 1");
    // The counter is declared after the processor and is destroyed first, so it must be taken off
    // the listener list here.
    processor->removeListener(&counter);
}

TEST(Automation, ARestoredValueReachesItsTargetAtTheFirstCallback)
{
    // The block saved 100 Hz, the host parameter 1.0: the parameter decides.
    auto processor = processorWith(R"(,"automation":[{"slot":1,"block":"f","param":"frequency"}],)"
                                   R"("plugin":{"murl":[1.0],"powerMode":1})");
    EXPECT_EQ(engineParam(*processor, "f", 0), 100.0);
    render(*processor);
    // The parameter runs from 0 to 1 and is scaled to the target's range, so 1.0 becomes 20000 Hz;
    // further down, 0.0 becomes 20 Hz.
    EXPECT_EQ(engineParam(*processor, "f", 0), 20000.0);
    // The callback changes the engine alone. This call carries the value over to the document and
    // queues it for the page.
    processor->flushAutomationValues();
    EXPECT_EQ(processor->getPatchDocument()["blocks"][0]["params"]["frequency"], 20000.0);

    // The page hears one change per block parameter, with the newest value.
    processor->getMurlParameter(0).setValueNotifyingHost(0.0f);
    render(*processor);
    processor->flushAutomationValues();
    const auto changes = processor->takePendingParamChanges();
    // Two values were flushed for this parameter, 20000 and then 20, with no take between them.
    // They merge into one entry that holds the last.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].blockId, processor->resolveBlockKey("f").blockId);
    EXPECT_EQ(changes[0].param, "frequency");
    EXPECT_EQ(changes[0].value, 20.0);
    EXPECT_TRUE(processor->takePendingParamChanges().empty());
}

TEST(Automation, ALearnedControllerDrivesItsSlot)
{
    // "cc" 21.9 is controller 21; controller 7 at 127 takes slot 5 to its maximum.
    auto processor = processorWith(R"(,"automation":[{"slot":5,"block":"f","param":"Q","cc":7},)"
                                   R"({"slot":2,"block":"f","param":"gain","cc":21.9}])");
    render(*processor);
    // The entries name no channel: channel 4 works here and channel 1 below.
    render(*processor, controller(4, 7, 127));
    EXPECT_EQ(processor->getMurlParameter(4).get(), 1.0f);
    EXPECT_EQ(engineParam(*processor, "f", 3), 14.0);
    render(*processor, controller(1, 21, 127));
    EXPECT_EQ(processor->getMurlParameter(1).get(), 1.0f);
    EXPECT_EQ(engineParam(*processor, "f", 1), 35.0);
    // Controller 22 would pull slot 2 down to 0 if 21.9 were rounded up. The slot stays at 1.0, so
    // the fraction is cut off.
    render(*processor, controller(1, 22, 0));
    EXPECT_EQ(processor->getMurlParameter(1).get(), 1.0f);
}

TEST(Automation, ALearnWithoutAnEntryIsStillReported)
{
    auto processor = processorWith("");
    std::vector<std::pair<int, int>> learned;
    processor->setCcLearnedListener([&](int slot, int cc) { learned.emplace_back(slot, cc); });

    processor->setMidiLearnSlot(9); // no such slot: the controller is taken, nothing is learned
    render(*processor, controller(1, 30, 5));
    // The update is called directly, so this test needs no running message loop.
    processor->handleAsyncUpdate();
    EXPECT_TRUE(learned.empty());

    processor->setMidiLearnSlot(6);
    // This is the same controller as before: the learn for slot 9 was used up by it and does not
    // get in the way now.
    render(*processor, controller(1, 30, 5));
    processor->handleAsyncUpdate();
    EXPECT_EQ(learned, (std::vector<std::pair<int, int>> { { 6, 30 } }));
    // The listener hears of the learn, but with no entry for slot 6 there is nothing to attach the
    // controller to, and no entry is created.
    EXPECT_FALSE(processor->getPatchDocument().contains("automation"));
    processor->handleAsyncUpdate(); // taken once
    EXPECT_EQ(learned.size(), 1u);
    // The listener holds a reference to the local vector, which is destroyed before the processor,
    // so it is taken off first.
    processor->setCcLearnedListener({});
}

// The audio thread only records the learn; the processor's own message-thread timer completes it.
TEST(Automation, TheMessageThreadCompletesALearnByItself)
{
    auto processor = processorWith(R"(,"automation":[{"slot":2,"block":"f","param":"gain"}])");
    std::vector<std::pair<int, int>> learned;
    processor->setCcLearnedListener([&](int slot, int cc) { learned.emplace_back(slot, cc); });
    processor->setMidiLearnSlot(2);
    // The lowest non-zero value on the last channel is enough, since a learn looks for the
    // controller number.
    render(*processor, controller(16, 64, 1));

    dispatchMessagesUntil([&] { return !learned.empty(); });
    EXPECT_EQ(learned, (std::vector<std::pair<int, int>> { { 2, 64 } }));
    // The slot has an entry this time, so the learned number is stored in it as "cc".
    EXPECT_EQ(processor->getPatchDocument()["automation"][0]["cc"], 64);
    processor->setCcLearnedListener({});
}
