// The two bundles in a VST3 host (JUCE's own hosting) with their editors open under a display: the
// real page in the embedded browser, read through the helper's remote inspector and driven with
// real X input. A block added in the page reaches the plug-in's state blob, the host reopens the
// editor (and reloads the project into a new instance) and the page shows the same patch; two
// instances side by side keep their own patches and share the page's stored settings.
#include "vst3_editor_support.h"

#include <gtest/gtest.h>

namespace veskmurl::plugin::test {
namespace {

// The page's blocks without their engine keys (which the native side hands out anew on a load).
constexpr auto kBlocksScript = "JSON.stringify(window.__vm_probe.blocks().map(({ id, type, x, y, params }) => ({ id, type, x, y, params })))";
constexpr auto kTypesScript = "JSON.stringify(window.__vm_probe.blocks().map((b) => b.type))";

// The block types of the patch document in the plug-in's state blob, as a JSON array.
juce::String blobTypes(juce::AudioPluginInstance& instance)
{
    const auto blob = juce::JSON::parse(juce::String(componentStateOf(instance)));
    juce::Array<juce::var> types;
    if (const auto* blocks = blob["blocks"].getArray())
        for (const auto& b : *blocks)
            types.add(b["type"]);
    return juce::JSON::toString(juce::var(types), true);
}

constexpr auto kEmptyPatch = R"({"format":"veskmurl.patch","version":2,"blocks":[]})";

void aBlockAddedInThePageIsKeptAndShownAgain(const char* module)
{
    HostedPlugin plugin(module, kEmptyPatch);
    ASSERT_TRUE(plugin.openEditor(0, 0));
    EXPECT_EQ(plugin.page->evaluate("window.__vm_probe.isPlugin"), "true");
    EXPECT_EQ(plugin.page->evaluate(kTypesScript), "[]");

    ASSERT_TRUE(plugin.dragToneOutOfTheSourceMenu());
    ASSERT_EQ(plugin.page->waitFor(kTypesScript, R"(["source.tone"])", 10000), R"(["source.tone"])");
    auto& instance = *plugin.loaded.instance;
    ASSERT_TRUE(spinUntil([&] { return blobTypes(instance) == R"(["source.tone"])"; }, 10000)) << componentStateOf(instance);
    const auto shown = plugin.page->evaluate(kBlocksScript);
    ASSERT_TRUE(shown.contains(R"("type":"source.tone")")) << shown;

    // The host closes the editor and opens it again: the new page shows the same block.
    plugin.closeEditor();
    ASSERT_TRUE(plugin.openEditor(0, 0));
    EXPECT_EQ(plugin.page->evaluate(kBlocksScript), shown);
    plugin.closeEditor();

    // The project is reloaded into a new instance from the host's saved state.
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);
    HostedPlugin reloaded(module, kEmptyPatch);
    ASSERT_NE(reloaded.loaded.instance, nullptr);
    reloaded.loaded.instance->setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
    ASSERT_TRUE(reloaded.openEditor(0, 0));
    EXPECT_EQ(reloaded.page->evaluate(kBlocksScript), shown);
}

} // namespace

TEST(Vst3Editor, TheInstrumentKeepsABlockAddedInItsPageAndShowsItAgain)
{
    aBlockAddedInThePageIsKeptAndShownAgain(VESKMURL_INSTRUMENT_VST3);
}

TEST(Vst3Editor, TheEffectKeepsABlockAddedInItsPageAndShowsItAgain)
{
    aBlockAddedInThePageIsKeptAndShownAgain(VESKMURL_EFFECT_VST3);
}

// Two instruments, one above the other: a tone dragged into the upper one stays out of the lower
// one, and a theme chosen in the upper page's settings is what the lower page starts with.
TEST(Vst3Editor, TwoInstancesKeepTheirPatchesAndShareThePageSettings)
{
    HostedPlugin upper(VESKMURL_INSTRUMENT_VST3, kEmptyPatch);
    HostedPlugin lower(VESKMURL_INSTRUMENT_VST3, R"({"format":"veskmurl.patch","version":2,"blocks":[{"id":"n","type":"source.noise","x":0,"y":0}]})");
    ASSERT_TRUE(upper.openEditor(0, 0, 480));
    ASSERT_TRUE(lower.openEditor(0, 500, 480));
    const auto lowerShown = lower.page->evaluate(kBlocksScript);
    ASSERT_TRUE(lowerShown.contains(R"("type":"source.noise")")) << lowerShown;

    ASSERT_TRUE(upper.dragToneOutOfTheSourceMenu());
    ASSERT_EQ(upper.page->waitFor(kTypesScript, R"(["source.tone"])", 10000), R"(["source.tone"])");
    ASSERT_TRUE(spinUntil([&] { return blobTypes(*upper.loaded.instance) == R"(["source.tone"])"; }, 10000));
    EXPECT_EQ(blobTypes(*lower.loaded.instance), R"(["source.noise"])");
    EXPECT_EQ(lower.page->evaluate(kBlocksScript), lowerShown);

    // The settings panel's theme step, as its arrows call it.
    const auto before = lower.page->evaluate("window.__vm_probe.themeIndex");
    EXPECT_EQ(upper.page->evaluate("window.__vm_probe.themeIndex"), before);
    upper.page->evaluate("window.__vm_probe.scene.SettingsPanel.stepTheme(1).index");
    const auto chosen = upper.page->evaluate("window.__vm_probe.themeIndex");
    ASSERT_NE(chosen, before);
    const auto storage = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config/VeskMurl/page-storage.json");
    ASSERT_TRUE(spinUntil([&] { return storage.loadFileAsString().contains("veskmurl.theme"); }, 10000)) << storage.getFullPathName();

    lower.closeEditor();
    ASSERT_TRUE(lower.openEditor(0, 500, 480));
    EXPECT_EQ(lower.page->evaluate("window.__vm_probe.themeIndex"), chosen);
    EXPECT_EQ(lower.page->evaluate(kBlocksScript), lowerShown);
}

} // namespace veskmurl::plugin::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return veskmurl::plugin::test::runWithGuiInFreshUserFolders("veskmurl-vst3-editor", [] { return RUN_ALL_TESTS(); });
}
