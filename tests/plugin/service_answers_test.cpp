/*
 * Checks the JSON answers for saving, listing, reading and deleting patches, for the account and
 * for the usage switch. The answers are built by plain functions and compared mostly as text, so
 * names, values and property order all count. The patch test is one chain on a single file: it
 * must be saved before it can be listed and opened, and deleted last.
 */
#include "ServicesTestHome.h"
#include "processor/Log.h"
#include "services/AccountStore.h"
#include "services/AppFolders.h"
#include "editor/ServiceAnswers.h"
#include "services/Telemetry.h"

#include <gtest/gtest.h>

using namespace veskmurl::plugin;
using veskmurl::test::home;

namespace {

class ServiceAnswers : public veskmurl::test::ServicesTest
{
protected:
    // The true asks JUCE for one line, the form in which the expected texts are written.
    static juce::String json(const juce::var& value) { return juce::JSON::toString(value, true); }
};

// Lets a deletion fail while the file stays where it is.
class RefusingTrash final : public Trash
{
public:
    bool moveToTrash(const juce::File&) override { return false; }
};

} // namespace

TEST_F(ServiceAnswers, SaveListReadAndDeleteThroughThePatchFolder)
{
    const auto document = R"({"format":"veskmurl.patch","version":2,"plugin":{"p":1},"blocks":[]})";
    // The chosen name Song.json is saved as Song.veskmurl, so the answer's path must be used from
    // here on, not the chosen one.
    const auto saved = patchSavedAnswer(patchFolder().getChildFile("Song.json"), "My Song", document, 7);
    const auto path = patchFolder().getChildFile("Song.veskmurl").getFullPathName();
    EXPECT_EQ(json(saved), json(juce::JSON::parse(R"({"cancelled":false,"ok":true,"path":")" + path + R"(","req":7})")));

    const auto list = patchListAnswer(3);
    EXPECT_EQ(static_cast<int>(list["req"]), 3);
    ASSERT_EQ(list["items"].size(), 1);
    EXPECT_EQ(list["items"][0]["name"].toString(), "My Song");
    EXPECT_EQ(list["items"][0]["path"].toString(), path);

    const PatchReadGrants none;
    const auto opened = patchFileEvent(juce::File(path), "open", 0, none);
    ASSERT_TRUE(opened.has_value());
    // An opened patch is named after its file, Song, while the list shows the stored title, My
    // Song.
    EXPECT_EQ((*opened)["name"].toString(), "Song");
    EXPECT_EQ((*opened)["file"].toString(), "Song.veskmurl");
    EXPECT_EQ((*opened)["mode"].toString(), "open");
    EXPECT_TRUE(opened->hasProperty("req")) << "a read request without req is answered with req 0";
    EXPECT_EQ(juce::JSON::parse((*opened)["text"].toString())["meta"]["title"].toString(), "My Song");
    // A req of -1 leaves the property out, whereas 0 is a valid number and is echoed.
    const auto chosen = patchFileEvent(juce::File(path), "choose", -1, none);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_FALSE(chosen->hasProperty("req"));

    RefusingTrash refusing;
    // The refused attempt has to come before the real one, because it needs the file to be still
    // there.
    EXPECT_EQ(json(patchDeletedAnswer(path, 4, refusing)), R"({"ok": false, "req": 4})");
    EXPECT_EQ(json(patchDeletedAnswer("relative.veskmurl", 5, systemTrash())), R"({"ok": false, "req": 5})");
    EXPECT_EQ(json(patchDeletedAnswer(path, 6, systemTrash())), R"({"ok": true, "req": 6})");
    EXPECT_FALSE(patchFileEvent(juce::File(path), "open", 1, none).has_value()) << "gone: no answer";
}

TEST_F(ServiceAnswers, CancelledOrFailedSavesAnswerNotOkAndSayWhichItWas)
{
    // An empty file stands for a cancelled dialog. Bad JSON and a missing folder are failures
    // instead: ok is false in both cases, but cancelled stays false.
    EXPECT_EQ(json(patchSavedAnswer({}, "t", "{}", 2)), R"({"cancelled": true, "ok": false, "path": "", "req": 2})");
    const auto failed = R"({"cancelled": false, "ok": false, "path": "", "req": 2})";
    EXPECT_EQ(json(patchSavedAnswer(patchFolder().getChildFile("a.veskmurl"), "t", "not json", 2)), failed);
    EXPECT_EQ(json(patchSavedAnswer(home().getChildFile("missing/a.veskmurl"), "t", "{}", 2)), failed);
}

TEST_F(ServiceAnswers, AccountEventCarriesTheStoredAccountOnlyWhileOneIsStored)
{
    EXPECT_EQ(json(accountEvent(true)), R"({"name": "VeskMurl on Linux", "browser": true})");
    const auto key = accountTokenPrefix() + "abcdefghijklmnopqrstuvwx";
    ASSERT_TRUE(saveAccount(key, "me"));
    EXPECT_EQ(json(accountEvent(true)), R"({"handle": "me", "key": ")" + key + R"(", "name": "VeskMurl on Linux", "browser": true})");
    clearAccount();
    // Clearing removes handle and key altogether; they do not remain as empty strings.
    EXPECT_EQ(json(accountEvent(true)), R"({"name": "VeskMurl on Linux", "browser": true})");
}

TEST_F(ServiceAnswers, ValuesAnswerOnlyTheUsageSwitchAndLogWhatWasAsked)
{
    // Declared before the capture that writes to it, so it is destroyed after it.
    juce::StringArray lines;
    const ScopedLogWriter capture([&](const juce::String& line) { lines.add(line); });
    EXPECT_EQ(json(usageValuesAnswer(juce::JSON::parse(R"(["usageStats","other",5])"))), R"({"usageStats": true})");
    EXPECT_EQ(json(usageValuesAnswer(juce::var())), "{}");
    telemetry::setEnabled(false);
    // Asking twice gives one property in the answer but two entries in the log line.
    EXPECT_EQ(json(usageValuesAnswer(juce::JSON::parse(R"(["usageStats","usageStats"])"))), R"({"usageStats": false})");
    EXPECT_EQ(lines, juce::StringArray({ "VeskMurl: values: usageStats=1", "VeskMurl: values: ", "VeskMurl: usage stats off",
                                         "VeskMurl: values: usageStats=0, usageStats=0" }));
}
