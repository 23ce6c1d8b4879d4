// The editor's service events in the real embedded browser, against a temporary HOME: account,
// usage switch and ping, the patch folder through the dialogs (replaced by the test), dropped
// files, and the diagnostics file with the support smoke hook.
#include "FakeEventsServer.h"
#include "ServicesTestHome.h"
#include "editor/PayloadFields.h"
#include "editor_test_support.h"
#include "services/AccountStore.h"
#include "services/AppFolders.h"
#include "services/Diagnostics.h"
#include "services/PatchDialogs.h"
#include "services/Telemetry.h"
#include "resources/ResourceProvider.h"

#include <gtest/gtest.h>

namespace veskmurl::plugin::test {
namespace {

using veskmurl::test::home;
using veskmurl::test::writeTestFile;
using veskmurl::test::ScopedEnvironment;

// Exercises the editor's service events by sending them from a test page in the embedded browser
// and checking the page's record of the answers, the settings and the files left on disk. Each
// send emits one event and then waits for a vm_get round trip, so its immediate answers are
// already recorded when last or count looks for them. Dialogs and the drop loader are replaced by
// callbacks where a test needs to choose or capture a result. Tests that depend on environment
// variables set them before building the editor, whose constructor waits for the page to be ready.
// The final test skips the page and operates the real dialogs.
class EditorServices : public veskmurl::test::ServicesTest
{
protected:
    // JSON encoding adds the quotes and escapes, so a path or key can be spliced into a script as
    // a string literal.
    static juce::String js(const juce::String& text) { return juce::JSON::toString(text); }

