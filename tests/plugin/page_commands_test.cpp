// Page edits reaching the processor: command batches into the engines and the document, stage
// contents, block keys, the computer keyboard's held notes, and random batches that must leave a
// document every later load keeps whole.
#include "processor_test_support.h"

#include "processor/MacroMerge.h"

#include <veskmurl/Patch.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

using namespace veskmurl;
using namespace veskmurl::plugin;
using namespace veskmurl::plugin::test;
using WrapperType = juce::AudioProcessor::WrapperType;

namespace {

// Gives each test its own processor, prepared at 48 kHz with blocks of 512 samples. The state is
// loaded after preparation, so the tests exercise a load into a running setup; without one the
// document has no blocks.
std::unique_ptr<VeskMurlProcessor> preparedProcessor(const char* state = nullptr)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    if (state != nullptr)
        setState(*processor, state);
    return processor;
}

// The batch has to be valid JSON text. Values JSON cannot write, such as NaN, must be put into a
// parsed batch by hand and passed to applyUiCommands directly.
void apply(VeskMurlProcessor& processor, const char* batch)
{
    processor.applyUiCommands(Json::parse(batch));
}

// Returns a copy taken at the time of the call, so a test has to call it again after each batch to
// see the change.
Json blocksOf(const VeskMurlProcessor& processor)
{
    return processor.getPatchDocument()["blocks"];
}

// The cast is to a reference, so a processor built with another kind of seam throws std::bad_cast
// here instead of giving a null pointer.
const RecordingSampleSeam& seamOf(const VeskMurlProcessor& processor)
{
    return dynamic_cast<const RecordingSampleSeam&>(processor.getSampleSeam());
}

// The count of commands written to the top engine's queue. Tests compare two readings, so whatever
// was queued during set-up does not matter.
uint64_t queued(const VeskMurlProcessor& processor)
{
    return processor.getTopEngine()->writeCount.load();
}

// A stage and, beside it, a tone. The tone gives the stage tests a block that exists but cannot
// hold inner blocks.
constexpr const char* kStageState = R"({"blocks":[{"id":"st","type":"source.stage","x":0,"y":0},)"
                                    R"({"id":"b3","type":"source.tone","x":30,"y":0}]})";

} // namespace

// Follows one block through add, parameter, move and remove, checking the document, the key map
// and the engine. A block added without a key is named after its id, so id 5 becomes "b5"; a given
// key such as "b5_2" is used as it stands.
TEST(PageCommands, AnAddedBlockAndItsParameterAreMirroredIntoTheDocument)
{
    auto processor = preparedProcessor();
    apply(*processor, R"([{"type":0,"id":5,"blockType":8,"x":2,"y":3},{"type":3,"id":5,"param":0,"value":440}])");
    EXPECT_EQ(blocksOf(*processor), Json::parse(R"([{"id":"b5","type":"source.tone","x":2.0,"y":3.0,"params":{"waveform":440.0}}])"));
    EXPECT_EQ(processor->getBlockKeys(), (std::map<int32_t, std::string> { { 5, "b5" } }));
    // The comparison above treats 2 and 2.0 as equal, so the number's type needs a check of its
    // own: the integer from the page must be stored as a float.
    EXPECT_TRUE(blocksOf(*processor)[0]["x"].is_number_float());

    auto* engine = processor->getTopEngine();
    // applyUiCommands only queues work for the engine, and no audio block runs here. Without this
    // drain the slot lookup below would search an engine that has not yet seen the add.
    engine->drainCommands();
    ASSERT_GE(engine->findSlot(5), 0);
    EXPECT_EQ(engine->nodes[engine->findSlot(5)].params[0], 440.0);

    // The add carries no position and the move in the same batch supplies it, which also shows
    // that commands of a batch take effect in order.
    apply(*processor, R"([{"type":0,"id":6,"blockType":3,"key":"b5_2"},{"type":2,"id":6,"x":-4.5,"y":7}])");
    EXPECT_EQ(blocksOf(*processor)[1], Json::parse(R"({"id":"b5_2","type":"source.noise","x":-4.5,"y":7.0})"));
    EXPECT_EQ(processor->blockKeyFor(0, 6), "b5_2");

    apply(*processor, R"([{"type":1,"id":5}])");
    EXPECT_EQ(blocksOf(*processor).size(), 1u);
    EXPECT_EQ(blocksOf(*processor)[0]["id"], "b5_2");
    // An id without a block gives an empty key, not an error.
    EXPECT_EQ(processor->blockKeyFor(0, 5), "");
}

