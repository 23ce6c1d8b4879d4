// The web view component under Xvfb: a page from a resource provider, both directions of the
// bridge, and the safety rules (navigation, new windows, early events, listener exceptions,
// the helper's end).

#include "PageHost.h"
#include "ResourceProvider.h"
#include "TestPage.h"

#include <gtest/gtest.h>

#include <csignal>

namespace veskmurl::browser::testing
{
namespace
{
const juce::String kRoot = WebBrowserComponent::getResourceProviderRoot();

WebBrowserComponent::Options pageOptions()
{
    return WebBrowserComponent::Options()
        .withBackend (WebBrowserComponent::Options::Backend::webkit)
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider (serveFiles (testPageFiles()));
}

// Loads the test page and waits for its report.
struct LoadedPage
{
    explicit LoadedPage (WebBrowserComponent::Options options = pageOptions(), juce::StringArray extraEvents = {})
        : host (std::move (options), [&] { extraEvents.addArray ({ "report", "echoed" }); return extraEvents; }())
    {
        host.browser->goToURL (kRoot);
        loaded = host.waitFor ("report") && spinUntil ([&] { return host.browser->isPageLoaded(); });
    }

    PageHost host;
    bool loaded = false;
};

TEST (WebBrowserComponent, PageLoadsModulesWasmAndPlatformFeaturesFromTheRoot)
{
    const auto dataFolder = juce::File::createTempFile ("webview-data");
    LoadedPage page (pageOptions().withUserDataFolder (dataFolder));
    ASSERT_TRUE (page.loaded) << page.host.log.joinIntoString ("\n");
    const auto& report = page.host.first ("report")->payload;

    EXPECT_EQ (static_cast<int> (report["answer"]), 42) << "module script and its import";
    EXPECT_TRUE (static_cast<bool> (report["secure"]));
    EXPECT_EQ (report["origin"].toString(), kRoot.upToLastOccurrenceOf ("/", false, false));
    EXPECT_EQ (report["wasm"]["type"].toString(), "application/wasm") << juce::JSON::toString (report);
    EXPECT_EQ (static_cast<int> (report["wasm"]["sum"]), 42);
    EXPECT_EQ (static_cast<int> (report["streaming"]), 2) << report["streamingError"].toString();
    EXPECT_EQ (static_cast<int> (report["missing"]), 404);
    EXPECT_EQ (report["storage"].toString(), "kept") << report["storageError"].toString();
    EXPECT_EQ (report["sha256"].toString(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")
        << report["sha256Error"].toString();
    EXPECT_TRUE (static_cast<bool> (report["deflate"]["same"])) << report["deflateError"].toString();
    EXPECT_GT (static_cast<int> (report["deflate"]["packed"]), 0);
    EXPECT_TRUE (dataFolder.isDirectory());
    page.host.destroyBrowser();
    dataFolder.deleteRecursively();
}

TEST (WebBrowserComponent, EventsCrossBothWaysInOrderWithTheirTypes)
{
    LoadedPage page;
    ASSERT_TRUE (page.loaded) << page.host.log.joinIntoString ("\n");

    auto* nested = new juce::DynamicObject();
    nested->setProperty ("deep", juce::Array<juce::var> { 1, "two", juce::var() });
    auto* object = new juce::DynamicObject();
    object->setProperty ("nested", juce::var (nested));
    object->setProperty ("flag", true);

    // Native numbers as the page sends them back: integers stay integers, fractions doubles.
    const std::vector<juce::var> payloads {
        juce::var (7),
        juce::var (-3),
        juce::var (juce::int64 { 1 } << 40),
        juce::var (2.5),
        juce::var (-0.125),
        juce::var ("quote \" backslash \\ newline \n unicode \xc3\xbc \xe2\x80\xa8 end"),
        juce::var (juce::Array<juce::var> { 1, 2.5, "x", juce::var(), false }),
        juce::var (object),
    };
    constexpr int kRounds = 25; // enough interleaving to show any reordering
    for (int round = 0; round < kRounds; ++round)
        for (size_t i = 0; i < payloads.size(); ++i)
        {
            auto* wrapper = new juce::DynamicObject();
            wrapper->setProperty ("seq", round * static_cast<int> (payloads.size()) + static_cast<int> (i));
            wrapper->setProperty ("value", payloads[i]);
            page.host.browser->emitEventIfBrowserIsVisible ("echo", juce::var (wrapper));
        }
    const int total = kRounds * static_cast<int> (payloads.size());
    ASSERT_TRUE (page.host.waitFor ("echoed", total));

    int seq = 0;
    for (const auto& e : page.host.events)
    {
        if (e.name != "echoed")
            continue;
        ASSERT_EQ (static_cast<int> (e.payload["seq"]), seq);
        const auto& sent = payloads[static_cast<size_t> (seq) % payloads.size()];
        const auto& got = e.payload["value"];
        EXPECT_EQ (juce::JSON::toString (got, true), juce::JSON::toString (sent, true)) << "seq " << seq;
        EXPECT_EQ (got.isInt() || got.isInt64(), sent.isInt() || sent.isInt64()) << "seq " << seq;
        EXPECT_EQ (got.isDouble(), sent.isDouble()) << "seq " << seq;
        ++seq;
    }
    EXPECT_EQ (seq, total);
}

TEST (WebBrowserComponent, ABurstOfLargeEventsArrivesWholeAndInOrder)
{
    LoadedPage page (pageOptions(), { "bigEchoed" });
    ASSERT_TRUE (page.loaded);
    // Far more than a socket buffer holds: most of the burst waits in the component's queue.
    constexpr int kEvents = 40;
    constexpr int kValues = 50000;
    juce::Array<juce::var> values;
    for (int i = 0; i < kValues; ++i)
        values.add (i % 1000);
    const juce::int64 expectedSum = juce::int64 { kValues / 1000 } * (999 * 1000 / 2);
    for (int seq = 0; seq < kEvents; ++seq)
    {
        auto* payload = new juce::DynamicObject();
        payload->setProperty ("seq", seq);
        payload->setProperty ("values", values);
        page.host.browser->emitEventIfBrowserIsVisible ("big", juce::var (payload));
    }
    ASSERT_TRUE (page.host.waitFor ("bigEchoed", kEvents, 60000));
    int seq = 0;
    for (const auto& e : page.host.events)
        if (e.name == "bigEchoed")
        {
            EXPECT_EQ (static_cast<int> (e.payload["seq"]), seq++);
            EXPECT_EQ (static_cast<int> (e.payload["count"]), kValues);
            EXPECT_EQ (static_cast<juce::int64> (e.payload["sum"]), expectedSum);
        }
    EXPECT_FALSE (page.host.logContains ("does not keep up"));
}

TEST (WebBrowserComponent, EventsSentBeforeThePageLoadedAreDropped)
{
    PageHost host (pageOptions(), { "report" });
    host.browser->goToURL (kRoot);
    // Keep sending while the page loads; the page counts what reaches its listener.
    int sent = 0;
    ASSERT_TRUE (spinUntil ([&]
                            {
                                if (! host.browser->isPageLoaded())
                                {
                                    host.browser->emitEventIfBrowserIsVisible ("early", juce::var (++sent));
                                    return false;
                                }
                                return true;
                            }));
    EXPECT_GT (sent, 0);
    const auto before = host.evaluate ("window.earlyCount");
    ASSERT_NE (before.getResult(), nullptr);
    EXPECT_EQ (static_cast<int> (*before.getResult()), 0);

    host.browser->emitEventIfBrowserIsVisible ("early", juce::var (1));
    const auto after = host.evaluate ("window.earlyCount");
    ASSERT_NE (after.getResult(), nullptr);
    EXPECT_EQ (static_cast<int> (*after.getResult()), 1);

    // An invisible browser sends nothing either.
    host.browser->setVisible (false);
    host.browser->emitEventIfBrowserIsVisible ("early", juce::var (2));
    host.browser->setVisible (true);
    const auto hidden = host.evaluate ("window.earlyCount");
    ASSERT_NE (hidden.getResult(), nullptr);
    EXPECT_EQ (static_cast<int> (*hidden.getResult()), 1);
}

TEST (WebBrowserComponent, AThrowingListenerIsCaughtAndLogged)
{
    auto options = pageOptions()
                       .withEventListener ("boom", [] (const juce::var&) { throw std::runtime_error ("listener failure"); })
                       .withEventListener ("boom", [] (const juce::var&) { throw 17; });
    LoadedPage page (options, { "after" });
    ASSERT_TRUE (page.loaded);
    page.host.evaluate ("window.__JUCE__.backend.emitEvent('boom', {}); window.__JUCE__.backend.emitEvent('after', {n: 1});");
    ASSERT_TRUE (page.host.waitFor ("after"));
    EXPECT_TRUE (page.host.logContains ("boom threw: listener failure")) << page.host.log.joinIntoString ("\n");
    EXPECT_TRUE (page.host.logContains ("boom threw")) << page.host.log.joinIntoString ("\n");
}

TEST (WebBrowserComponent, NavigationOutsideTheRootAndNewWindowsAreRefused)
{
    LoadedPage page;
    ASSERT_TRUE (page.loaded);
    page.host.evaluate ("location.href = 'https://example.org/elsewhere'; 0");
    page.host.evaluate ("window.open('https://example.org/popup'); 0");
    page.host.browser->goToURL ("https://example.org/direct");
    ASSERT_TRUE (spinUntil ([&] { return page.host.logContains ("example.org/elsewhere") && page.host.logContains ("example.org/popup"); }))
        << page.host.log.joinIntoString ("\n");
    EXPECT_TRUE (page.host.logContains ("refused to load https://example.org/direct"));

    const auto where = page.host.evaluate ("location.href + ' ' + document.getElementById('marker').textContent");
    ASSERT_NE (where.getResult(), nullptr);
    EXPECT_EQ (where.getResult()->toString(), kRoot + " test page");
    EXPECT_TRUE (page.host.browser->isPageLoaded());
}

TEST (WebBrowserComponent, EvaluateJavascriptGivesValuesAndErrors)
{
    LoadedPage page;
    ASSERT_TRUE (page.loaded);
    const auto value = page.host.evaluate ("({sum: 1 + 2, list: [1.5, 'x']})");
    ASSERT_NE (value.getResult(), nullptr);
    EXPECT_EQ (juce::JSON::toString (*value.getResult(), true), R"({"sum": 3, "list": [1.5, "x"]})");
    const auto failure = page.host.evaluate ("throw new Error('nope')");
    EXPECT_EQ (failure.getResult(), nullptr);
    ASSERT_NE (failure.getError(), nullptr);
}

TEST (WebBrowserComponent, DestroyingTheComponentEndsAndReapsTheHelper)
{
    LoadedPage page;
    ASSERT_TRUE (page.loaded);
    const auto pid = page.host.browser->getHelperProcessId();
    ASSERT_GT (pid, 0);
    ASSERT_EQ (::kill (pid, 0), 0);
    page.host.destroyBrowser();
    // Reaped, not a zombie: the process id no longer exists at all.
    EXPECT_EQ (::kill (pid, 0), -1);
    EXPECT_EQ (errno, ESRCH);
}

TEST (WebBrowserComponent, TheBuiltPageRunsFromTheCompiledResources)
{
    PageHost host (WebBrowserComponent::Options()
                       .withNativeIntegrationEnabled()
                       .withKeepPageLoadedWhenBrowserIsHidden()
                       .withResourceProvider ([] (const juce::String& path) { return veskmurl::plugin::getResource (path); }),
                   { "wasm" });
    host.browser->goToURL (kRoot);
    ASSERT_TRUE (spinUntil ([&] { return host.browser->isPageLoaded(); })) << host.log.joinIntoString ("\n");

    // The entry module ran (it removes the start overlay under the bridge) and the three fonts
    // loaded from their paths relative to the document.
    juce::String state;
    spinUntil ([&]
               {
                   const auto r = host.evaluate ("JSON.stringify({start: !!document.getElementById('start'), title: document.title,"
                                                 " fonts: [...document.fonts].filter(f => f.status === 'loaded')"
                                                 ".map(f => f.family.replace(/\"/g, '') + ' ' + f.weight + ' ' + f.style).sort()})");
                   state = r.getResult() != nullptr ? r.getResult()->toString() : juce::String();
                   return state.contains ("Merriweather") && state.contains ("Dosis 200") && state.contains ("Dosis 400");
               });
    EXPECT_EQ (state, R"({"start":false,"title":"VeskMurl 2 | Build instruments and self-playing music",)"
                      R"("fonts":["Dosis 200 normal","Dosis 400 normal","Merriweather Sans 300 italic"]})");

    // The compiled-in engine module streams in as WebAssembly and instantiates (its imports are
    // stubbed: only loading is under test here).
    host.evaluate (R"js(
        (async () => {
          try {
            const module = await WebAssembly.compileStreaming(fetch('./veskmurl.wasm'));
            const imports = {};
            for (const i of WebAssembly.Module.imports(module)) {
              (imports[i.module] ??= {})[i.name] = i.kind === 'function' ? () => 0
                : i.kind === 'memory' ? new WebAssembly.Memory({ initial: 1 }) : undefined;
            }
            const instance = await WebAssembly.instantiate(module, imports);
            window.__JUCE__.backend.emitEvent('wasm', { exports: Object.keys(instance.exports).length });
          } catch (err) {
            window.__JUCE__.backend.emitEvent('wasm', { error: String(err) });
          }
        })(); 0)js");
    ASSERT_TRUE (host.waitFor ("wasm"));
    const auto& wasm = host.first ("wasm")->payload;
    EXPECT_GT (static_cast<int> (wasm["exports"]), 0) << wasm["error"].toString();
}

TEST (WebBrowserComponent, ThePageFollowsTheComponentsSize)
{
    LoadedPage page;
    ASSERT_TRUE (page.loaded);
    auto pageSize = [&]
    {
        const auto r = page.host.evaluate ("innerWidth + 'x' + innerHeight");
        return r.getResult() != nullptr ? r.getResult()->toString() : juce::String();
    };
    EXPECT_TRUE (spinUntil ([&] { return pageSize() == "640x400"; }, 5000)) << pageSize();
    for (const auto& [w, h] : { std::pair { 900, 500 }, std::pair { 320, 240 } })
    {
        page.host.window.setContentComponentSize (w, h);
        const auto wanted = juce::String (w) + "x" + juce::String (h);
        EXPECT_TRUE (spinUntil ([&] { return pageSize() == wanted; }, 5000)) << pageSize() << " wanted " << wanted;
    }
}

TEST (WebBrowserComponent, HidingUnloadsThePageUnlessItIsKeptLoaded)
{
    for (const bool keep : { false, true })
    {
        auto options = WebBrowserComponent::Options()
                           .withNativeIntegrationEnabled()
                           .withResourceProvider (serveFiles (testPageFiles()));
        if (keep)
            options = options.withKeepPageLoadedWhenBrowserIsHidden();
        PageHost host (options, { "report" });
        host.browser->goToURL (kRoot);
        ASSERT_TRUE (host.waitFor ("report")) << "keep " << keep;

        host.window.setVisible (false);
        spinUntil ([&] { return ! host.browser->isPageLoaded(); }, keep ? 500 : 20000);
        EXPECT_EQ (host.browser->isPageLoaded(), keep) << "keep " << keep;

        host.window.setVisible (true);
        ASSERT_TRUE (spinUntil ([&] { return host.browser->isPageLoaded(); })) << "keep " << keep;
        // Shown again, an unloaded page loads afresh and reports again; a kept one does not.
        spinUntil ([&] { return host.count ("report") == 2; }, keep ? 500 : 20000);
        EXPECT_EQ (host.count ("report"), keep ? 1 : 2) << "keep " << keep;
    }
}

TEST (WebBrowserComponent, TheDataFolderFollowsTheUsersDataHome)
{
    const auto* saved = std::getenv ("XDG_DATA_HOME");
    const std::string savedValue = saved != nullptr ? saved : "";
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const std::vector<std::pair<const char*, juce::File>> cases {
        { "/data/home", juce::File ("/data/home/Product/WebKit") },
        { "", home.getChildFile (".local/share/Product/WebKit") },
        { "relative/ignored", home.getChildFile (".local/share/Product/WebKit") },
        { nullptr, home.getChildFile (".local/share/Product/WebKit") },
    };
    for (const auto& [value, expected] : cases)
    {
        if (value != nullptr)
            ::setenv ("XDG_DATA_HOME", value, 1);
        else
            ::unsetenv ("XDG_DATA_HOME");
        EXPECT_EQ (WebBrowserComponent::defaultUserDataFolder ("Product"), expected) << (value != nullptr ? value : "(unset)");
    }
    if (saved != nullptr)
        ::setenv ("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        ::unsetenv ("XDG_DATA_HOME");
}

TEST (WebBrowserComponent, TheHelperIsFoundBesideTheModule)
{
    const auto helper = WebBrowserComponent::helperExecutable();
    EXPECT_EQ (helper.getParentDirectory(), juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory());
    EXPECT_TRUE (helper.existsAsFile()) << helper.getFullPathName();
}

TEST (WebBrowserComponent, AHelperThatDiesIsReapedRestartedAndThePageReloaded)
{
    LoadedPage page;
    ASSERT_TRUE (page.loaded);
    const auto pid = page.host.browser->getHelperProcessId();
    ASSERT_GT (pid, 0);
    std::optional<WebBrowserComponent::EvaluationResult> pending;
    page.host.browser->evaluateJavascript ("new Promise(() => {})", [&] (WebBrowserComponent::EvaluationResult r) { pending = std::move (r); });
    ::kill (pid, SIGKILL);

    ASSERT_TRUE (spinUntil ([&] { return page.host.logContains ("the helper process ended") && pending.has_value(); }));
    EXPECT_NE (pending->getError(), nullptr) << "a waiting evaluation is answered";
    ASSERT_TRUE (spinUntil ([&] { return ::kill (pid, 0) == -1 && errno == ESRCH; })) << "reaped";

    // A new helper shows the page again, which starts afresh.
    ASSERT_TRUE (page.host.waitFor ("report", 2)) << page.host.log.joinIntoString ("\n");
    EXPECT_TRUE (page.host.logContains ("restarting the helper process"));
    EXPECT_NE (page.host.browser->getHelperProcessId(), pid);
    page.host.browser->emitEventIfBrowserIsVisible ("echo", juce::var ("again"));
    ASSERT_TRUE (page.host.waitFor ("echoed"));
    EXPECT_EQ (page.host.first ("echoed")->payload.toString(), "again");
}

TEST (WebBrowserComponent, AMissingHelperLeavesAnInertComponent)
{
    PageHost host (pageOptions().withHelperExecutable (juce::File ("/nonexistent/helper")), { "report" });
    host.browser->goToURL (kRoot);
    host.browser->emitEventIfBrowserIsVisible ("echo", juce::var (1));
    bool answered = false;
    host.browser->evaluateJavascript ("1", [&] (WebBrowserComponent::EvaluationResult r) { answered = r.getError() != nullptr; });
    EXPECT_TRUE (answered);
    EXPECT_FALSE (host.browser->isPageLoaded());
    EXPECT_EQ (host.browser->getHelperProcessId(), 0);
    EXPECT_TRUE (host.logContains ("no web view helper"));
}
} // namespace
} // namespace veskmurl::browser::testing
