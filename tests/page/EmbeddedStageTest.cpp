// The stage of the built page in the real embedded browser (WebKitGTK under Xvfb, software
// rendering), served from the compiled resources, with this test standing in for the editor's
// side of the bridge: the patch is drawn (a picture of the stage is kept beside the test as
// embedded-stage.png), and a drag made with real X input moves a block by whole grid cells.

#include "PageHost.h"
#include "ResourceProvider.h"
#include "XInput.h"

#include <gtest/gtest.h>

namespace veskmurl::browser::testing
{
namespace
{
juce::var parse (const juce::String& json) { return juce::JSON::parse (json); }

struct StagePage
{
    StagePage()
        : host (WebBrowserComponent::Options()
                    .withBackend (WebBrowserComponent::Options::Backend::webkit)
                    .withNativeIntegrationEnabled()
                    .withKeepPageLoadedWhenBrowserIsHidden()
                    .withResourceProvider ([] (const juce::String& path) { return veskmurl::plugin::getResource (path); }),
                { "vm_hello", "vm_commands", "vm_ready" },
                1000, 700)
    {
        host.window.setTopLeftPosition (0, 0);
        host.browser->goToURL (WebBrowserComponent::getResourceProviderRoot());
        if (! host.waitFor ("vm_hello"))
            return;
        const juce::String patch = R"({"format":"veskmurl.patch","version":2,"blocks":[)"
                                   R"({"id":"t","type":"source.tone","x":0,"y":0},{"id":"f","type":"fx.filter","x":4,"y":-2},)"
                                   R"({"id":"e","type":"power.emitter","x":-6,"y":2}]})";
        host.sendPatch (patch, R"({"t":1,"f":2,"e":3})", true);
        ready = host.waitFor ("vm_ready");
        host.window.toFront (true);
        spinUntil ([] { return false; }, 500); // a few frames, and the embedded window at its place
    }

    // A block's centre in screen pixels (the page runs at pixel ratio 1 under Xvfb).
    juce::Point<int> blockOnScreen (int id, double cellsDown = 0.3)
    {
        const auto at = parse (evaluateText (host, "JSON.stringify((() => { const p = window.__vm_probe.blockScreen(" + juce::String (id)
                                                       + "); const m = window.__vm_probe.renderer.m;"
                                                         " return { x: p.x, y: p.y + " + juce::String (cellsDown) + " * m.scaledGridSize / m.pixelRatio }; })())"));
        return host.browser->localPointToGlobal (juce::Point<int> (juce::roundToInt (static_cast<double> (at["x"])),
                                                                   juce::roundToInt (static_cast<double> (at["y"]))));
    }

    PageHost host;
    bool ready = false;
};

TEST (EmbeddedStage, ThePatchIsDrawnInItsPaletteColours)
{
    StagePage page;
    ASSERT_TRUE (page.ready) << page.host.log.joinIntoString ("\n");
    // The tone's top layer and the empty stage, read back from the stage canvas.
    const auto colours = evaluateText (page.host, R"js(JSON.stringify((() => {
        const r = window.__vm_probe.renderer, m = r.m;
        const at = (gx, gy) => { const d = r.context.getImageData(Math.floor(m.originX + gx * m.scaledGridSize), Math.floor(m.originY + gy * m.scaledGridSize), 1, 1).data;
                                 return `rgba(${d[0]},${d[1]},${d[2]},1)`; };
        return { tone: at(0.3, -1.2) === r.palette.colors[4], filter: at(3.5, -2) === r.palette.colors[4],
                 empty: at(0, -6) === r.palette.colors[0], surface: window.__vm_probe.stageSurface, draws: r.drawCount > 0 };
      })()))js");
    EXPECT_EQ (colours, R"({"tone":true,"filter":true,"empty":true,"surface":"canvas","draws":true})");

    // The picture of the stage, kept as the test's artefact.
    const auto dataUrl = evaluateText (page.host, "document.getElementById('stageDraw').toDataURL('image/png')");
    ASSERT_TRUE (dataUrl.startsWith ("data:image/png;base64,")) << dataUrl.substring (0, 80);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (png, dataUrl.fromFirstOccurrenceOf (",", false, false)));
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("embedded-stage.png");
    ASSERT_TRUE (file.replaceWithData (png.getData(), png.getDataSize()));
    EXPECT_GT (file.getSize(), 2000);
}

TEST (EmbeddedStage, ARealDragMovesABlockByWholeCells)
{
    StagePage page;
    ASSERT_TRUE (page.ready) << page.host.log.joinIntoString ("\n");
    const auto from = page.blockOnScreen (1);
    const auto cell = evaluateText (page.host, "String(window.__vm_probe.renderer.m.scaledGridSize)").getDoubleValue();
    ASSERT_GT (cell, 5.0);
    const auto to = from + juce::Point<int> (juce::roundToInt (3.2 * cell), 0);
    ASSERT_TRUE (dragFromTo (from.x, from.y, to.x, to.y, 12, settle));
    ASSERT_TRUE (spinUntil ([&] { return evaluateText (page.host, "JSON.stringify(window.__vm_probe.blocks()[0])").contains (R"("x":3,"y":0)"); },
                            10000))
        << evaluateText (page.host, "JSON.stringify(window.__vm_probe.blocks())");

    // The engine heard each whole cell as one MoveBlock (type 2), Press 1 before and 0 after.
    juce::StringArray seen;
    for (const auto& e : page.host.events)
        if (e.name == "vm_commands")
            for (const auto& c : *e.payload["commands"].getArray())
                if (static_cast<int> (c["id"]) == 1)
                    seen.add (c["type"].toString() + ":" + (static_cast<int> (c["type"]) == 2 ? c["x"].toString() : c["value"].toString()));
    EXPECT_EQ (seen.joinIntoString (","), "7:1,2:1,2:2,2:3,7:0");
}
} // namespace
} // namespace veskmurl::browser::testing