// Commands the document cannot or must not take change the engine alone (or nothing at all).
TEST(PageCommands, EditsTheDocumentCannotHoldChangeOnlyTheEngine)
{
    struct Case
    {
        const char* name;
        const char* batch;
    };
    // The batches take b1 to be id 1 and b2 to be id 2 in the state loaded below. Several values
    // sit just past a limit: a tone's parameters are 0 to 2, so 3 is the first one refused, and
    // block type 46 exists while 47 does not.
    const Case cases[] = {
        { "a move of an unknown id", R"([{"type":2,"id":99,"x":5,"y":5}])" },
        { "a parameter past the type's list", R"([{"type":3,"id":1,"param":3,"value":1}])" },
        { "a parameter that is NaN", R"([{"type":3,"id":1,"param":0,"value":NaN}])" },
        { "a move to infinity", R"([{"type":2,"id":1,"x":1e400,"y":0}])" },
        { "a block type past the catalogue", R"([{"type":0,"id":7,"blockType":47}])" },
        { "a command type the engine lacks", R"([{"type":13,"id":1,"x":9}])" },
        { "a second block under a used key", R"([{"type":0,"id":8,"blockType":3,"key":"b1"}])" },
        { "a block with id 0", R"([{"type":0,"id":0,"blockType":3}])" },
        { "a sample block's text parameter", R"([{"type":3,"id":2,"param":9,"value":3}])" },
    };
    // Each case gets a new processor, so an edit that slips through in one case cannot change the
    // starting point of the next.
    for (const auto& c : cases)
    {
        auto processor = preparedProcessor(R"({"blocks":[{"id":"b1","type":"source.tone","x":1,"y":1},)"
                                           R"({"id":"b2","type":"source.sample","x":20,"y":0}]})");
        const Json before = processor->getPatchDocument();
        const auto keys = processor->getBlockKeys();
        // NaN and 1e400 are not JSON: build the batch as the page's bridge would hand them over.
        std::string text = c.batch;
        Json batch;
        if (const auto nan = text.find("NaN"); nan != std::string::npos)
        {
            // A 0 takes the place of the word so that the text parses, and the real value is then
            // written into the parsed object: "value":NaN becomes "value":0 and then a quiet NaN.
            batch = Json::parse(text.replace(nan, 3, "0"));
            batch[0]["value"] = std::numeric_limits<double>::quiet_NaN();
        }
        else if (const auto huge = text.find("1e400"); huge != std::string::npos)
        {
            batch = Json::parse(text.replace(huge, 5, "0"));
            batch[0]["x"] = std::numeric_limits<double>::infinity();
        }
        else
            batch = Json::parse(text);
        processor->applyUiCommands(batch);
        EXPECT_EQ(processor->getPatchDocument(), before) << c.name;
        // The key map is compared as well as the document, because a refused block must not leave
        // its key behind. The add of id 8 under "b1" would otherwise give two ids the same key.
        EXPECT_EQ(processor->getBlockKeys(), keys) << c.name;
    }
}

