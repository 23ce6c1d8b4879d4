/*
 * These tests cover the diagnostics file and the support smoke hook, both switched on by
 * environment variables. At page start the code either writes the payload as a single JSON line
 * or, with the hook on, hands a script to the page and leaves the file for that script's result.
 * Each test sets its variables through ScopedEnvironment, so the order of scopes decides what is
 * on at each call. The script is also run under node, and the address it may use is checked
 * against a table.
 */
#include "ServicesTestHome.h"
#include "services/Diagnostics.h"

#include <gtest/gtest.h>

using namespace veskmurl::plugin;
using veskmurl::test::home;
using veskmurl::test::ScopedEnvironment;

namespace {

class Diagnostics : public veskmurl::test::ServicesTest
{
protected:
    juce::File file() const { return home().getChildFile("diag.json"); }

    // Runs the page-start step and says whether the smoke script was handed over.
    static bool pageStarted(const juce::var& payload)
    {
        bool ran = false;
        // The callback may not run at all, which leaves the answer false; a different script also
        // gives false.
        recordPageStart(payload, [&](const juce::String& script) { ran = script == supportSmokeScript(); });
        return ran;
    }

    static juce::var readyPayload()
    {
        // The sequence number does not fit in 32 bits, so the test shows that large integers are
        // written out in full.
        return juce::JSON::parse(R"({"blocks":3,"supportSystem":{"os":"Linux"},"events":"https://x/api/events",
                                    "snapshotSeq":12345678901,"wasm":true})");
    }
};

} // namespace

TEST_F(Diagnostics, NothingIsWrittenWithoutTheVariable)
{
    const ScopedEnvironment noFile("VESKMURL_DIAG_FILE", nullptr);
    EXPECT_FALSE(pageStarted(readyPayload()));
    writeDiagnosticsLine(readyPayload());
    // The count covers files and folders in HOME, so a file under another name would be noticed
    // too.
    EXPECT_EQ(home().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

TEST_F(Diagnostics, PageStartIsOneJsonLineReplacedEachTime)
{
    const ScopedEnvironment path("VESKMURL_DIAG_FILE", file().getFullPathName().toRawUTF8());
    // The hook is on for "1" alone: unset, "yes", "true" and "0" must all give the ordinary
    // page-start line. The cast gives the list one element type, as a bare nullptr would not match
    // the strings.
    for (const auto* smoke : { (const char*) nullptr, "yes", "true", "0" })
    {
        const ScopedEnvironment hook("VESKMURL_SUPPORT_SMOKE", smoke);
        // Deleting the file first means the text below was written in this pass.
        file().deleteFile();
        EXPECT_FALSE(pageStarted(readyPayload())) << (smoke ? smoke : "unset");
        const auto text = file().loadFileAsString();
        EXPECT_TRUE(text.startsWith("{\"blocks\": 3,")) << text;
        EXPECT_TRUE(text.endsWith("\"snapshotSeq\": 12345678901, \"wasm\": true}")) << text;
        EXPECT_FALSE(text.containsAnyOf("\r\n"));
    }
    // The file still holds the line from the loop, so an append instead of a replacement would
    // show here.
    pageStarted(juce::JSON::parse(R"({"blocks":4})"));
    EXPECT_EQ(file().loadFileAsString(), "{\"blocks\": 4}");
}

TEST_F(Diagnostics, TheSmokeHookRunsTheScriptAndRecordsOnlyItsResult)
{
    const ScopedEnvironment path("VESKMURL_DIAG_FILE", file().getFullPathName().toRawUTF8());
    const auto result = juce::JSON::parse(R"({"success":true,"status":"Message sent","id":"r-17"})");
    {
        const ScopedEnvironment hook("VESKMURL_SUPPORT_SMOKE", "1");
        EXPECT_TRUE(pageStarted(readyPayload()));
        EXPECT_FALSE(file().exists()) << "no page-start line while the hook is on";
        recordSupportSmokeResult(result);
        EXPECT_EQ(file().loadFileAsString(), R"({"success": true, "status": "Message sent", "id": "r-17"})");
    }
    // The hook's scope has ended but the path is still set, so what keeps the file away now is the
    // missing hook.
    file().deleteFile();
    recordSupportSmokeResult(result);
    EXPECT_FALSE(file().exists()) << "a smoke result without the hook is ignored";
}

TEST_F(Diagnostics, AnUnwritablePathIsIgnored)
{
    // Folders cannot be created under /proc, so the write must fail, and the page start has to
    // carry on without an error.
    const ScopedEnvironment path("VESKMURL_DIAG_FILE", "/proc/veskmurl/none/diag.json");
    EXPECT_FALSE(pageStarted(readyPayload()));
}

// The smoke script itself, run by node against a stand-in page with a manual clock.
TEST_F(Diagnostics, TheSmokeScriptSubmitsOncePerPageLoadAndReportsTheOutcome)
{
    const auto node = juce::File("/usr/bin/node");
    if (!node.existsAsFile())
        GTEST_SKIP() << "node is not installed";
    const auto script = home().getChildFile("smoke.js");
    ASSERT_TRUE(script.replaceWithText(supportSmokeScript()));
    juce::ChildProcess run;
    ASSERT_TRUE(run.start(juce::StringArray { node.getFullPathName(),
                                              VESKMURL_SOURCE_DIR "/tests/plugin/support_smoke_harness.mjs",
                                              script.getFullPathName() }));
    // The output is read to its end before the wait, so the child cannot stall on a full pipe.
    const auto output = run.readAllProcessOutput();
    ASSERT_TRUE(run.waitForProcessToFinish(30000));
    EXPECT_EQ(run.getExitCode(), 0u) << output;
}

TEST_F(Diagnostics, TheSmokeSiteIsALoopbackFakeOrAnHttpsAddress)
{
    // A loopback address needs a port from 1 to 65535 and nothing after the closing slash. An
    // https address needs a host and a closing slash and may have a path. Quotes and spaces are
    // refused, because the address is written into a string literal in the script.
    const struct
    {
        const char* value;
        bool accepted;
    } cases[] = {
        { "http://127.0.0.1:8123/", true },
        { "https://support.example/", true },
        { "https://support.example/base/", true },
        { nullptr, false },
        { "", false },
        { "http://127.0.0.1:8123", false },
        { "http://127.0.0.1/", false },
        { "http://127.0.0.1:0/", false },
        { "http://127.0.0.1:65536/", false },
        { "http://127.0.0.1:80/x/", false },
        { "http://localhost:8123/", false },
        { "http://support.example/", false },
        { "https://support.example", false },
        { "https:///", false },
        { "https://a.example/\";alert(1);\"/", false },
        { "https://a example/", false },
        { "file:///tmp/", false },
    };
    for (const auto& c : cases)
    {
        const ScopedEnvironment site("VESKMURL_SUPPORT_SMOKE_SITE", c.value);
        // A refused value gives an empty string, and the script then starts with a null site.
        const auto expected = c.accepted ? juce::String(c.value) : juce::String();
        EXPECT_EQ(supportSmokeSite(), expected) << (c.value ? c.value : "unset");
        const auto script = supportSmokeScript();
        EXPECT_TRUE(script.startsWith(c.accepted ? "var smokeSite = \"" : "var smokeSite = null;")) << script.substring(0, 80);
    }
}
