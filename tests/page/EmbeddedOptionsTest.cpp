// The options panel in the real embedded browser (WebKitGTK under Xvfb) with real X input, this
// test standing in for the editor's side of the bridge: a click on a block opens its panel and a
// slider dragged with the pointer sends the block's parameter to the engine.

#include "PageHost.h"
#include "ResourceProvider.h"
#include "XInput.h"

#include <gtest/gtest.h>

namespace veskmurl::browser::testing
{
namespace
{
TEST (EmbeddedOptions, AClickOpensThePanelAndADraggedSliderSendsItsValue)
{
    PageHost host (WebBrowserComponent::Options()
                       .withBackend (WebBrowserComponent::Options::Backend::webkit)
                       .withNativeIntegrationEnabled()
                       .withKeepPageLoadedWhenBrowserIsHidden()
                       .withResourceProvider ([] (const juce::String& path) { return veskmurl::plugin::getResource (path); }),
                   { "vm_hello", "vm_commands", "vm_ready" },
                   1000, 700);
    host.window.setTopLeftPosition (0, 0);
    host.browser->goToURL (WebBrowserComponent::getResourceProviderRoot());
    ASSERT_TRUE (host.waitFor ("vm_hello"));
    host.sendPatch (R"({"format":"veskmurl.patch","version":2,"blocks":[{"id":"r","type":"fx.reverb","x":0,"y":0}]})", R"({"r":1})");
    ASSERT_TRUE (host.waitFor ("vm_ready"));
    host.window.toFront (true);
    spinUntil ([] { return false; }, 500);

    // Page points (CSS pixels, ratio 1 under Xvfb) on the screen.
    const auto onScreen = [&] (const juce::String& pointScript)
    {
        const auto at = juce::JSON::parse (evaluateText (host, "JSON.stringify(" + pointScript + ")"));
        return host.browser->localPointToGlobal (juce::Point<int> (juce::roundToInt (static_cast<double> (at["x"])),
                                                                   juce::roundToInt (static_cast<double> (at["y"]))));
    };
    const auto block = onScreen ("(() => { const p = window.__vm_probe.blockScreen(1); const m = window.__vm_probe.renderer.m;"
                                 " return { x: p.x, y: p.y + 0.3 * m.scaledGridSize / m.pixelRatio }; })()");
    ASSERT_TRUE (clickAt (block.x, block.y));
    ASSERT_TRUE (spinUntil ([&] { return evaluateText (host, "String(window.__vm_probe.scene.OptionsPanel.Scale)") == "1"; }, 5000))
        << evaluateText (host, "String(window.__vm_probe.scene.OptionsPanel.Scale)");
    EXPECT_EQ (evaluateText (host, "window.__vm_probe.scene.OptionsPanel.Title"), "Reverb");

    // The Mix slider (the third row) dragged from its middle past its right end sends mix 1.
    const juce::String row = "const p = window.__vm_probe.scene.OptionsPanel; const o = p.Options.find((r) => r.Setting === 'mix');"
                             " const r = window.devicePixelRatio || 1;";
    const auto from = onScreen ("(() => { " + row + " return { x: (p.Position.x + p.Margin + 0.5 * p.Range) / r,"
                                " y: (p.Position.y + o.Position.y + o.Size.height / 2) / r }; })()");
    const auto to = onScreen ("(() => { " + row + " return { x: (p.Position.x + p.Margin + 1.03 * p.Range) / r,"
                              " y: (p.Position.y + o.Position.y + o.Size.height / 2) / r }; })()");
    ASSERT_TRUE (dragFromTo (from.x, from.y, to.x, to.y, 10, settle));
    const auto mixIndex = evaluateText (host, "String(window.__vm_probe.scene.OptionsPanel.SelectedBlock.def.params.findIndex((p) => p.key === 'mix'))");
    const auto lastMix = [&]
    {
        juce::String last;
        for (const auto& e : host.events)
            if (e.name == "vm_commands")
                for (const auto& c : *e.payload["commands"].getArray())
                    if (static_cast<int> (c["type"]) == 3 && static_cast<int> (c["id"]) == 1 && c["param"].toString() == mixIndex)
                        last = c["value"].toString();
        return last;
    };
    ASSERT_TRUE (spinUntil ([&] { return lastMix() == "1"; }, 5000)) << lastMix();
}
} // namespace
} // namespace veskmurl::browser::testing