// Six elements go in and two blocks come out. Elements 1 to 4 fail on, in turn, a bare string, a
// text id, a numeric key and a null x; elements 0 and 5 apply. The log counts elements from 0, so
// "command 2" is the one with the text id.
TEST(PageCommands, AMalformedElementIsSkippedWithOneLogLineAndTheRestApplies)
{
    auto processor = preparedProcessor();
    LogCapture log;
    apply(*processor, R"([{"type":0,"id":1,"blockType":8},"nonsense",{"type":0,"id":"2","blockType":8},)"
                      R"({"type":0,"id":3,"blockType":8,"key":4},{"type":0,"id":4,"blockType":8,"x":null},)"
                      R"({"type":0,"id":5,"blockType":8,"x":true}])");
    const auto blocks = blocksOf(*processor);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]["id"], "b1");
    EXPECT_EQ(blocks[1], Json::parse(R"({"id":"b5","type":"source.tone","x":1.0,"y":0.0})")); // a flag reads as 0 or 1
    int skipped = 0;
    for (const auto& line : log.get())
        skipped += line.contains("page: command ") && line.contains(" skipped: ") ? 1 : 0;
    // Exactly four lines: a skipped element must neither go unreported nor be reported twice.
    EXPECT_EQ(skipped, 4);
    EXPECT_TRUE(log.contains(R"(VeskMurl: page: command 2 skipped: "id" is not a number)"));
    EXPECT_TRUE(log.contains(R"(VeskMurl: page: command 3 skipped: "key" is not a text)"));

    processor->applyUiCommands(Json::parse(R"({"type":0,"id":9})")); // not an array: nothing
    EXPECT_EQ(blocksOf(*processor).size(), 2u);
}

TEST(PageCommands, IntegersKeepTheLowBitsOfTheirField)
{
    auto processor = preparedProcessor();
    // type 256 + 0, blockType 65536 + 8, id 2^32 + 1: an AddBlock of a tone with id 1.
    apply(*processor, R"([{"type":256,"id":4294967297,"blockType":65544,"x":1.5}])");
    EXPECT_EQ(blocksOf(*processor), Json::parse(R"([{"id":"b1","type":"source.tone","x":1.5,"y":0.0}])"));
    // A fractional id is cut toward zero; a huge one saturates instead of being undefined.
    apply(*processor, R"([{"type":2,"id":1.9,"x":4,"y":4},{"type":2,"id":1e300,"x":9,"y":9}])");
    // Only the first move lands: 1.9 becomes id 1 and puts b1 at 4. The second id saturates to a
    // number no block has, so the 9 is never stored.
    EXPECT_EQ(blocksOf(*processor)[0]["x"], 4.0);
}

// Checks the same power command under each mode by counting queue writes: modes 0 and 1 let it
// through as one command, mode 2 drops it.
TEST(PageCommands, WorldPowerFromThePageIsIgnoredWhileTheHostDrivesIt)
{
    auto processor = preparedProcessor();
    for (const int mode : { 0, 1, 2 })
    {
        processor->setPowerMode(mode);
        // Read after the mode is set, so that anything the mode change itself queues is not
        // counted as the page's command.
        const auto before = queued(*processor);
        apply(*processor, R"([{"type":10,"value":1}])");
        EXPECT_EQ(queued(*processor) - before, mode == 2 ? 0u : 1u) << "power mode " << mode;
    }
}

// Held notes are kept as 128 bits in two words: note n is bit n % 64 of word n / 64. Note 60 is
// therefore bit 60 of the first word and note 127 is bit 63 of the second. Note 200 has no bit,
// and note 61 comes from block type 44, which is not tracked here.
TEST(PageCommands, TheComputerKeyboardsHeldNotesAreTrackedAndReleased)
{
    auto processor = preparedProcessor();
    apply(*processor, R"([{"type":4,"blockType":43,"param":60,"value":1},{"type":4,"blockType":43,"param":127},)"
                      R"({"type":4,"blockType":43,"param":200},{"type":4,"blockType":44,"param":61}])");
    EXPECT_EQ(processor->getHeldKeyboardNotes(), (std::array<uint64_t, 2> { uint64_t { 1 } << 60, uint64_t { 1 } << 63 }));
    apply(*processor, R"([{"type":5,"blockType":43,"param":127}])");
    EXPECT_EQ(processor->getHeldKeyboardNotes()[1], 0u);

    apply(*processor, R"([{"type":4,"blockType":43,"param":3,"stage":77}])"); // no such stage: no trace
    // Note 3 would have set bit 3 of this word, so comparing the whole word shows that the command
    // for the unknown stage was not recorded.
    EXPECT_EQ(processor->getHeldKeyboardNotes()[0], uint64_t { 1 } << 60);

    auto* engine = processor->getTopEngine();
    engine->drainCommands();
    const auto before = queued(*processor);
    // One note is still held, so the release queues one command and clears both words. The second
    // call finds nothing held and queues nothing, which makes a repeated release harmless.
    processor->releaseKeyboardNotes();
    EXPECT_EQ(queued(*processor) - before, 1u);
    EXPECT_EQ(processor->getHeldKeyboardNotes(), (std::array<uint64_t, 2> {}));
    processor->releaseKeyboardNotes();
    EXPECT_EQ(queued(*processor) - before, 1u);
}

