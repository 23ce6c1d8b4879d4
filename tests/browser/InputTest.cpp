// The page takes real pointer and keyboard input through the embedded window: the whole user
// interface is the page.

#include "PageHost.h"
#include "XInput.h"

#include <gtest/gtest.h>

namespace veskmurl::browser::testing
{
namespace
{
const char* kInputPage = R"html(<!doctype html><html><body style="margin:0;height:100vh;background:#345">
<script>
  const backend = window.__JUCE__.backend;
  addEventListener('pointerdown', (e) => backend.emitEvent('input', { type: 'pointerdown', x: e.clientX, y: e.clientY }));
  addEventListener('keydown', (e) => backend.emitEvent('input', { type: 'keydown', key: e.key }));
  addEventListener('contextmenu', () => backend.emitEvent('input', { type: 'contextmenu' }));
</script></body></html>)html";

// The input page in a window at the front, loaded.
struct InputPage
{
    explicit InputPage (WebBrowserComponent::Options extra = {})
        : host (extra.withNativeIntegrationEnabled()
                    .withKeepPageLoadedWhenBrowserIsHidden()
                    .withResourceProvider (serveFiles ({ { "index.html", { kInputPage, "text/html" } } })),
                { "input" })
    {
        host.browser->goToURL (WebBrowserComponent::getResourceProviderRoot());
        loaded = spinUntil ([&] { return host.browser->isPageLoaded(); });
        host.window.toFront (true);
        spinUntil ([] { return false; }, 300); // the embedded window settles at its place
    }

    bool sawContextMenuEvent() const { return ! host.events.empty() && host.events.back().payload["type"] == "contextmenu"; }

    PageHost host;
    bool loaded = false;
};

// These use the one pointer and keyboard of the display: they run alone (see CMakeLists.txt).
TEST (RealInput, ThePageTakesPointerAndKeyboardInput)
{
    InputPage page;
    ASSERT_TRUE (page.loaded);
    auto& host = page.host;

    const auto point = host.browser->localPointToGlobal (juce::Point<int> (120, 80));
    ASSERT_TRUE (clickAt (point.x, point.y));
    ASSERT_TRUE (host.waitFor ("input", 1, 10000)) << "no pointer event reached the page";
    const auto& click = host.first ("input")->payload;
    EXPECT_EQ (click["type"].toString(), "pointerdown");
    EXPECT_NEAR (static_cast<double> (click["x"]), 120.0, 2.0);
    EXPECT_NEAR (static_cast<double> (click["y"]), 80.0, 2.0);

    ASSERT_TRUE (typeCharacter ('k'));
    ASSERT_TRUE (host.waitFor ("input", 2, 10000)) << "no key event reached the page";
    EXPECT_EQ (host.events.back().payload["type"].toString(), "keydown");
    EXPECT_EQ (host.events.back().payload["key"].toString(), "k");

    // A right click reaches the page as a context-menu event, and the browser's own menu (a new
    // popup window) does not open.
    const auto windowsBefore = countMappedTopLevelWindows();
    ASSERT_TRUE (clickAt (point.x, point.y, 3));
    ASSERT_TRUE (spinUntil ([&] { return page.sawContextMenuEvent(); }, 10000));
    spinUntil ([] { return false; }, 300); // time for a menu to appear, were it going to
    EXPECT_EQ (countMappedTopLevelWindows(), windowsBefore);
}

TEST (RealInput, DeveloperToolsComeOnlyWithTheirVariable)
{
    constexpr const char* kVariable = "BROWSER_TEST_DEVTOOLS";
    for (const char* value : { "0", "1" })
    {
        ::setenv (kVariable, value, 1);
        InputPage page (WebBrowserComponent::Options().withDeveloperToolsEnvironmentVariable (kVariable));
        ASSERT_TRUE (page.loaded);
        const auto windowsBefore = countMappedTopLevelWindows();
        const auto point = page.host.browser->localPointToGlobal (juce::Point<int> (60, 60));
        ASSERT_TRUE (clickAt (point.x, point.y, 3));
        ASSERT_TRUE (spinUntil ([&] { return page.sawContextMenuEvent(); }, 10000));
        // With the tools on, the browser's menu (with its "Inspect Element") opens.
        const bool menuWanted = std::string (value) == "1";
        spinUntil ([&] { return countMappedTopLevelWindows() > windowsBefore; }, menuWanted ? 5000 : 300);
        EXPECT_EQ (countMappedTopLevelWindows() > windowsBefore, menuWanted) << kVariable << "=" << value;
    }
    ::unsetenv (kVariable);
}
} // namespace
} // namespace veskmurl::browser::testing
