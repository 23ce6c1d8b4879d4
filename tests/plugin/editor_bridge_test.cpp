// The editor's bridge in the real embedded browser, with a small page that speaks the protocol:
// the start-up exchange, every page event with missing, typed and wrongly typed fields, and the
// tick's streaming (snapshots, host state, parameter changes, focus loss).
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace veskmurl::plugin::test {
namespace {

using WrapperType = juce::AudioProcessor::WrapperType;

// The document is returned by value, so looking up a missing key with [] adds a null to this copy
// and not to the processor's document.
Json documentOf(EditorWithPage& e) { return e.processor->getPatchDocument(); }

bool logged(EditorWithPage& e, const juce::String& line) { return e.log.contains("VeskMurl: " + line); }

// This serves lines whose end varies from run to run, such as those with counts or statistics.
bool loggedStartingWith(EditorWithPage& e, const juce::String& start)
{
    for (const auto& line : e.log.get())
        if (line.startsWith("VeskMurl: " + start))
            return true;
    return false;
}

TEST(EditorBridge, TheStartUpExchangeRunsInOrder)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready) << e.logText();
    // Other events, such as sample statuses, may arrive in between. The filter keeps the four of
    // interest, and the slice takes their first arrivals in order.
    const auto names = e.run("window.__names().filter(n => ['vm_supportSystem', 'vm_patch', 'vm_account', "
                             "'vm_values'].includes(n)).slice(0, 4).join()");
    EXPECT_EQ(names.toString(), "vm_supportSystem,vm_patch,vm_account,vm_values");
    EXPECT_TRUE(logged(e, "page: hello"));
    // The page reports how many blocks it built, so equal counts show that it took in the whole
    // patch.
    EXPECT_EQ(e.editor->getPageBlockCount(), e.blocks());

    const auto system = e.last("vm_supportSystem");
    EXPECT_EQ(system["surface"].toString(), "standalone");
    EXPECT_EQ(system["format"].toString(), "Standalone");
    EXPECT_EQ(static_cast<double>(system["sampleRate"]), 48000.0);
    EXPECT_EQ(system["os"].toString(), juce::SystemStats::getOperatingSystemName());

    const auto patch = e.last("vm_patch");
    // The patch travels as text, and the page must receive exactly what the processor would save.
    EXPECT_EQ(patch["patch"].toString().toStdString(), e.processor->getPatchText());
    EXPECT_TRUE(static_cast<bool>(patch["standalone"]));
    EXPECT_EQ(static_cast<int>(patch["powerMode"]), 1);
    EXPECT_FALSE(static_cast<bool>(patch["hostPlaying"]));
    // The page addresses blocks by number and the document by key, so each pair in this table has
    // to match the processor's own.
    for (const auto& [id, key] : e.processor->getBlockKeys())
        EXPECT_EQ(static_cast<int>(patch["ids"][juce::Identifier(key)]), id) << key;
    EXPECT_TRUE(patch["innerIds"].isObject());

    EXPECT_TRUE(static_cast<bool>(e.last("vm_account")["browser"]));
    // One status per sample block of the document (and later ones as loads progress).
    e.sync();
    // The count is a lower bound, as a load in progress may send further statuses.
    EXPECT_GE(static_cast<size_t>(e.count("vm_sampleInfo")), e.processor->getSampleStatuses().size());
    // The page's WorldPower command reached the engine's batch path without disturbing the rest.
    EXPECT_TRUE(e.last("vm_values").isObject());
}

// One page event, the script of its payload, and what the native side then shows.
struct EventCase
{
    const char* event;
    // The payload is JavaScript source, not JSON, so it can call functions. The letters ID in it
    // are replaced by the filter's block id before it is sent.
    const char* payload;
    std::function<void(EditorWithPage&)> check;
};