// The page sends the target as two numbers, parameter 1 for the target block's id and parameter 2
// for the index of its parameter. The document stores them as one text of the form "key:name", or
// as an empty text when the pair names nothing.
TEST(PageCommands, AnLfoTargetIsNamedByTheTargetBlocksKey)
{
    auto processor = preparedProcessor(R"({"blocks":[{"id":"b3","type":"source.tone","x":30,"y":0},)"
                                       R"({"id":"b4","type":"fx.lfo","x":0,"y":0}]})");
    // Looks the text up anew on each call and returns a copy, since the document it comes from is
    // a temporary.
    const auto target = [&] { return blocksOf(*processor)[1]["params"]["target"]; };
    const int lfo = processor->resolveBlockKey("b4").blockId;
    const int tone = processor->resolveBlockKey("b3").blockId;
    // The common start of each command; the callers append the parameter index, the value and the
    // closing brackets.
    const std::string set = R"([{"type":3,"id":)" + std::to_string(lfo) + R"(,"param":)";
    processor->applyUiCommands(Json::parse(set + "1,\"value\":" + std::to_string(tone) + "}]"));
    EXPECT_EQ(target(), "b3:waveform"); // targetParam absent: 0
    processor->applyUiCommands(Json::parse(set + "2,\"value\":1}]"));
    EXPECT_EQ(target(), "b3:transpose");
    // Only the text is emptied. The target block is remembered, so the next command, which sends
    // index 2 alone, gives "b3:fine" without naming the block again.
    processor->applyUiCommands(Json::parse(set + "2,\"value\":3}]")); // a tone has three parameters
    EXPECT_EQ(target(), "");
    processor->applyUiCommands(Json::parse(set + "2,\"value\":2}]"));
    EXPECT_EQ(target(), "b3:fine");
    // An id that no block has empties the text just as an index out of range does.
    processor->applyUiCommands(Json::parse(set + "1,\"value\":99}]"));
    EXPECT_EQ(target(), "");
    processor->applyUiCommands(Json::parse(set + "0,\"value\":5}]")); // the text itself is not set by number
    EXPECT_EQ(target(), "");
}

