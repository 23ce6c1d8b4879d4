// What a page (or a crash) can do to the component: payloads nested too deeply or too large,
// addresses too long for the channel, a helper or web process that dies again and again.

#include "PageHost.h"
#include "ProcessTree.h"
#include "TestPage.h"

#include <gtest/gtest.h>

#include <csignal>

namespace veskmurl::browser::testing
{
namespace
{
// Each test loads the test page in a fresh Page, does one kind of damage, and then looks for an
// echo, a new report or a log line to see how the component coped. Events and log lines arrive
// while a wait runs the message loop, and they pile up in the host, so counts are totals since the
// page was built.
const juce::String kRoot = WebBrowserComponent::getResourceProviderRoot();

struct Page
{
    Page() : host (WebBrowserComponent::Options()
                       .withNativeIntegrationEnabled()
                       .withKeepPageLoadedWhenBrowserIsHidden()
                       .withResourceProvider (serveFiles (testPageFiles())),
                   { "report", "echoed", "probe" })
    {
        host.browser->goToURL (kRoot);
        // Both signals are needed: the report shows the script ran, while events sent before
        // isPageLoaded() holds are dropped. The outcome goes into a flag because ASSERT macros
        // cannot be used in a constructor.
        loaded = host.waitFor ("report") && spinUntil ([&] { return host.browser->isPageLoaded(); });
    }

    // The bridge still works both ways.
    bool echoes (const juce::String& text)
    {
        // Counted before sending, so an earlier echo cannot satisfy the wait.
        const auto before = host.count ("echoed");
        host.browser->emitEventIfBrowserIsVisible ("echo", juce::var (text));
        // Looks at the newest event, so nothing else may be recorded after the echo.
        return host.waitFor ("echoed", before + 1) && host.events.back().payload.toString() == text;
    }

    PageHost host;
    bool loaded = false;
};

TEST (PageRobustness, DeepOrHugePayloadsAreDroppedWithALogLine)
{
    Page page;
    ASSERT_TRUE (page.loaded) << page.host.log.joinIntoString ("\n");
    // Posted below the bridge object, as a hostile page could: 200,000 nested brackets, and a
    // payload over the size limit.
    page.host.evaluate ("window.webkit.messageHandlers.juce.postMessage('[\"probe\",' + '['.repeat(200000) + ']'.repeat(200000) + ']')");
    page.host.evaluate ("window.webkit.messageHandlers.juce.postMessage('[\"probe\",\"' + 'x'.repeat(65 * 1024 * 1024) + '\"]')");
    // The size is exact: 9 characters for the opening bracket, quoted name and comma, 400,000
    // brackets, and 1 closing bracket make 400,010.
    ASSERT_TRUE (spinUntil ([&] { return page.host.log.joinIntoString ("\n").contains ("dropped an event from the page of 400010 bytes"); }))
        << page.host.log.joinIntoString ("\n");
    // The count must be exactly two, one line for each bad post.
    ASSERT_TRUE (spinUntil ([&] {
        int dropped = 0;
        for (const auto& line : page.host.log)
            dropped += line.contains ("dropped an event from the page") ? 1 : 0;
        return dropped == 2;
    }));
    EXPECT_EQ (page.host.count ("probe"), 0);
    EXPECT_TRUE (page.echoes ("still here"));

    // 64 levels pass.
    page.host.evaluate ("window.__JUCE__.backend.emitEvent('probe', JSON.parse('['.repeat(63) + ']'.repeat(63)))");
    // The payload is 63 levels deep, and the array holding name and payload is the 64th.
    EXPECT_TRUE (page.host.waitFor ("probe"));
}

TEST (PageRobustness, AnAddressTooLongForTheChannelFailsOnlyThatRequest)
{
    Page page;
    ASSERT_TRUE (page.loaded);
    page.host.evaluate ("fetch('./' + 'a'.repeat(1100000)).then(r => r.status, e => 'failed: ' + e)"
                        ".then(s => window.__JUCE__.backend.emitEvent('probe', s)); 1");
    ASSERT_TRUE (page.host.waitFor ("probe"));
    // Both outcomes of the fetch are sent on, so a rejected request would show as "failed: ..."
    // here instead of a timeout.
    EXPECT_EQ (page.host.first ("probe")->payload.toString(), "414");
    EXPECT_TRUE (page.host.logContains ("over the size limit"));
    EXPECT_TRUE (page.echoes ("view still up"));
    EXPECT_GT (page.host.browser->getHelperProcessId(), 0);
}

TEST (PageRobustness, AKilledWebProcessReloadsThePage)
{
    Page page;
    ASSERT_TRUE (page.loaded);
    const int web = webProcessOf (page.host.browser->getHelperProcessId());
    ASSERT_GT (web, 0) << "no web process found under the helper";
    ::kill (web, SIGKILL);
    // The first load's report is still counted, so the reload brings the second.
    ASSERT_TRUE (page.host.waitFor ("report", 2)) << page.host.log.joinIntoString ("\n");
    EXPECT_TRUE (page.host.logContains ("the page's process crashed"));
    EXPECT_TRUE (page.host.logContains ("reloading the page"));
    EXPECT_TRUE (page.echoes ("back"));
}

TEST (PageRobustness, TheHelperIsRestartedAtMostThreeTimesAMinute)
{
    Page page;
    ASSERT_TRUE (page.loaded);
    for (int round = 1; round <= 4; ++round)
    {
        // Read again each round, because every restart brings a new process.
        const auto pid = page.host.browser->getHelperProcessId();
        ASSERT_GT (pid, 0) << "round " << round;
        ::kill (pid, SIGKILL);
        // Waiting for the report makes sure the new helper is up before the next kill; the fourth
        // kill gets no recovery to wait for.
        if (round <= 3)
            ASSERT_TRUE (page.host.waitFor ("report", round + 1)) << "round " << round;
    }
    ASSERT_TRUE (spinUntil ([&] { return page.host.logContains ("not recovering the helper again"); }));
    EXPECT_EQ (page.host.browser->getHelperProcessId(), 0);
    // The first load plus three restarts.
    EXPECT_EQ (page.host.count ("report"), 4);
}
} // namespace
} // namespace veskmurl::browser::testing
