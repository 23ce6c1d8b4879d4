// A WAV file dropped from outside onto a Sample block of the real page in the editor: the X drop
// reaches the editor, the page names the block under the drop point, the processor decodes the
// file and keeps it for the block, and the page shows its wave in the block's options panel.
#include "XdndSource.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

namespace veskmurl::plugin::test {
namespace {

using veskmurl::browser::testing::XdndSource;

// One Sample block whose file is gone: it waits, marked missing, for a new file.
constexpr const char* kSampleBlock = R"({"format":"veskmurl.patch","version":2,"seed":1,"blocks":[)"
                                     R"({"id":"s","type":"source.sample","x":0,"y":0,"params":{"track":"file:gone.wav"}}]})";

// The X window the helper's plug lives in: the only child of the embedding window.
unsigned long plugWindowOf(juce::Component& browser)
{
    for (auto* child : browser.getChildren())
        if (auto* embed = dynamic_cast<juce::XEmbedComponent*>(child))
            return XdndSource::firstChildWindow(embed->getHostWindowID());
    return 0;
}

double number(const juce::var& v) { return v.isDouble() || v.isInt() || v.isInt64() ? static_cast<double>(v) : -1.0; }

TEST(EditorSampleDrop, AWavDroppedOnASampleBlockIsLoadedAndItsWaveShownInTheOptionsPanel)
{
    XdndSource source;
    ASSERT_TRUE(source.isOpen());
    LogCapture log;
    auto processor = makeProcessor(juce::AudioProcessor::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 512);
    setState(*processor, kSampleBlock);

    // Two seconds of a stereo sine at half scale.
    const auto wav = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("dropped sine.wav");
    writeSineWav(wav, 2, 96000);
    ASSERT_TRUE(wav.existsAsFile());

    ShownEditor onScreen(*processor);
    auto& editor = onScreen.editor;
    auto& window = onScreen.window;
    const auto logText = [&] { return joinedLines(log); };
    ASSERT_TRUE(spinUntil([&] { return log.contains("VeskMurl: page: ready, 1 blocks"); }, 20000)) << logText();
    auto& browser = editor->getBrowser();
    unsigned long plug = 0;
    ASSERT_TRUE(spinUntil([&] { return (plug = plugWindowOf(browser)) != 0; }));
    window.toFront(true);
    spinFor(500);

    const auto page = [&](const juce::String& script) { return evaluate(browser, script); };
    const auto at = juce::JSON::parse(page("JSON.stringify(window.__vm_probe.blockScreen(1))").toString());
    ASSERT_TRUE(at.isObject()) << at.toString();
    const auto drop = browser.localPointToGlobal(juce::Point<int>(juce::roundToInt(number(at["x"])), juce::roundToInt(number(at["y"]))));
    source.start(plug, { wav.getFullPathName() }, drop.x, drop.y);
    ASSERT_TRUE(spinUntil([&] { return source.poll() == XdndSource::Step::finished; }, 10000))
        << "step " << static_cast<int>(source.poll());

    // The processor keeps the decoded file for the block.
    ASSERT_TRUE(spinUntil([&] { return processor->getKeptSample("s") != nullptr; }, 15000)) << logText();
    EXPECT_EQ(processor->getKeptSample("s")->key, "file:dropped sine.wav");

    // The page shows the wave: the overview of a loud sine is loud everywhere, in the options panel's wave row.
    const juce::String shown = "(() => { const v = window.__vm_probe.sampleView(1); return JSON.stringify(v && {"
                               " points: v.waveForm.length, low: Math.min(...v.waveForm), duration: v.duration,"
                               " missing: v.missing, loading: v.loading, track: v.trackName }); })()";
    ASSERT_TRUE(spinUntil([&] { return number(juce::JSON::parse(page(shown).toString())["low"]) > 0.5; }, 10000))
        << page(shown).toString();
    const auto view = juce::JSON::parse(page(shown).toString());
    EXPECT_EQ(number(view["points"]), 200.0);
    EXPECT_NEAR(number(view["duration"]), 2.0, 1e-3);
    EXPECT_FALSE(static_cast<bool>(view["missing"]));
    EXPECT_FALSE(static_cast<bool>(view["loading"]));
    EXPECT_EQ(view["track"].toString(), "dropped sine.wav");

    page("window.__vm_probe.scene.openOptions(1)");
    const juce::String row = "(() => { const p = window.__vm_probe.scene.OptionsPanel; const o = p.Options.find((r) => r.Type === 'waveregion');"
                             " return JSON.stringify({ scale: p.Scale, points: o ? o.Waveform.length : 0, peak: o ? Math.max(...o.Waveform) : 0,"
                             " end: o ? o.Max : 0 }); })()";
    ASSERT_TRUE(spinUntil([&] { return number(juce::JSON::parse(page(row).toString())["scale"]) == 1.0; }, 5000)) << page(row).toString();
    const auto panel = juce::JSON::parse(page(row).toString());
    EXPECT_EQ(number(panel["points"]), 200.0);
    EXPECT_GT(number(panel["peak"]), 0.9);
    EXPECT_NEAR(number(panel["end"]), 2.0, 1e-3);
}

} // namespace
} // namespace veskmurl::plugin::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return veskmurl::plugin::test::runWithGuiInFreshUserFolders("veskmurl-editor-sample-drop-test", [] { return RUN_ALL_TESTS(); });
}