// Edits inside a stage go to an engine of its own and to a key map per stage, while the patch
// document stays as it was. Inner blocks are addressed from outside as "stage key/block key".
TEST(PageCommands, StageCommandsReachTheInnerEngineAndItsKeysOnly)
{
    auto processor = preparedProcessor(kStageState);
    const Json before = processor->getPatchDocument();
    const uint32_t stage = static_cast<uint32_t>(processor->resolveBlockKey("st").blockId);
    // Stage 0 stands for the top level, so with a failed lookup the commands below would edit the
    // wrong engine.
    ASSERT_NE(stage, 0u);
    EXPECT_EQ(processor->resolveBlockKey("st/b2").engine, nullptr) << "no inner engine yet";

    // Ends with the closing brace, so each command below is left open until this is appended.
    const std::string inStage = R"(,"stage":)" + std::to_string(stage) + "}";
    processor->applyUiCommands(Json::parse(R"([{"type":0,"id":2,"blockType":8)" + inStage + R"(,{"type":0,"id":7,"blockType":3,"key":"n")"
                                           + inStage + "]"));
    EXPECT_EQ(processor->getPatchDocument(), before);
    // The inner block without a key is named after its id, as at the top level: id 2 becomes "b2".
    EXPECT_EQ(processor->getInnerBlockIds(), Json::parse(R"({"st":{"b2":2,"n":7}})"));
    EXPECT_EQ(processor->blockKeyFor(stage, 7), "st/n");
    EXPECT_EQ(processor->blockKeyFor(stage, 8), "");
    const auto resolved = processor->resolveBlockKey("st/n");
    EXPECT_NE(resolved.engine, nullptr);
    EXPECT_NE(resolved.engine, processor->getTopEngine());
    EXPECT_EQ(resolved.blockId, 7);
    // The resolved address has to carry the stage along with the id, because inner ids are
    // separate from top-level ones: 7 means nothing without its engine.
    EXPECT_EQ(resolved.stage, stage);
    EXPECT_EQ(processor->resolveBlockKey("st/none").engine, nullptr);

    processor->applyUiCommands(Json::parse(R"([{"type":1,"id":2)" + inStage + "]"));
    // Removing an inner block drops its key alone; the stage's entry and its other block stay.
    EXPECT_EQ(processor->getInnerBlockIds(), Json::parse(R"({"st":{"n":7}})"));

    // A tone holds no stage: its commands leave no trace.
    const auto tone = std::to_string(processor->resolveBlockKey("b3").blockId);
    processor->applyUiCommands(Json::parse(R"([{"type":0,"id":2,"blockType":8,"stage":)" + tone + "}]"));
    EXPECT_EQ(processor->getInnerBlockIds(), Json::parse(R"({"st":{"n":7}})"));
}

// Removing a stage touches state on two sides. The view, the inner keys and the document must
// change as soon as the batch is applied, while the inner engine goes away only once the audio
// side has processed the removal.
TEST(PageCommands, RemovingTheShownStageReturnsTheViewToTheTopLevel)
{
    auto processor = preparedProcessor(kStageState);
    const int stage = processor->resolveBlockKey("st").blockId;
    processor->setStageView(static_cast<uint32_t>(stage));
    ASSERT_EQ(processor->getStageView(), static_cast<uint32_t>(stage));
    // Showing the stage is enough to give it an entry in the inner keys, with no command sent to
    // it. This makes sure there is something for the removal to clear.
    ASSERT_EQ(processor->getInnerKeys().count(static_cast<uint32_t>(stage)), 1u);

    processor->applyUiCommands(Json::parse(R"([{"type":1,"id":)" + std::to_string(stage) + "}]"));
    EXPECT_EQ(processor->getStageView(), 0u);
    EXPECT_EQ(processor->getInnerKeys().count(static_cast<uint32_t>(stage)), 0u);
    EXPECT_EQ(processor->getInnerBlockIds(), Json::object());
    EXPECT_EQ(blocksOf(*processor).size(), 1u);
    // The audio thread still renders the retired engine until the removal is applied.
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // Processes the queued removal; the inner engine can be expected to be gone only after this
    // call.
    processor->processBlock(buffer, midi);
    EXPECT_EQ(processor->getTopEngine()->findInner(stage), nullptr);
}

