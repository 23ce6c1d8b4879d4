// What the page or a crash can do to the editor: payloads beyond the limits, the helper or the web
// process killed (the page comes back and greets again), two editors writing the page's storage.
#include "../browser/ProcessTree.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <csignal>

namespace veskmurl::plugin::test {
namespace {

// Compares whole lines, so a longer line that merely begins with the same text is not counted.
int countLines(EditorWithPage& e, const juce::String& line)
{
    int n = 0;
    for (const auto& l : e.log.get())
        n += l == "VeskMurl: " + line ? 1 : 0;
    return n;
}

TEST(EditorRobustness, PayloadsBeyondTheLimitsAreDroppedAndTheBridgeGoesOn)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready);
    // The page builds the 200000 nested arrays itself, which keeps the script short, and posts the
    // finished text straight to the native message handler instead of through emitEvent.
    e.run("window.webkit.messageHandlers.juce.postMessage('[\"vm_commands\",{\"commands\":' + '['.repeat(200000) + ']'.repeat(200000) + '}]'); 1");
    e.send("vm_powerMode", "{ mode: 0 }");
    EXPECT_EQ(e.processor->getPowerMode(), 0);
    bool dropped = false;
    for (const auto& line : e.log.get())
        dropped = dropped || line.startsWith("VeskMurl: web view: dropped an event from the page");
    EXPECT_TRUE(dropped) << "one log line, with the product's prefix";
}

TEST(EditorRobustness, AKilledHelperOrWebProcessBringsThePageBackGreeting)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready);
    ASSERT_EQ(countLines(e, "page: hello"), 1);
    ::kill(e.editor->getBrowser().getHelperProcessId(), SIGKILL);
    ASSERT_TRUE(spinUntil([&] { return countLines(e, "page: hello") == 2; })) << e.logText();
    ASSERT_TRUE(spinUntil([&] { return e.editor->getBrowser().isPageLoaded() && e.count("vm_patch") >= 1; }));
    e.send("vm_powerMode", "{ mode: 2 }");
    EXPECT_EQ(e.processor->getPowerMode(), 2);

    // Looked up only after the first recovery, from the helper that is running now, since the
    // earlier one was killed above.
    const int web = veskmurl::browser::testing::webProcessOf(e.editor->getBrowser().getHelperProcessId());
    // This must stop the test before the kill: a process id of 0 would signal the test's own
    // process group, and -1 every process it may signal.
    ASSERT_GT(web, 0);
    ::kill(web, SIGKILL);
    ASSERT_TRUE(spinUntil([&] { return countLines(e, "page: hello") == 3; })) << e.logText();
}

TEST(EditorRobustness, TwoEditorsWritingThePageStorageAtOnceLoseNothing)
{
    EditorWithPage first, second;
    ASSERT_TRUE(first.ready && second.ready);
    // The two prefixes keep the keys apart (first0 to first99, second0 to second99), so neither
    // editor overwrites the other's and all 200 must survive.
    const juce::String writes = "for (let i = 0; i < 100; ++i) localStorage.setItem('%s' + i, String(i)); 1";
    first.editor->getBrowser().evaluateJavascript(writes.replace("%s", "first"));
    second.editor->getBrowser().evaluateJavascript(writes.replace("%s", "second"));
    const auto file = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                          .getChildFile("VeskMurl/page-storage.json");
    ASSERT_TRUE(spinUntil([&] {
        // A missing or incomplete file parses to an empty value whose properties read as empty
        // text, so the wait simply goes on. Each loop writes its key 99 last.
        const auto stored = juce::JSON::parse(file);
        return stored["first99"].toString() == "99" && stored["second99"].toString() == "99";
    })) << file.getFullPathName();
    // The last keys being there does not prove that the earlier ones are, so every key is checked.
    const auto stored = juce::JSON::parse(file);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(stored[juce::Identifier("first" + juce::String(i))].toString(), juce::String(i));
        EXPECT_EQ(stored[juce::Identifier("second" + juce::String(i))].toString(), juce::String(i));
    }
}

} // namespace
} // namespace veskmurl::plugin::test
