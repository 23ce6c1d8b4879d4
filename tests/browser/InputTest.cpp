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
</script></body></html>)html";

// Uses the one pointer and keyboard of the display: runs alone (see CMakeLists.txt).
TEST (RealInput, ThePageTakesPointerAndKeyboardInput)
{
    PageFiles files;
    files["index.html"] = { kInputPage, "text/html" };
    PageHost host (WebBrowserComponent::Options()
                       .withNativeIntegrationEnabled()
                       .withKeepPageLoadedWhenBrowserIsHidden()
                       .withResourceProvider (serveFiles (files)),
                   { "input" });
    host.browser->goToURL (WebBrowserComponent::getResourceProviderRoot());
    ASSERT_TRUE (spinUntil ([&] { return host.browser->isPageLoaded(); }));
    host.window.toFront (true);
    spinUntil ([] { return false; }, 300); // the embedded window settles at its place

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
}
} // namespace
} // namespace veskmurl::browser::testing