// What a new sample block asks of the sample seam depends on whether its command carries a track.
// Without one the default sample is requested under the block's key; with one the given reference
// is restored.
TEST(PageCommands, NewSampleBlocksStartTheDefaultDownloadAndRecreatedOnesKeepTheirTrack)
{
    auto processor = preparedProcessor();
    apply(*processor, R"([{"type":0,"id":1,"blockType":5},{"type":0,"id":2,"blockType":8}])");
    // This is a copy of the call list, so it has to be fetched again after the next batch.
    auto calls = seamOf(*processor).getCalls();
    ASSERT_EQ(calls.size(), 1u) << "a tone has no default sample";
    EXPECT_EQ(calls[0].method, "loadFreesoundKey");
    EXPECT_EQ(calls[0].key, "b1");
    EXPECT_EQ(calls[0].ref["id"], 223835);
    EXPECT_EQ(calls[0].display, Json::parse(R"({"trackName":"[SYNTH] AMBIENT KEY","user":"","permalink":""})"));
    EXPECT_EQ(calls[0].maxSeconds, 0.0);

    // The duplicate carries the original's reference: it is restored, nothing is downloaded.
    apply(*processor, R"([{"type":0,"id":3,"blockType":5,"x":4,"track":"freesound:42","trackName":"RAIN",)"
                      R"("user":"someone","permalink":7}])");
    calls = seamOf(*processor).getCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].method, "restoreSample");
    EXPECT_EQ(calls[1].key, "b3");
    // The permalink was sent as the number 7 and is missing here: a field that is not a text is
    // left out, while the rest of the reference is kept.
    const Json expected = Json::parse(R"({"id":"b3","type":"source.sample","x":4.0,"y":0.0,)"
                                      R"("params":{"track":"freesound:42","trackName":"RAIN","user":"someone"}})");
    EXPECT_EQ(calls[1].block, expected);
    EXPECT_EQ(blocksOf(*processor)[2], expected);
    // Sanitizing must change nothing, otherwise the block just added would look different after
    // the next load.
    EXPECT_EQ(sanitizePatch(processor->getPatchDocument()), processor->getPatchDocument());

    // A track on a type that holds no sample is not stored.
    apply(*processor, R"([{"type":0,"id":4,"blockType":8,"track":"freesound:42"}])");
    EXPECT_FALSE(blocksOf(*processor)[3].contains("params"));
    EXPECT_EQ(seamOf(*processor).getCalls().size(), 2u);
}

// The incoming list decides which blocks a stage holds, and the old list only lends sample
// references. Block b2 arrives without params and gets its track and track name back but not its
// volume, b4 is gone because the new list lacks it, and b6 is kept without its unusable x.
TEST(StageContents, MacrosKeepTheirSampleReferencesAndDropMalformedBlocks)
{
    auto processor = preparedProcessor(
        R"({"blocks":[{"id":"b7","type":"source.stage","x":0,"y":0}],"macros":[{"block":"b7","blocks":[)"
        R"({"id":"b2","type":"source.sample","x":1,"y":1,"params":{"track":"freesound:9","trackName":"T","volume":0.5}},)"
        R"({"id":"b4","type":"source.tone","x":9,"y":9}]}]})");
    // Started after the state is loaded, so that only lines from setMacros are searched.
    LogCapture log;
    processor->setMacros(Json::parse(R"([{"block":"b7","blocks":[{"id":"b2","type":"source.sample","x":3,"y":1},)"
                                     R"({"id":5,"type":"source.tone"},{"id":"b6","type":"fx.convolver","x":"far"}]},)"
                                     R"({"blocks":[]}])"));
    EXPECT_EQ(processor->getPatchDocument()["macros"],
              Json::parse(R"([{"block":"b7","blocks":[{"id":"b2","type":"source.sample","x":3,"y":1,)"
                          R"("params":{"track":"freesound:9","trackName":"T"}},{"id":"b6","type":"fx.convolver"}]}])"));
    EXPECT_TRUE(log.contains("VeskMurl: page: macros: block 1 of stage b7 has no text id or type, dropped"));
    EXPECT_TRUE(log.contains("VeskMurl: page: macros: macro 1 has no stage block key, dropped"));

    // Each inner sample block is restored under its full key, even b6, which has no track. The
    // attach call has to come last, when the restores have been issued.
    const auto& calls = seamOf(*processor).getCalls();
    std::vector<std::string> restored;
    for (const auto& call : calls)
        if (call.method == "restoreSample")
            restored.push_back(call.key);
    EXPECT_EQ(restored, (std::vector<std::string> { "b7/b2", "b7/b6" }));
    EXPECT_EQ(calls.back().method, "attachLoadedSamples");

    // findBlockByKey returns pointers into the document it is given, so the document is held in a
    // local that outlives them. The check on "b7" compares addresses, which shows that the element
    // itself is returned and not a copy.
    const Json document = processor->getPatchDocument();
    ASSERT_NE(VeskMurlProcessor::findBlockByKey(document, "b7/b6"), nullptr);
    EXPECT_EQ(VeskMurlProcessor::findBlockByKey(document, "b7/b6")->at("type"), "fx.convolver");
    EXPECT_EQ(VeskMurlProcessor::findBlockByKey(document, "b7"), &document["blocks"][0]);
    EXPECT_EQ(VeskMurlProcessor::findBlockByKey(document, "b7/b4"), nullptr);
    EXPECT_EQ(VeskMurlProcessor::findBlockByKey(document, "b8/b2"), nullptr);

    processor->setMacros(Json::parse("[]"));
    // An empty list removes the entry altogether instead of leaving an empty array in the patch.
    EXPECT_FALSE(processor->getPatchDocument().contains("macros"));
}