    // The page's objects come back through the bridge with their fields in any order.
    static nlohmann::json fieldsOf(const juce::var& value) { return payload::toJson(value); }
    // Comparing whole parsed objects makes an unexpected extra field fail as surely as a missing
    // one. Malformed expected text throws instead of comparing as null.
    static nlohmann::json expected(const juce::String& text) { return nlohmann::json::parse(text.toStdString()); }
};

TEST_F(EditorServices, AccountAndUsageSwitch)
{
    // The account has to be stored before the editor exists, because the page asks for it with
    // vm_hello while it loads.
    const auto key = accountTokenPrefix() + "0123456789abcdefghijKL";
    ASSERT_TRUE(saveAccount(key, "drummer"));
    EditorWithPage e;
    ASSERT_TRUE(e.ready) << e.logText();
    const auto account = e.last("vm_account");
    EXPECT_EQ(account["key"].toString(), key);
    EXPECT_EQ(account["handle"].toString(), "drummer");
    EXPECT_EQ(account["name"].toString(), "VeskMurl on Linux");
    // Nothing has been sent by the test yet, so this is the answer to the page's own greeting,
    // which asks for usageStats.
    EXPECT_TRUE(static_cast<bool>(e.last("vm_values")["usageStats"]));

    e.send("vm_accountClear", "{}");
    EXPECT_FALSE(accountFile().exists());
    // last returns the newest recorded event, so a fresh greeting is needed to see the account as
    // it stands after the clear. The key and handle fields are then absent, not empty.
    e.send("vm_hello", "{}");
    EXPECT_EQ(fieldsOf(e.last("vm_account")), expected(R"({"name": "VeskMurl on Linux", "browser": true})"));

    e.send("vm_accountSave", "{ key: 'no', handle: 'x' }");
    EXPECT_FALSE(accountFile().exists()) << "a refused key changes nothing";
    // The handle is cut to fit, not refused: 50 characters go in and 40 are stored.
    e.send("vm_accountSave", "{ key: " + js(key) + ", handle: 'h'.repeat(50) }");
    EXPECT_EQ(loadAccount()["handle"], std::string(40, 'h'));

    e.send("vm_analytics", "{ on: false }");
    EXPECT_FALSE(telemetry::isEnabled());
    e.send("vm_get", "{ keys: ['usageStats'] }");
    EXPECT_FALSE(static_cast<bool>(e.last("vm_values")["usageStats"]));
    // A payload without the on field counts as on. The switch was turned off just above, so this
    // event alone must turn it back on.
    e.send("vm_analytics", "{}");
    EXPECT_TRUE(telemetry::isEnabled());
}

TEST_F(EditorServices, WronglyTypedFieldsChangeNothing)
{
    const auto key = accountTokenPrefix() + "0123456789abcdefghijKL";
    ASSERT_TRUE(saveAccount(key, "kept"));
    const auto patch = writeTestFile(patchFolder().getChildFile("keep.veskmurl"), "{}");
    EditorWithPage e;
    ASSERT_TRUE(e.ready) << e.logText();
    const auto filesBefore = e.count("vm_patchFile");
    // One payload serves all these events, with an object or array where a string belongs and a
    // string where req should be a number. The path array holds the real patch's path, so code
    // that unwrapped it would reach an existing file.
    for (const auto* event : { "vm_accountSave", "vm_patchRead", "vm_patchDelete", "vm_dropTarget", "vm_supportSmoke",
                               "vm_patchList", "vm_get" })
        e.send(event, "{ key: {}, handle: [1], path: ['" + patch.getFullPathName() + "'], req: 'x', token: {}, keys: {} }");
    EXPECT_EQ(loadAccount()["handle"], "kept");
    EXPECT_TRUE(patch.existsAsFile());
    EXPECT_EQ(e.count("vm_patchFile"), filesBefore);
    EXPECT_FALSE(static_cast<bool>(e.last("vm_patchDeleted")["ok"]));
    EXPECT_EQ(static_cast<int>(e.last("vm_patchList")["req"]), 0);
}

TEST_F(EditorServices, ReadyPingsOnceAndWritesTheDiagnosticsLine)
{
    veskmurl::test::FakeEventsServer server;
    // These variables must be in place before the editors are built: the page reports ready inside
    // the constructor's wait, and that is what triggers the ping and the diagnostics line.
    const ScopedEnvironment telemetryAllowed("VESKMURL_NO_TELEMETRY", nullptr);
    const ScopedEnvironment events("VESKMURL_EVENTS_URL", server.url().toRawUTF8());
    const auto diagnostics = home().getChildFile("diag.json");
    const ScopedEnvironment diag("VESKMURL_DIAG_FILE", diagnostics.getFullPathName().toRawUTF8());
    {
        EditorWithPage first;
        EditorWithPage second; // a second instance of the same process, the same day
        ASSERT_TRUE(first.ready && second.ready) << first.logText();
        ASSERT_TRUE(server.waitForRequests(1));
        // The server having the request does not mean the client has finished with it, so the
        // client side is given time to settle too.
        spinUntil([] { return !telemetry::isPingInFlight(); });
        const auto ping = juce::JSON::parse(server.bodies()[0]);
        EXPECT_EQ(ping["surface"].toString(), "standalone");
        EXPECT_EQ(ping["events"][0]["s"]["kind"].toString(), "instrument");
        EXPECT_EQ(ping["events"][0]["s"]["host"].toString(), "Standalone");

        const auto line = diagnostics.loadFileAsString();
        // The events text is the one the test page puts in its vm_ready payload, which shows that
        // the page's own report reaches the file.
        EXPECT_TRUE(line.startsWith("{\"blocks\": " + juce::String(second.blocks()) + ", \"events\": \"protocol-test\"")) << line;
        // The expected flag follows whether this build can supply the resource, so the test holds
        // with or without it.
        const bool wasm = getResource("veskmurl.wasm").has_value();
        EXPECT_TRUE(line.endsWith(juce::String(", \"wasm\": ") + (wasm ? "true" : "false") + "}")) << line;
        EXPECT_TRUE(line.contains("\"snapshotSeq\": ")) << line;
        EXPECT_FALSE(line.containsAnyOf("\r\n"));
    }
    // Two editors became ready, yet only one request was made. The count is taken after both have
    // been destroyed.
    EXPECT_EQ(server.bodies().size(), 1u);
}

TEST_F(EditorServices, TheSmokeHookRunsOncePerPageLoadAndRecordsOnlyItsResult)
{
    const auto diagnostics = home().getChildFile("diag.json");
    const ScopedEnvironment diag("VESKMURL_DIAG_FILE", diagnostics.getFullPathName().toRawUTF8());
    const ScopedEnvironment hook("VESKMURL_SUPPORT_SMOKE", "1");
    EditorWithPage e;
    ASSERT_TRUE(e.ready) << e.logText();
    // The stand-in page has no settings panel, so the script keeps waiting for one.
    EXPECT_TRUE(spinUntil([&] { return static_cast<bool>(e.run("window.__vm_supportSmokeInstalled === true")); }));
    // The page is already ready, but with the hook on its ready report leaves no diagnostics file.
    // The file appears only when the smoke result arrives.
    EXPECT_FALSE(diagnostics.exists());
    e.send("vm_supportSmoke", "{ success: true, status: 'Message sent', id: 'r-1' }");
    // This is compared as text, so the field order and the spacing are part of the expectation.
    EXPECT_EQ(diagnostics.loadFileAsString(), R"({"success": true, "status": "Message sent", "id": "r-1"})");
}

TEST_F(EditorServices, PatchesSavedListedReadAndDeletedThroughThePage)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready) << e.logText();
    std::vector<std::pair<bool, juce::String>> dialogs;
    juce::File answer;
    // The replacement dialog closes at once with whatever answer holds at that moment. Setting
    // answer before a send therefore decides the user's choice, and an empty File stands for a
    // cancel.
    e.editor->setPatchDialog([&](bool save, const juce::String& title, std::function<void(const juce::File&)> closed) {
        dialogs.emplace_back(save, title);
        closed(answer);
    });

