// The page's site client in the real embedded browser (WebKitGTK under Xvfb): the page runs from
// the browser's own scheme and talks across origins to a fake site on loopback (reached through
// __vm_pluginSite), so fetch with credentials and authorisation headers, the preflights and the
// page's browser storage work as they do there, not as in Chromium. This test stands in for the
// editor's side of the bridge.

#include "PageHost.h"
#include "ResourceProvider.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace veskmurl::browser::testing
{
namespace
{
constexpr auto accountKey = "vmk_standaloneAccountKey0123456789";

// The fake site of the standalone's account test, run by node in the background for the length
// of one test; its first output line is its base address.
class FakeSite
{
public:
    FakeSite()
    {
        folder.createDirectory();
        const auto quoted = [] (const juce::File& f) { return "'" + f.getFullPathName() + "'"; };
        const auto command = juce::String ("'") + VESKMURL_NODE + "' '" + VESKMURL_FAKE_SITE + "' " + quoted (requests) + " 90 >"
                             + quoted (output) + " 2>&1 & echo $! >" + quoted (pidFile);
        if (std::system (command.toRawUTF8()) != 0)
            return;
        spinUntil ([this] { return output.loadFileAsString().containsChar ('\n'); }, 10000);
        base = output.loadFileAsString().upToFirstOccurrenceOf ("\n", false, false).trim();
    }

    ~FakeSite()
    {
        const auto pid = pidFile.loadFileAsString().trim().getIntValue();
        if (pid > 0)
            ::kill (pid, SIGTERM);
        folder.deleteRecursively();
    }

    // Plays the user on the website: approves the device code shown last.
    bool approve()
    {
        juce::ChildProcess curl;
        return curl.start (juce::StringArray { "curl", "-fsS", "-X", "POST", base + "test/approve" }) && curl.waitForProcessToFinish (10000)
               && curl.getExitCode() == 0;
    }

    juce::String requestLog() const { return requests.loadFileAsString(); }

    juce::String base;

private:
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("fake-site", "");
    juce::File requests = folder.getChildFile ("requests.jsonl");
    juce::File output = folder.getChildFile ("site.out");
    juce::File pidFile = folder.getChildFile ("site.pid");
};

struct SitePage
{
    SitePage()
        : host (WebBrowserComponent::Options()
                    .withBackend (WebBrowserComponent::Options::Backend::webkit)
                    .withNativeIntegrationEnabled()
                    .withKeepPageLoadedWhenBrowserIsHidden()
                    .withResourceProvider ([] (const juce::String& path) { return veskmurl::plugin::getResource (path); }),
                { "vm_hello", "vm_ready", "vm_openUrl", "vm_accountSave", "vm_accountClear" },
                1000, 700)
    {
    }

    // Starts the page with a one-block patch, pointed at the fake site.
    ::testing::AssertionResult start (const juce::String& site)
    {
        host.browser->goToURL (WebBrowserComponent::getResourceProviderRoot());
        if (! host.waitFor ("vm_hello"))
            return ::testing::AssertionFailure() << "no vm_hello\n" << host.log.joinIntoString ("\n");
        host.sendPatch (R"({"format":"veskmurl.patch","version":2,"blocks":[{"id":"t","type":"source.tone","x":0,"y":0}]})", R"({"t":1})");
        if (! host.waitFor ("vm_ready"))
            return ::testing::AssertionFailure() << "no vm_ready\n" << host.log.joinIntoString ("\n");
        const auto set = evaluateText (host, "window.__vm_pluginSite = " + juce::JSON::toString (site) + "; 'set'");
        return set == "set" ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << set;
    }

    // Runs an async expression in the page and waits for its JSON answer (or "error: ...").
    juce::String awaitJson (const juce::String& expression, int timeoutMs = 10000)
    {
        const auto slot = "window.__vm_siteTestAnswer" + juce::String (++answers);
        evaluateText (host, "Promise.resolve().then(async () => " + expression + ").then((v) => { " + slot + " = JSON.stringify(v ?? null); },"
                            " (e) => { " + slot + " = 'error: ' + e; }); 'started'");
        juce::String answer;
        spinUntil ([&] {
            answer = evaluateText (host, "String(" + slot + " ?? '')");
            return answer.isNotEmpty() && answer != "undefined";
        }, timeoutMs);
        return answer;
    }

    PageHost host;
    int answers = 0;
};

TEST (EmbeddedSite, SignsInWithADeviceCodeAndSavesAPatchToTheSite)
{
    FakeSite site;
    ASSERT_TRUE (site.base.startsWith ("http://127.0.0.1:")) << site.base;
    SitePage page;
    ASSERT_TRUE (page.start (site.base));
    const juce::String account = "window.__vm_probe.scene.SettingsPanel.host.account";

    // Signed out on the site: the panel offers signing in.
    EXPECT_EQ (page.awaitJson ("(await " + account + ".refresh(), [" + account + ".Account, " + account + ".noBackend])"), "[null,false]");

    // The device sign-in: the verify address goes to the native side, polls run until the site
    // approves, and the approved key is handed over to be stored.
    evaluateText (page.host, account + ".signIn(); 'started'");
    ASSERT_TRUE (page.host.waitFor ("vm_openUrl")) << page.host.log.joinIntoString ("\n");
    EXPECT_EQ (page.host.first ("vm_openUrl")->payload["url"].toString(), "https://veskmurl.test/device?code=WXYZ-1234");
    EXPECT_EQ (evaluateText (page.host, account + ".View"), "code");
    ASSERT_TRUE (site.approve());
    ASSERT_TRUE (page.host.waitFor ("vm_accountSave", 1, 15000)) << site.requestLog();
    const auto& saved = page.host.first ("vm_accountSave")->payload;
    EXPECT_EQ (saved["key"].toString(), accountKey);
    EXPECT_EQ (saved["handle"].toString(), "ann");
    ASSERT_TRUE (spinUntil ([&] { return evaluateText (page.host, "window.__vm_probe.scene.SettingsPanel.MenuItems[3].Name") == "ACCOUNT"; }, 5000));

    // Account requests carry the key across origins; the statistics arrive.
    EXPECT_EQ (page.awaitJson ("(await " + account + ".refresh(), [" + account + ".Account.handle, " + account + ".Account.stats.opens])"),
               R"(["ann",12345])");

    // A site save (a preflighted POST with authorisation); its edit token lands in the page's
    // storage, never in an address; opening it reports it as the user's.
    const auto answer = page.awaitJson ("window.__vm_probe.site.savePatch({ kind: 'saveAs', patch: window.__vm_probe.exportDocument(),"
                                        " title: 'Embedded save', thumb: '' })");
    const auto id = juce::JSON::parse (answer)["id"].toString();
    ASSERT_EQ (id, "A000000001") << answer << "\n" << page.host.log.joinIntoString ("\n");
    EXPECT_EQ (evaluateText (page.host, "localStorage.getItem('veskmurl2.editTokens')"), R"({"A000000001":"edit-A000000001"})");
    EXPECT_EQ (page.awaitJson ("window.__vm_probe.site.openPatch('A000000001').then((p) => [p.title, p.mine, p.patch.blocks.length])"),
               R"(["Embedded save",true,1])");
    EXPECT_FALSE (site.requestLog().contains ("edit-A000000001"));
}

TEST (EmbeddedSite, AKeyTheSiteRefusesSignsThePageOut)
{
    FakeSite site;
    ASSERT_TRUE (site.base.startsWith ("http://127.0.0.1:")) << site.base;
    SitePage page;
    ASSERT_TRUE (page.start (site.base));

    // The native side hands over a well-formed key the site does not know: the 401 status must be
    // readable across origins for the page to drop the key and tell the native side.
    page.host.browser->emitEventIfBrowserIsVisible ("vm_account", juce::JSON::parse (R"({"key":"vmk_aKeyTheSiteNeverGaveOut00","handle":"ann","browser":true})"));
    ASSERT_TRUE (page.host.waitFor ("vm_accountClear", 1, 10000)) << site.requestLog();
    EXPECT_EQ (evaluateText (page.host, "String(window.__vm_probe.site.signedIn)"), "false");
    EXPECT_EQ (evaluateText (page.host, "window.__vm_probe.scene.SettingsPanel.MenuItems[3].Name"), "SIGN IN");
}
} // namespace
} // namespace veskmurl::browser::testing