TEST(EditorBridge, EveryPageEventTakesItsFieldsWithTheirDefaults)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready);
    std::vector<juce::String> opened;
    // Addresses are collected here instead of being opened in a browser.
    e.editor->setUrlOpener([&](const juce::String& url) { opened.push_back(url); return true; });
    // Known blocks to address: a filter and a sample player.
    e.send("vm_patchApply", R"({ mode: 'open', patch: JSON.stringify({ blocks: [{ id: 'f', type: 'fx.filter', x: 0, y: 0 },
                                                                            { id: 's', type: 'source.sample', x: 5, y: 0 }] }) })");
    ASSERT_EQ(e.processor->getBlockKeys().size(), 2u);
    int filterId = 0;
    // Block ids are handed out by the processor, so the filter's number is looked up by its key.
    for (const auto& [id, key] : e.processor->getBlockKeys())
        if (key == "f")
            filterId = id;
    const auto filter = juce::String(filterId);
    const auto patchesBefore = e.count("vm_patch");
    int sampleInfos = e.count("vm_sampleInfo");
    const auto sampleGenFolder = juce::File::getSpecialLocation(juce::File::userMusicDirectory).getChildFile("VeskMurl/SampleGen");
    // The samples folder may already hold files, so the check further down compares counts instead
    // of expecting one file.
    const auto sampleGenFilesBefore = sampleGenFolder.findChildFiles(juce::File::findFiles, false, "*.wav").size();

    // The cases run in order on one editor and lean on what earlier ones left behind, such as the
    // third block or the list of opened addresses, so moving or adding one can break later checks.
    // The power mode rows show the rules for numbers: a missing mode is 1, 2.9 is cut to 2, the
    // string '0' is read as 0, and 1e30 must at least not end up negative.
    const std::vector<EventCase> cases = {
        { "vm_hello", "{}", [&](EditorWithPage& x) {
             // A second hello repeats the start-up exchange. The names are read from the last
             // vm_supportSystem onwards, so the first exchange cannot satisfy the check.
             EXPECT_EQ(x.count("vm_patch"), patchesBefore + 1);
             EXPECT_EQ(x.run("(() => { const n = window.__names(); return n.slice(n.lastIndexOf('vm_supportSystem'))"
                             ".filter(e => ['vm_supportSystem', 'vm_patch', 'vm_account'].includes(e)).join(); })()").toString(),
                       "vm_supportSystem,vm_patch,vm_account");
         } },
        { "vm_powerMode", "{ mode: 0 }", [](EditorWithPage& x) { EXPECT_EQ(x.processor->getPowerMode(), 0); } },
        { "vm_powerMode", "{}", [](EditorWithPage& x) { EXPECT_EQ(x.processor->getPowerMode(), 1); } },
        { "vm_powerMode", "{ mode: 2.9 }", [](EditorWithPage& x) { EXPECT_EQ(x.processor->getPowerMode(), 2); } },
        { "vm_powerMode", "{ mode: '0' }", [](EditorWithPage& x) { EXPECT_EQ(x.processor->getPowerMode(), 0); } },
        { "vm_powerMode", "{ mode: 1e30 }", [](EditorWithPage& x) { EXPECT_GE(x.processor->getPowerMode(), 0); } },
        { "vm_powerMode", "{ mode: 1 }", [](EditorWithPage& x) { EXPECT_EQ(x.processor->getPowerMode(), 1); } },
        { "vm_get", "{ keys: ['usageStats', 'other'] }", [](EditorWithPage& x) {
             EXPECT_TRUE(loggedStartingWith(x, "values: usageStats"));
         } },
        { "vm_get", "{}", [](EditorWithPage& x) {
             // Missing keys count as an empty list. The page still gets an answer, an empty
             // object, and the same goes for a string in place of the list.
             EXPECT_TRUE(logged(x, "values: "));
             EXPECT_EQ(juce::JSON::toString(x.last("vm_values"), true), "{}");
         } },
        { "vm_get", "{ keys: 'usageStats' }", [](EditorWithPage& x) { EXPECT_EQ(juce::JSON::toString(x.last("vm_values"), true), "{}"); } },
        { "vm_ready", "{}", [](EditorWithPage& x) {
             // A missing count is -1, while a count of the wrong type, in the next case, is 0.
             EXPECT_EQ(x.editor->getPageBlockCount(), -1);
             EXPECT_TRUE(logged(x, "page: ready, -1 blocks"));
         } },
        { "vm_ready", "{ blocks: 'x' }", [](EditorWithPage& x) { EXPECT_EQ(x.editor->getPageBlockCount(), 0); } },
        { "vm_ready", "{ blocks: 7, events: 'e' }", [](EditorWithPage& x) { EXPECT_EQ(x.editor->getPageBlockCount(), 7); } },
        { "vm_automation", "{ slot: 2, id: ID, param: 'Q' }", [](EditorWithPage& x) {
             // The page sends the block's number, and the document stores its key, "f".
             EXPECT_EQ(documentOf(x)["automation"], Json::parse(R"([{"slot":2,"block":"f","param":"Q"}])"));
         } },
        { "vm_automation", "{ slot: 0, id: ID, param: 'Q' }", [](EditorWithPage& x) {
             // Slot 0 removes the mapping made in the case before. Both an absent list and an
             // empty one are accepted.
             EXPECT_TRUE(!documentOf(x).contains("automation") || documentOf(x)["automation"].empty());
         } },
        { "vm_automation", "{}", [](EditorWithPage& x) {
             EXPECT_TRUE(!documentOf(x).contains("automation") || documentOf(x)["automation"].empty());
         } },
        { "vm_view", "{ x: 10, y: -5.5, zoom: 2 }", [](EditorWithPage& x) {
             // The next case sends x without y and zoom; it is ignored as a whole, so x is still
             // 10 there.
             EXPECT_EQ(documentOf(x)["view"], Json::parse(R"({"x":10,"y":-5.5,"zoom":2})"));
         } },
        { "vm_view", "{ x: 1 }", [](EditorWithPage& x) { EXPECT_EQ(documentOf(x)["view"]["x"], 10); } },
        { "vm_labels", "{ labels: [{ text: 'hi', x: 1, y: 2 }] }", [](EditorWithPage& x) {
             // In the cases that follow, an empty list or a missing field removes the labels from
             // the document, while a list holding something other than an object still leaves an
             // entry.
             EXPECT_EQ(documentOf(x)["labels"], Json::parse(R"([{"text":"hi","x":1,"y":2}])"));
         } },
        { "vm_labels", "{ labels: [] }", [](EditorWithPage& x) { EXPECT_FALSE(documentOf(x).contains("labels")); } },
        { "vm_labels", "{ labels: [1] }", [](EditorWithPage& x) { EXPECT_TRUE(documentOf(x).contains("labels")); } },
        { "vm_labels", "{}", [](EditorWithPage& x) { EXPECT_FALSE(documentOf(x).contains("labels")); } },
        { "vm_connectionOrder", "{ order: [] }", [](EditorWithPage& x) {
             // Unlike the labels, an empty order is kept as an empty array.
             EXPECT_EQ(documentOf(x)["connectionOrder"], Json::array());
         } },
        { "vm_connectionOrder", "{ order: [['f', 'g']] }", [](EditorWithPage& x) {
             // No block "g" exists yet, so the pair is stored as sent, without a check against the
             // blocks.
             EXPECT_EQ(documentOf(x)["connectionOrder"], Json::parse(R"([["f","g"]])"));
         } },
        { "vm_connectionOrder", "{ order: 'f' }", [](EditorWithPage& x) {
             // A string is not an order, so the one from the case before stays.
             EXPECT_EQ(documentOf(x)["connectionOrder"], Json::parse(R"([["f","g"]])"));
         } },
        { "vm_stageView", "{ stage: ID }", [](EditorWithPage& x) { EXPECT_EQ(x.processor->getStageView(), 0u) << "no stage block"; } },
        { "vm_stageView", "{ stage: -3 }", [](EditorWithPage& x) { EXPECT_EQ(x.processor->getStageView(), 0u); } },
        { "vm_commands", "{ commands: [{ type: 0, id: 9, blockType: 1, x: 3, y: 4, key: 'g' }] }", [](EditorWithPage& x) {
             // The command adds a block with key "g" to the two already there. The malformed
             // payloads after it must leave the count at 3.
             EXPECT_EQ(documentOf(x)["blocks"].size(), 3u);
         } },
        { "vm_commands", "{ commands: 5 }", [](EditorWithPage& x) { EXPECT_EQ(documentOf(x)["blocks"].size(), 3u); } },
        { "vm_commands", "{}", [](EditorWithPage& x) { EXPECT_EQ(documentOf(x)["blocks"].size(), 3u); } },
        { "vm_macros", "{ macros: 'no' }", [](EditorWithPage& x) { EXPECT_EQ(documentOf(x)["blocks"].size(), 3u); } },
        { "vm_samplesHello", "{}", [&](EditorWithPage& x) {
             // One status per sample-capable block (the filter has none); loads may add more.
             const auto statuses = x.processor->getSampleStatuses().size();
             EXPECT_GE(statuses, 1u);
             // Only statuses sent since the last count are compared, so those from the start-up
             // cannot make up for missing ones.
             EXPECT_GE(static_cast<size_t>(x.count("vm_sampleInfo") - sampleInfos), statuses);
             sampleInfos = x.count("vm_sampleInfo");
         } },
        { "vm_loadUrl", "{ id: 12345, ref: { id: 5 } }", [&](EditorWithPage& x) {
             // The odd number 12345 is easy to find, so a load attempted for the unknown block
             // would show in the log.
             EXPECT_FALSE(x.logText().contains("12345")) << "no block, no load";
         } },
        { "vm_sampleData", "{ id: ID, data: [0, 0.5, -0.5, 'x', null] }", [&](EditorWithPage&) {
             auto files = sampleGenFolder.findChildFiles(juce::File::findFiles, false, "*.wav");
             // A failed ASSERT leaves just this lambda, and the later cases still run.
             ASSERT_EQ(files.size(), sampleGenFilesBefore + 1) << "a generated sample without a rate";
             // The order of a folder listing is not given, so sorting by time puts the newly
             // written file last.
             std::sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
                 return a.getLastModificationTime() < b.getLastModificationTime();
             });
             juce::WavAudioFormat wav;
             // The reader takes over the released stream, and the true argument has it deleted
             // even if the file cannot be opened as WAV.
             std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(files.getLast().createInputStream().release(), true));
             ASSERT_NE(reader, nullptr);
             // The payload carries no rate, so 44100 is the default.
             EXPECT_EQ(reader->sampleRate, 44100.0);
             // The string and the null still count as samples, so five values give five frames and
             // the later ones keep their position.
             EXPECT_EQ(reader->lengthInSamples, 5);
         } },
        { "vm_record", "{ id: ID, on: true }", [](EditorWithPage& x) { EXPECT_TRUE(x.processor->isRecording()); } },
        { "vm_record", "{}", [](EditorWithPage& x) { EXPECT_FALSE(x.processor->isRecording()) << "on defaults to false"; } },
        { "vm_patchApply", "{ patch: 'not json' }", [&](EditorWithPage& x) {
             // Text that does not parse leaves the open patch as it was, with its three blocks.
             EXPECT_EQ(documentOf(x)["blocks"].size(), 3u);
         } },
        { "vm_patchApply", "{ patch: '['.repeat(100000) }", [&](EditorWithPage& x) {
             // A hundred thousand opening brackets would take a recursive parser very deep, so the
             // text is turned away with a log line and the patch stays.
             EXPECT_EQ(documentOf(x)["blocks"].size(), 3u);
             EXPECT_TRUE(logged(x, "page: patch to apply is too large or too deeply nested; ignored"));
         } },
        { "vm_openUrl", "{ url: 'http://example.org/' }", [&](EditorWithPage&) { EXPECT_TRUE(opened.empty()); } },
        { "vm_openUrl", "{ url: 'https://user@example.org/' }", [&](EditorWithPage&) { EXPECT_TRUE(opened.empty()); } },
        { "vm_openUrl", "{}", [&](EditorWithPage&) { EXPECT_TRUE(opened.empty()); } },
        { "vm_openUrl", "{ url: 'https://example.org/a?b=1' }", [&](EditorWithPage&) {
             // The three cases before this one, plain http, an address with a user name, and no
             // address, must have opened nothing, so this is the first entry.
             ASSERT_EQ(opened.size(), 1u);
             EXPECT_EQ(opened.back(), "https://example.org/a?b=1");
         } },
        { "vm_share", "{ url: 'https://example.org/s', title: 't', x: 1, y: 2 }", [&](EditorWithPage&) {
             // Sharing goes through the same opener, and the address alone reaches it. The next
             // case sends a number as the address and adds nothing.
             ASSERT_EQ(opened.size(), 2u);
             EXPECT_EQ(opened.back(), "https://example.org/s");
         } },
        { "vm_share", "{ url: 42 }", [&](EditorWithPage&) { EXPECT_EQ(opened.size(), 2u); } },
        { "vm_patchList", "{ req: 7 }", [](EditorWithPage& x) {
             // The request number comes back in the answer, so the page can pair the two.
             EXPECT_EQ(static_cast<int>(x.last("vm_patchList")["req"]), 7);
         } },
        { "vm_patchDelete", "{ path: '/x', req: 9 }", [](EditorWithPage& x) {
             // A refused delete is still answered, with ok false and the request number, so the
             // page is not left waiting.
             EXPECT_FALSE(static_cast<bool>(x.last("vm_patchDeleted")["ok"]));
             EXPECT_EQ(static_cast<int>(x.last("vm_patchDeleted")["req"]), 9);
         } },
        { "vm_patchRead", "{ path: '/no/such/file', req: 3 }", [](EditorWithPage& x) { EXPECT_EQ(x.count("vm_patchFile"), 0); } },
    };

    for (const auto& c : cases)
    {
        // The trace puts the event and its payload into any failure message, since all cases share
        // the same few lines.
        SCOPED_TRACE(juce::String(c.event) + " " + c.payload);
        // The replacement is case-sensitive and hits every "ID" in the payload, so the field name
        // id is left alone, but a payload must not use those capitals for anything else.
        e.send(c.event, juce::String(c.payload).replace("ID", filter));
        c.check(e);
    }

    // The service events that write the user's files are tested under a temporary HOME in
    // editor_services_test.cpp.
}