    // The chosen extension is replaced, not kept: Chosen.json is written as Chosen.veskmurl.
    answer = patchFolder().getChildFile("Chosen.json");
    e.send("vm_patchSave", "{ title: 'My Song', name: 'ignored', req: 4 }");
    const auto written = patchFolder().getChildFile("Chosen.veskmurl");
    EXPECT_EQ(fieldsOf(e.last("vm_patchSaved")), expected("{\"cancelled\": false, \"ok\": true, \"path\": " + js(written.getFullPathName()) + ", \"req\": 4}"));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].first);
    // With both fields present, the dialog gets the title and not the name.
    EXPECT_EQ(dialogs[0].second, "My Song");
    EXPECT_TRUE(written.loadFileAsString().contains("\"title\": \"My Song\""));

    answer = juce::File();
    // A cancelled save is still answered, with its req, so the page can match the reply to its
    // request.
    e.send("vm_patchSave", "{ title: 'x', req: 5 }");
    EXPECT_EQ(fieldsOf(e.last("vm_patchSaved")), expected(R"({"cancelled": true, "ok": false, "path": "", "req": 5})"));

    e.send("vm_patchList", "{ req: 6 }");
    EXPECT_EQ(static_cast<int>(e.last("vm_patchList")["req"]), 6);
    // The listed name comes from the title stored in the patch: the file is called Chosen, the
    // entry My Song.
    EXPECT_EQ(e.last("vm_patchList")["items"][0]["name"].toString(), "My Song");

    e.send("vm_patchRead", "{ path: " + js(written.getFullPathName()) + ", req: 7 }");
    EXPECT_EQ(static_cast<int>(e.last("vm_patchFile")["req"]), 7);
    EXPECT_EQ(e.last("vm_patchFile")["mode"].toString(), "open");
    EXPECT_EQ(e.last("vm_patchFile")["file"].toString(), "Chosen.veskmurl");

    // Outside the folder, too large, or not a patch: no answer at all.
    const auto outside = writeTestFile(home().getChildFile("Downloads/away.veskmurl"), "{}");
    const auto huge = patchFolder().getChildFile("huge.veskmurl");
    ASSERT_TRUE(huge.replaceWithText(juce::String::repeatedString("x", 20 * 1024 * 1024)));
    // An unchanged count proves silence here, because each send waits for a later round trip and
    // an immediate answer would have been recorded by then.
    const auto before = e.count("vm_patchFile");
    for (const auto& path : { outside.getFullPathName(), huge.getFullPathName(), juce::String("/etc/passwd") })
        e.send("vm_patchRead", "{ path: " + js(path) + ", req: 8 }");
    EXPECT_EQ(e.count("vm_patchFile"), before);

    // A file the user chose in the open dialog may be read afterwards, wherever it lies.
    answer = outside;
    e.send("vm_patchPick", "{}");
    const auto chosen = e.last("vm_patchFile");
    EXPECT_EQ(chosen["mode"].toString(), "choose");
    EXPECT_FALSE(chosen.hasProperty("req"));
    EXPECT_FALSE(dialogs.back().first);
    // The same path was met with silence under req 8. Only the pick in between makes it readable
    // now.
    e.send("vm_patchRead", "{ path: " + js(outside.getFullPathName()) + ", req: 9 }");
    EXPECT_EQ(static_cast<int>(e.last("vm_patchFile")["req"]), 9);
    answer = juce::File();
    const auto afterPick = e.count("vm_patchFile");
    e.send("vm_patchPick", "{}");
    EXPECT_EQ(e.count("vm_patchFile"), afterPick) << "a cancelled dialog sends nothing";

    // Picking a file grants reading only. Deleting it is still refused, because it lies outside
    // the patch folder.
    e.send("vm_patchDelete", "{ path: " + js(outside.getFullPathName()) + ", req: 10 }");
    EXPECT_FALSE(static_cast<bool>(e.last("vm_patchDeleted")["ok"]));
    EXPECT_TRUE(outside.existsAsFile());
    e.send("vm_patchDelete", "{ path: " + js(written.getFullPathName()) + ", req: 11 }");
    EXPECT_EQ(fieldsOf(e.last("vm_patchDeleted")), expected(R"({"ok": true, "req": 11})"));
    EXPECT_FALSE(written.exists());
    // Deleting moves the patch to the desktop trash under HOME, where a trashinfo entry carries
    // the original file name.
    EXPECT_TRUE(home().getChildFile(".local/share/Trash/info/Chosen.veskmurl.trashinfo").existsAsFile());
}