// The old list names stage "s" twice and only its first entry counts, so "b" does not get track
// "t2". For "a" the unusable params 7 are replaced by an object with track and user, without gain.
// The "a" under "other" gets nothing, because a block is matched by its stage as well as its id.
TEST(StageContents, MergeKeepsTheFirstOldStageAndOnlyTheSampleKeys)
{
    const Json old = Json::parse(R"([{"block":"s","blocks":[{"id":"a","params":{"track":"t1","user":"u","gain":2}}]},)"
                                 R"({"block":"s","blocks":[{"id":"b","params":{"track":"t2"}}]}])");
    const Json merged = mergeMacros(old, Json::parse(R"([{"block":"s","blocks":[{"id":"a","params":7},{"id":"b"}]},)"
                                                     R"({"block":"other","blocks":[{"id":"a"}]}])"));
    EXPECT_EQ(merged, Json::parse(R"([{"block":"s","blocks":[{"id":"a","params":{"track":"t1","user":"u"}},{"id":"b"}]},)"
                                  R"({"block":"other","blocks":[{"id":"a"}]}])"));
    // Anything but an array merges to an empty array, so callers get a list in this case too.
    EXPECT_EQ(mergeMacros(old, Json::parse(R"({"block":"s"})")), Json::array());
}

TEST(StageContents, ViewsCollectionsAndTypeNames)
{
    auto processor = preparedProcessor(kStageState);
    processor->setView(Json::parse(R"({"x":1,"y":2})"));
    // A view without zoom is refused as a whole; storing x and y alone would leave a partial view.
    EXPECT_FALSE(processor->getPatchDocument().contains("view"));
    processor->setView(Json::parse(R"({"x":1,"y":2,"zoom":0.5})"));
    EXPECT_EQ(processor->getPatchDocument()["view"], Json::parse(R"({"x":1,"y":2,"zoom":0.5})"));

    EXPECT_EQ(VeskMurlProcessor::lookupBlockType("source.tone"), std::optional<uint16_t>(8));
    EXPECT_EQ(VeskMurlProcessor::lookupBlockType("input.touchpad"), std::optional<uint16_t>(46));
    // Names must match in full: neither a shortened name nor one with a trailing space finds a
    // type.
    EXPECT_EQ(VeskMurlProcessor::lookupBlockType("source.ton"), std::nullopt);
    EXPECT_EQ(VeskMurlProcessor::lookupBlockType("source.tone "), std::nullopt);

    // Stage contents of a block that is not a stage are no stage's samples.
    setState(*processor, R"({"blocks":[{"id":"st","type":"source.stage","x":0,"y":0},{"id":"t","type":"source.tone","x":30,"y":0}],)"
                         R"("macros":[{"block":"st","blocks":[{"id":"s1","type":"source.granular","x":0,"y":0},)"
                         R"({"id":"s2","type":"source.tone","x":9,"y":0}]},{"block":"t","blocks":[{"id":"s3","type":"source.sample"}]}]})");
    // One of three inner blocks qualifies: s2 is a tone and holds no sample, and s3 lies under
    // "t", which is not a stage.
    const auto collected = processor->collectMacroSampleBlocks();
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(collected[0].first, "st/s1");
    EXPECT_EQ(collected[0].second["type"], "source.granular");
}