TEST(EditorBridge, TheStatsLineShowsThePageFiguresSafely)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready);
    e.send("vm_stats", "{ fps: 60, snapshots: 59, w: 1280, h: 800, dpr: 1.5 }");
    bool found = false;
    // The number of snapshots sent depends on timing, so the line is matched by its start and its
    // end.
    for (const auto& line : e.log.get())
        found = found || (line.startsWith("VeskMurl: page: 60 fps, 59 snapshots/s (sent ") && line.endsWith("), 1280x800 @1.5"));
    EXPECT_TRUE(found);

    // The page cannot forge a log line, nor flood one.
    e.send("vm_stats", "{ fps: '1\\nVeskMurl: forged', w: 'x'.repeat(1000) }");
    for (const auto& line : e.log.get())
    {
        EXPECT_FALSE(line.startsWith("VeskMurl: forged"));
        // The width is a thousand characters long, so the limit of 200 shows that page text is cut
        // before it is logged.
        EXPECT_LT(line.length(), 200) << line;
    }
    // The line break inside fps is dropped, which joins "1" and "VeskMurl: forged" in one line.
    // The missing snapshot figure reads as 0.
    EXPECT_TRUE(loggedStartingWith(e, "page: 1VeskMurl: forged fps, 0 snapshots/s"));
}

TEST(EditorBridge, MidiLearnEndsInCcLearnedOnThePage)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready);
    e.send("vm_learnCC", "{ slot: 3 }");
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 21, 100), 0);
    // The callback runs on this thread, outside any host, and by itself only notes the learned
    // controller.
    e.processor->processBlock(buffer, midi);
    // The report to the page comes later, from the message thread, so the test keeps that loop
    // turning until it arrives.
    ASSERT_TRUE(spinUntil([&] { return e.count("vm_ccLearned") == 1; }));
    EXPECT_EQ(static_cast<int>(e.last("vm_ccLearned")["slot"]), 3);
    EXPECT_EQ(static_cast<int>(e.last("vm_ccLearned")["cc"]), 21);
}

} // namespace
} // namespace veskmurl::plugin::test