TEST_F(EditorServices, DroppedFilesReachThePageOrTheBlockItNames)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready) << e.logText();
    std::vector<std::tuple<uint32_t, juce::String, uint32_t>> loads;
    // Recording the calls instead of loading means the dropped files need no decodable audio, so
    // four bytes of text are enough.
    e.editor->setDropLoader([&](uint32_t id, const juce::File& file, uint32_t stage) {
        loads.emplace_back(id, file.getFullPathName(), stage);
    });
    const auto kick = writeTestFile(home().getChildFile("Drops/kick.wav"), "RIFF");
    const auto snare = writeTestFile(home().getChildFile("Drops/snare.wav"), "RIFF");
    const auto song = writeTestFile(home().getChildFile("Drops/song.veskmurl"), R"({"meta":{"title":"Dropped"}})");

    EXPECT_FALSE(e.editor->isInterestedInFileDrag({ "/a/readme.txt" }));
    // One usable file is enough to accept a drag that also carries others.
    EXPECT_TRUE(e.editor->isInterestedInFileDrag({ "/a/readme.txt", kick.getFullPathName() }));

    // A patch among the dropped files takes precedence: it goes to the page as a vm_patchFile, and
    // the two WAV files cause no vm_dropAt.
    e.editor->filesDropped({ kick.getFullPathName(), snare.getFullPathName(), song.getFullPathName() }, 5, 6);
    // filesDropped is called directly on the editor, without the wait that send includes, so the
    // page's record has to catch up first.
    e.sync();
    EXPECT_EQ(e.count("vm_dropAt"), 0);
    EXPECT_EQ(e.last("vm_patchFile")["name"].toString(), "song");
    EXPECT_EQ(e.last("vm_patchFile")["mode"].toString(), "choose");
    EXPECT_EQ(juce::JSON::parse(e.last("vm_patchFile")["text"].toString())["meta"]["title"].toString(), "Dropped");

    // Each audio drop gets one token however many files it holds. The patch drop used none, so
    // this one is 1 and the next is 2.
    e.editor->filesDropped({ kick.getFullPathName(), snare.getFullPathName() }, 10, 20);
    e.editor->filesDropped({ snare.getFullPathName() }, 30, 40);
    e.sync();
    ASSERT_EQ(e.count("vm_dropAt"), 2);
    EXPECT_EQ(fieldsOf(e.last("vm_dropAt")), expected(R"({"x": 30, "y": 40, "token": 2})"));

    e.send("vm_dropTarget", "{ token: 1, id: 3 }");
    EXPECT_TRUE(loads.empty()) << "an answer to the earlier drop does nothing";
    // A token works once. The first answer loads the file, while its repeat and the empty payload
    // add nothing, so loads stays at one entry.
    e.send("vm_dropTarget", "{ token: 2, id: 4, stage: 9 }");
    e.send("vm_dropTarget", "{ token: 2, id: 4, stage: 9 }");
    e.send("vm_dropTarget", "{}");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], std::make_tuple(4u, snare.getFullPathName(), 9u));
}

