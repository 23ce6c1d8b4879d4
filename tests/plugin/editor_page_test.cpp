// The editor under a display: its browser loads the page from the compiled-in resources, with the
// bridge object installed, and the window keeps the browser filling it.
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace veskmurl::plugin::test {
namespace {

using Browser = veskmurl::browser::WebBrowserComponent;
using WrapperType = juce::AudioProcessor::WrapperType;

} // namespace

TEST(EditorPage, TheBrowserLoadsThePageFromTheResourceRoot)
{
    LogCapture log;
    auto processor = makeProcessor(WrapperType::wrapperType_Standalone);
    processor->prepareToPlay(48000.0, 512);
    auto* editor = dynamic_cast<VeskMurlEditor*>(processor->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);

    const auto loading = "VeskMurl: instrument editor: loading " + Browser::getResourceProviderRoot() + " (host ";
    bool logged = false;
    for (const auto& line : log.get())
        logged = logged || (line.startsWith(loading) && line.endsWith(")"));
    EXPECT_TRUE(logged);

    juce::DocumentWindow window("editor", juce::Colours::black, 0);
    window.setContentNonOwned(editor, true);
    window.setVisible(true);

    auto& browser = editor->getBrowser();
    ASSERT_TRUE(spinUntil([&] { return browser.isPageLoaded(); }));
    EXPECT_EQ(evaluate(browser, "location.href").toString(), Browser::getResourceProviderRoot());
    // The page's module runs with the bridge present: it removes the start overlay.
    const auto check = [&] {
        return evaluate(browser, "typeof window.__JUCE__.backend.emitEvent + ' ' + !!document.getElementById('stage') "
                                 "+ ' ' + !document.getElementById('start')")
            .toString();
    };
    spinUntil([&] { return check() == "function true true"; });
    EXPECT_EQ(check(), "function true true");

    window.clearContentComponent();
    delete editor;
}

TEST(EditorPage, TheWindowIsResizableWithTheBrowserFillingIt)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
    auto* shell = dynamic_cast<VeskMurlEditor*>(editor.get());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 1280, 800));
    EXPECT_EQ(shell->getBrowser().getBounds(), editor->getLocalBounds());
    EXPECT_TRUE(editor->isResizable());

    auto* limits = editor->getConstrainer();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->getMinimumWidth(), 640);
    EXPECT_EQ(limits->getMinimumHeight(), 400);
    EXPECT_EQ(limits->getMaximumWidth(), 4096);
    EXPECT_EQ(limits->getMaximumHeight(), 4096);

    editor->setSize(700, 450);
    EXPECT_EQ(shell->getBrowser().getBounds(), juce::Rectangle<int>(0, 0, 700, 450));
}

} // namespace veskmurl::plugin::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return veskmurl::plugin::test::runWithGuiInFreshUserFolders("veskmurl-editor-test", [] { return RUN_ALL_TESTS(); });
}
