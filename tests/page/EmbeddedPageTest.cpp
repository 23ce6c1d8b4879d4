// The built page in the real embedded browser (WebKitGTK under Xvfb), served from the compiled
// resources, with this test standing in for the editor's side of the bridge: the page greets,
// takes a vm_patch, answers vm_ready with its block count and switches the world on. A screenshot
// of the display is kept as build/tests/page/embedded-page.png.

#include "PageHost.h"
#include "ResourceProvider.h"

#include <gtest/gtest.h>

namespace veskmurl::browser::testing
{
namespace
{
juce::var parse (const juce::String& json) { return juce::JSON::parse (json); }

juce::String names (const PageHost& host)
{
    juce::StringArray list;
    for (const auto& e : host.events)
        list.add (e.name);
    return list.joinIntoString (",");
}

TEST (EmbeddedPage, GreetsTakesThePatchAndAnswersReady)
{
    PageHost host (WebBrowserComponent::Options()
                       .withBackend (WebBrowserComponent::Options::Backend::webkit)
                       .withNativeIntegrationEnabled()
                       .withKeepPageLoadedWhenBrowserIsHidden()
                       .withResourceProvider ([] (const juce::String& path) { return veskmurl::plugin::getResource (path); }),
                   { "vm_hello", "vm_get", "vm_samplesHello", "vm_commands", "vm_ready" },
                   1280, 800);
    host.browser->goToURL (WebBrowserComponent::getResourceProviderRoot());
    ASSERT_TRUE (host.waitFor ("vm_samplesHello")) << host.log.joinIntoString ("\n");
    EXPECT_EQ (names (host), "vm_hello,vm_get,vm_samplesHello");

    const juce::String patch = R"({"format":"veskmurl.patch","version":2,"blocks":[)"
                               R"({"id":"t","type":"source.tone","x":0,"y":0},{"id":"p","type":"power.power","x":2,"y":0}]})";
    host.browser->emitEventIfBrowserIsVisible ("vm_supportSystem", parse (R"({"surface":"standalone","format":"Standalone"})"));
    host.sendPatch (patch, R"({"t":1,"p":2})", true);

    ASSERT_TRUE (host.waitFor ("vm_ready")) << names (host) << "\n" << host.log.joinIntoString ("\n");
    const auto& ready = host.first ("vm_ready")->payload;
    EXPECT_EQ (static_cast<int> (ready["blocks"]), 2);
    EXPECT_EQ (ready["supportSystem"]["surface"].toString(), "standalone");
    ASSERT_TRUE (host.waitFor ("vm_commands"));
    EXPECT_EQ (juce::JSON::toString (host.first ("vm_commands")->payload, true), R"({"commands": [{"type": 10, "id": 0, "value": 1}]})");

    const auto blocks = host.evaluate ("JSON.stringify(window.__vm_probe.blocks().map(b => [b.id, b.key, b.type]))");
    ASSERT_NE (blocks.getResult(), nullptr) << *blocks.getError();
    EXPECT_EQ (blocks.getResult()->toString(), R"([[1,"t","source.tone"],[2,"p","power.power"]])");

    // A picture of the page as the display shows it, kept as the test's artefact.
    spinUntil ([] { return false; }, 500);
    juce::File (VESKMURL_SCREENSHOT_FILE).deleteFile();
    juce::ChildProcess shot;
    ASSERT_TRUE (shot.start (juce::StringArray { VESKMURL_SCREENSHOT_TOOL, VESKMURL_SCREENSHOT_FILE }));
    EXPECT_TRUE (shot.waitForProcessToFinish (10000));
    EXPECT_EQ (shot.getExitCode(), 0u) << shot.readAllProcessOutput();
    EXPECT_GT (juce::File (VESKMURL_SCREENSHOT_FILE).getSize(), 0);
}
// The patches panel in WebKit: the presets compiled into the page and a folder file the native
// side lists are drawn as rows with their buttons.
TEST (EmbeddedPage, ThePatchesPanelListsFolderFilesThenThePresets)
{
    PageHost host (WebBrowserComponent::Options()
                       .withBackend (WebBrowserComponent::Options::Backend::webkit)
                       .withNativeIntegrationEnabled()
                       .withResourceProvider ([] (const juce::String& path) { return veskmurl::plugin::getResource (path); }),
                   { "vm_samplesHello", "vm_ready", "vm_patchList" },
                   1280, 800);
    host.browser->goToURL (WebBrowserComponent::getResourceProviderRoot());
    ASSERT_TRUE (host.waitFor ("vm_samplesHello")) << host.log.joinIntoString ("\n");
    host.browser->emitEventIfBrowserIsVisible ("vm_patch", parse (R"({"patch": "{\"version\":2,\"blocks\":[]}"})"));
    ASSERT_TRUE (host.waitFor ("vm_ready")) << host.log.joinIntoString ("\n");

    EXPECT_EQ (evaluateText (host, "window.__vm_probe.scene.PatchesPanel.OpenPanel(1), 'opened'"), "opened");
    ASSERT_TRUE (host.waitFor ("vm_patchList"));
    auto* list = new juce::DynamicObject();
    list->setProperty ("req", host.first ("vm_patchList")->payload["req"]);
    list->setProperty ("items", parse (R"([{"name": "Song", "path": "/tmp/Song.veskmurl", "modified": 0}])"));
    host.browser->emitEventIfBrowserIsVisible ("vm_patchList", juce::var (list));
    spinUntil ([] { return false; }, 1000);

    const auto shown = evaluateText (host, "(() => { const p = window.__vm_probe.scene.PatchesPanel;"
                                           " return JSON.stringify([p.Slide, p.Items[0].key, p.Items.slice(1).every(i => i.key.startsWith('preset:')),"
                                           " !!p.centreOf('bin', 0), !!p.centreOf('open', 1), !!p.centreOf('bin', 1)]); })()");
    EXPECT_EQ (shown, R"([1,"file:/tmp/Song.veskmurl",true,true,true,false])");
}
} // namespace
} // namespace veskmurl::browser::testing