TEST_F(EditorServices, ADroppedAudioFileLoadsIntoTheSampleBlockThePageNames)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready) << e.logText();
    e.send("vm_patchApply", R"({ mode: 'open', patch: JSON.stringify({ blocks: [{ id: 's', type: 'source.sample', x: 0, y: 0 }] }) })");
    int id = -1;
    // The page names blocks by number but the patch uses the key s, so the number has to be looked
    // up. If the key is missing, id stays -1 and the assertion stops the test.
    for (const auto& [blockId, key] : e.processor->getBlockKeys())
        if (key == "s")
            id = blockId;
    ASSERT_GT(id, 0);

    const auto wav = home().getChildFile("Drops/hit.wav");
    wav.getParentDirectory().createDirectory();
    {
        // The inner scope matters: destroying the writer completes the WAV header and closes the
        // stream it owns, so the file is whole before it is dropped. It holds 4800 samples at 48
        // kHz, a tenth of a second.
        juce::AudioBuffer<float> tone(1, 4800);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample(0, i, 0.5f * std::sin(0.06f * static_cast<float>(i)));
        std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(
            new juce::FileOutputStream(wav), 48000.0, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
    }
    e.editor->filesDropped({ wav.getFullPathName() }, 1, 2);
    e.sync();
    const int token = static_cast<int>(e.last("vm_dropAt")["token"]);
    e.send("vm_dropTarget", "{ token: " + juce::String(token) + ", id: " + juce::String(id) + " }");
    const auto track = [&] {
        const auto document = e.processor->getPatchDocument();
        for (const auto& block : document["blocks"])
            if (block.value("id", "") == "s" && block.contains("params"))
                return block["params"].value("track", "");
        return std::string();
    };
    // The round trip in send does not promise that the file has been loaded, so the patch document
    // is polled until the block refers to it. The reference holds the file name without its
    // folder.
    EXPECT_TRUE(spinUntil([&] { return track() == "file:hit.wav"; })) << e.logText();
}

// JUCE's own dialog (no zenity or kdialog here) is a window on the desktop; the test reads and
// presses it as a user would.
juce::FileChooserDialogBox* openDialog()
{
    auto& desktop = juce::Desktop::getInstance();
    // Returns null when no dialog is open, so callers can use it both to wait for a dialog and to
    // wait for it to go.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*>(desktop.getComponent(i)))
            return box;
    return nullptr;
}

// Searches depth first, testing each child before its descendants and never the parent itself.
// Without a predicate the first component of the type matches, and null means there was none.
template <typename Child>
Child* findChild(juce::Component& parent, const std::function<bool(Child&)>& matches = {})
{
    for (auto* child : parent.getChildren())
    {
        // An empty std::function throws when called, so it is tested before use.
        if (auto* found = dynamic_cast<Child*>(child); found != nullptr && (!matches || matches(*found)))
            return found;
        if (auto* inner = findChild<Child>(*child, matches))
            return inner;
    }
    return nullptr;
}

TEST_F(EditorServices, TheSaveDialogSuggestsTheTitleAndANewDialogReplacesTheOldOne)
{
    std::unique_ptr<juce::FileChooser> slot;
    std::vector<juce::File> results;
    // The suggested file name is cleaned: the outer spaces, the leading dots and the colon go,
    // leaving My Song.veskmurl.
    launchPatchSaveDialog(slot, "  ..My: Song  ", [&](const juce::File& chosen) { results.push_back(chosen); });
    ASSERT_TRUE(spinUntil([] { return openDialog() != nullptr; }, 5000));
    EXPECT_EQ(openDialog()->getName(), "Save a VeskMurl patch");
    auto* browser = findChild<juce::FileBrowserComponent>(*openDialog());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->getSelectedFile(0), patchFolder().getChildFile("My Song.veskmurl"));

    // The open dialog replaces it: the save dialog's result never arrives.
    launchPatchOpenDialog(slot, [&](const juce::File& chosen) { results.push_back(chosen); });
    spinFor(100);
    ASSERT_NE(openDialog(), nullptr);
    EXPECT_EQ(openDialog()->getName(), "Choose a VeskMurl patch");
    auto* cancel = findChild<juce::TextButton>(*openDialog(), [](juce::TextButton& b) { return b.getButtonText() == "Cancel"; });
    ASSERT_NE(cancel, nullptr);
    // triggerClick only posts the click, so the message loop has to run before the dialog reacts.
    cancel->triggerClick();
    spinUntil([] { return openDialog() == nullptr; }, 5000);
    // The extra wait after the window has gone gives a late callback the chance to show itself
    // before the check for no results.
    spinFor(100);
    EXPECT_TRUE(results.empty()) << "neither the replaced dialog nor a cancelled open reports a file";

    launchPatchSaveDialog(slot, "Take", [&](const juce::File& chosen) { results.push_back(chosen); });
    ASSERT_TRUE(spinUntil([] { return openDialog() != nullptr; }, 5000));
    auto* save = findChild<juce::TextButton>(*openDialog(), [](juce::TextButton& b) { return b.getButtonText() == "Save"; });
    ASSERT_NE(save, nullptr);
    save->triggerClick();
    ASSERT_TRUE(spinUntil([&] { return !results.empty(); }, 5000));
    // Comparing the whole vector also shows that neither earlier callback fired late: the accepted
    // suggestion is the only entry.
    EXPECT_EQ(results, std::vector<juce::File> { patchFolder().getChildFile("Take.veskmurl") });
}

} // namespace
} // namespace veskmurl::plugin::test
