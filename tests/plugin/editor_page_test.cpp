// The editor under a display: its browser loads the page from the compiled-in resources, with the
// bridge object installed, and the window keeps the browser filling it.
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace veskmurl::plugin::test {
namespace {

using Browser = veskmurl::browser::WebBrowserComponent;
using WrapperType = juce::AudioProcessor::WrapperType;

} // namespace

TEST(EditorPage, TheBrowserLoadsThePageFromTheResourceRoot)
{
    // Capture starts before the processor and editor exist, because the loading line is checked
    // before the window is even shown.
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
        // Gives three words: the type of emitEvent, whether the stage element exists and whether
        // the start overlay is gone, so the last stays false while the overlay is there.
        return evaluate(browser, "typeof window.__JUCE__.backend.emitEvent + ' ' + !!document.getElementById('stage') "
                                 "+ ' ' + !document.getElementById('start')")
            .toString();
    };
    // The result of the wait is not checked here: after a timeout the comparison below evaluates
    // once more and shows the actual words.
    spinUntil([&] { return check() == "function true true"; });
    EXPECT_EQ(check(), "function true true");

    // The window holds the editor without owning it, so it lets go first; the editor is then
    // deleted while its processor still exists.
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

    // setSize calls resized() before it returns, so the new layout can be checked without a window
    // or a message loop.
    editor->setSize(700, 450);
    EXPECT_EQ(shell->getBrowser().getBounds(), juce::Rectangle<int>(0, 0, 700, 450));
}

// Whether some native window below `window` draws at (x, y) of `window` (its shape included).
bool nativeChildCovers(Display* d, Window window, int x, int y)
{
    // Xlib allocates the child list, which is freed at the end. It holds direct children only, not
    // their descendants.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, window, &root, &parent, &children, &count) == 0)
        return false;
    bool covered = false;
    for (unsigned int i = 0; i < count && !covered; ++i)
    {
        XWindowAttributes a {};
        if (XGetWindowAttributes(d, children[i], &a) == 0 || a.map_state != IsViewable)
            continue;
        // A child's position is relative to its parent, so this gives the point in the child's own
        // coordinates: for a child at (10, 20), the point (100, 100) becomes (90, 80).
        const int cx = x - a.x, cy = y - a.y;
        if (cx < 0 || cy < 0 || cx >= a.width || cy >= a.height)
            continue;
        int rectangles = 0, ordering = 0;
        // An unshaped window reports one rectangle of its full size, while a shaped one may leave
        // parts of its bounds free. If the call returns null without setting the count, it stays 0
        // and the loop is skipped.
        auto* shape = XShapeGetRectangles(d, children[i], ShapeBounding, &rectangles, &ordering);
        for (int r = 0; r < rectangles && !covered; ++r)
            covered = cx >= shape[r].x && cy >= shape[r].y && cx < shape[r].x + shape[r].width && cy < shape[r].y + shape[r].height;
        if (shape != nullptr)
            XFree(shape);
    }
    if (children != nullptr)
        XFree(children);
    return covered;
}

TEST(EditorPage, TheCornerResizerStaysAboveTheEmbeddedView)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready);
    auto* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const auto own = static_cast<Window>(reinterpret_cast<juce::pointer_sized_uint>(e.window.getPeer()->getNativeHandle()));
    const auto origin = e.editor->getScreenPosition() - e.window.getScreenPosition();
    for (const auto size : { juce::Point<int>(1280, 800), juce::Point<int>(700, 450) })
    {
        e.editor->setSize(size.x, size.y);
        // The resize goes out over JUCE's own X connection, so the XSync on this one cannot wait
        // for it; the pause gives it time to take effect.
        spinFor(200);
        XSync(d, False);
        EXPECT_TRUE(nativeChildCovers(d, own, origin.x + 100, origin.y + 100)) << "the view fills the window";
        // Five pixels in from the corner: at 700 by 450 this is (695, 445) from the editor's
        // origin.
        EXPECT_FALSE(nativeChildCovers(d, own, origin.x + size.x - 5, origin.y + size.y - 5)) << "the corner stays free";
        // JUCE keeps children in back-to-front order, so the last one is the frontmost.
        EXPECT_TRUE(e.editor->getChildComponent(e.editor->getNumChildComponents() - 1)->getBounds().contains(size.x - 5, size.y - 5))
            << "the resizer is the front component there";
    }
    XCloseDisplay(d);
}

} // namespace veskmurl::plugin::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return veskmurl::plugin::test::runWithGuiInFreshUserFolders("veskmurl-editor-test", [] { return RUN_ALL_TESTS(); });
}
