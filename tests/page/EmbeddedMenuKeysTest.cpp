// The built page in the real embedded browser (WebKitGTK under Xvfb) with real X input, this test
// standing in for the editor's side of the bridge: a block dragged out of a header menu is made
// and announced to the engine, and keys typed over the window play a computer-keyboard block.

#include "PageHost.h"
#include "ResourceProvider.h"
#include "XInput.h"

#include <gtest/gtest.h>

namespace veskmurl::browser::testing
{
namespace
{
juce::var parse (const juce::String& json) { return juce::JSON::parse (json); }

struct MenuPage
{
    MenuPage (const juce::String& patch, const juce::String& ids)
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
        host.sendPatch (patch, ids, true);
        ready = host.waitFor ("vm_ready");
        host.window.toFront (true);
        spinUntil ([] { return false; }, 500);
    }

    // A page point (CSS pixels, ratio 1 under Xvfb) read by a script, on the screen.
    juce::Point<int> onScreen (const juce::String& pointScript)
    {
        const auto at = parse (evaluateText (host, "JSON.stringify(" + pointScript + ")"));
        return host.browser->localPointToGlobal (juce::Point<int> (juce::roundToInt (static_cast<double> (at["x"])),
                                                                   juce::roundToInt (static_cast<double> (at["y"]))));
    }

    // The engine commands the page sent, as "type:param" for the given command types.
    juce::String commandsOfTypes (std::initializer_list<int> types)
    {
        juce::StringArray seen;
        for (const auto& e : host.events)
            if (e.name == "vm_commands")
                for (const auto& c : *e.payload["commands"].getArray())
                    for (const auto type : types)
                        if (static_cast<int> (c["type"]) == type)
                            seen.add (c["type"].toString() + ":" + c["param"].toString() + ":" + c["blockType"].toString());
        return seen.joinIntoString (",");
    }

    PageHost host;
    bool ready = false;
};

constexpr auto emptyPatch = R"({"format":"veskmurl.patch","version":2,"blocks":[]})";

TEST (EmbeddedMenus, ABlockDraggedOutOfTheSourceMenuIsMadeUnderThePointer)
{
    MenuPage page (emptyPatch, "{}");
    ASSERT_TRUE (page.ready) << page.host.log.joinIntoString ("\n");
    const auto tab = page.onScreen (R"js((() => { const h = window.__vm_probe.scene.Header; const t = h.Tabs().find((x) => x.name === 'SOURCE');
        return { x: t.x + t.w / 2, y: h.menuRowTop() + 30 * h.u }; })())js");
    ASSERT_TRUE (clickAt (tab.x, tab.y));
    ASSERT_TRUE (spinUntil ([&] { return evaluateText (page.host, "String(window.__vm_probe.scene.Header.Openness)") == "1"; }, 5000));
    const auto item = page.onScreen (R"js((() => { const h = window.__vm_probe.scene.Header; const i = h.Items().find((x) => x.item.id === 'ToneSource');
        return { x: i.x, y: i.y }; })())js");
    const auto below = page.onScreen ("({ x: 500, y: window.__vm_probe.scene.Header.Bottom() + 150 })");
    ASSERT_TRUE (dragFromTo (item.x, item.y, item.x, below.y, 14, settle));
    ASSERT_TRUE (spinUntil ([&] { return evaluateText (page.host, "JSON.stringify(window.__vm_probe.blocks().map((b) => b.type))") == R"(["source.tone"])"; },
                            10000))
        << evaluateText (page.host, "JSON.stringify(window.__vm_probe.blocks())");
    // The engine was told: one AddBlock (type 0) of the tone's catalogue index 8.
    EXPECT_EQ (page.commandsOfTypes ({ 0 }), "0::8");
    EXPECT_EQ (evaluateText (page.host, "String(window.__vm_probe.undoDepth())"), "1");
}

TEST (EmbeddedKeys, KeysTypedOverTheWindowPlayTheComputerKeyboard)
{
    MenuPage page (R"({"format":"veskmurl.patch","version":2,"blocks":[{"id":"k","type":"input.computer-keyboard","x":0,"y":0}]})",
                   R"({"k":1})");
    ASSERT_TRUE (page.ready) << page.host.log.joinIntoString ("\n");
    // A click on the empty stage gives the window the keyboard.
    const auto empty = page.onScreen ("({ x: 800, y: 600 })");
    ASSERT_TRUE (clickAt (empty.x, empty.y));
    settle();
    ASSERT_TRUE (typeCharacter ('q'));
    ASSERT_TRUE (typeCharacter ('w'));
    // NoteOn (4) and NoteOff (5) of 60 and 62 for every computer-keyboard block (type index 43).
    ASSERT_TRUE (spinUntil ([&] { return page.commandsOfTypes ({ 4, 5 }) == "4:60:43,5:60:43,4:62:43,5:62:43"; }, 10000))
        << page.commandsOfTypes ({ 4, 5 });
}
} // namespace
} // namespace veskmurl::browser::testing