// Random batches of every command type, with ids that exist and ids that do not, stages, keys and
// values of every JSON type: the processor keeps running and the document stays a patch that a
// later load keeps whole.
TEST(PageCommands, RandomBatchesLeaveALoadableDocument)
{
    auto processor = preparedProcessor(kStageState);
    // The fixed seed, with draws taken by remainder and not through a library distribution, lets a
    // failing run be repeated with the same build.
    std::mt19937 random(1234);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Six of the nine draws give extreme, negative, huge or fractional values. The other three
    // give 0 to 11, the range the ids are drawn from, so that many commands still hit an existing
    // block.
    const auto number = [&]() -> Json {
        switch (pick(9))
        {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return pick(2) == 0 ? 1e308 : -1e308;
        case 2: return std::numeric_limits<double>::infinity();
        case 3: return -pick(100);
        case 4: return static_cast<uint64_t>(random()) << 32 | random();
        case 5: return pick(20) * 0.25;
        default: return pick(12);
        }
    };
    // Seven of the twelve draws fall through to a number; the others cover text, null, array,
    // object and flag.
    const auto anything = [&]() -> Json {
        switch (pick(12))
        {
        case 0: return "text";
        case 1: return nullptr;
        case 2: return Json::array({ 1 });
        case 3: return Json::object();
        case 4: return pick(2) == 0;
        default: return number();
        }
    };
    const char* keys[] = { "type", "id", "blockType", "x", "y", "param", "value", "stage", "key" };
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    size_t mostBlocks = 0;
    for (int round = 0; round < 3000; ++round)
    {
        Json batch = Json::array();
        // Zero to five elements, so empty batches are covered too.
        for (int n = pick(6); n > 0; --n)
        {
            if (pick(30) == 0)
            {
                batch.push_back(anything());
                continue;
            }
            // The starting values reach the first refused number on purpose: type 13, id 0 and
            // block type 47 are all turned down in the tests above.
            Json command = { { "type", pick(14) }, { "id", pick(12) }, { "blockType", pick(48) } };
            // Each field is replaced in a third of the cases. One replacement in twelve is of any
            // JSON type; the others fit the field, a short "b" name for the key and a number for
            // the rest, so most commands get past the type checks.
            for (const char* key : keys)
                if (pick(3) == 0)
                    command[key] = pick(12) == 0                ? anything()
                                   : std::string(key) == "key" ? Json("b" + std::to_string(pick(12)))
                                                               : number();
            // Overwrites whatever the loop put there with 0, 1 or 2, so a fair share of commands
            // goes to the top level or to a block that may be a stage.
            if (pick(4) == 0)
                command["stage"] = pick(3);
            if (pick(8) == 0)
                command["track"] = pick(2) == 0 ? Json("freesound:1") : anything();
            batch.push_back(command);
        }
        processor->applyUiCommands(batch);
        // The largest count is kept because removals may leave few blocks at the end. Without the
        // check after the loop, the test would also pass if every batch were refused.
        mostBlocks = std::max(mostBlocks, blocksOf(*processor).size());
        // Audio runs only every 50th round, so the commands of many batches wait in the queue
        // together, and macros and the shown stage change between them.
        if (round % 50 == 0)
        {
            processor->processBlock(buffer, midi);
            processor->setMacros(pick(2) == 0 ? Json::array() : anything());
            processor->setStageView(static_cast<uint32_t>(pick(3)));
        }
    }
    EXPECT_GE(mostBlocks, 6u) << "the batches add blocks";
    processor->processBlock(buffer, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(std::isfinite(buffer.getSample(0, i)));

    // Goes through the text form, as a saved patch would, so a value that does not survive being
    // written and read would show up here.
    const Json document = Json::parse(processor->getPatchText());
    EXPECT_EQ(sanitizePatch(document), document);
    patch::Loaded loaded;
    std::string error;
    EXPECT_TRUE(patch::parsePatch(document, loaded, error)) << error;

    // The second processor loads the saved state of the first. It must neither report a block as
    // not loaded nor end up with a different document.
    auto copy = preparedProcessor();
    LogCapture log;
    setState(*copy, stateText(*processor));
    for (const auto& line : log.get())
        EXPECT_FALSE(line.contains("not loaded")) << line;
    EXPECT_EQ(copy->getPatchDocument(), processor->getPatchDocument());
}
