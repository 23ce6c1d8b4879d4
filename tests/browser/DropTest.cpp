// Files dropped on the page reach the drag-and-drop target that holds the browser, with the
// drop point in that target's coordinates.

#include "PageHost.h"
#include "TestPage.h"
#include "XdndSource.h"

#include <gtest/gtest.h>

namespace veskmurl::browser::testing
{
namespace
{
class DropTarget : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    bool isInterestedInFileDrag (const juce::StringArray& files) override { return ! files.isEmpty(); }
    void filesDropped (const juce::StringArray& files, int x, int y) override
    {
        dropped = files;
        where = { x, y };
        ++drops;
    }

    juce::StringArray dropped;
    juce::Point<int> where;
    int drops = 0;
};

// The X window the helper's plug lives in: the only child of the embedding window.
unsigned long plugWindowOf (juce::Component& browser)
{
    for (auto* child : browser.getChildren())
        if (auto* embed = dynamic_cast<juce::XEmbedComponent*> (child))
            return XdndSource::firstChildWindow (embed->getHostWindowID());
    return 0;
}

TEST (WebBrowserComponent, FilesDroppedOnThePageReachTheDropTarget)
{
    XdndSource source;
    ASSERT_TRUE (source.isOpen());

    DropTarget target;
    target.setSize (700, 460);
    juce::StringArray log;
    WebBrowserComponent browser (WebBrowserComponent::Options()
                                     .withNativeIntegrationEnabled()
                                     .withKeepPageLoadedWhenBrowserIsHidden()
                                     .withResourceProvider (serveFiles (testPageFiles()))
                                     .withLogger ([&] (const juce::String& line) { log.add (line); }));
    target.addAndMakeVisible (browser);
    browser.setBounds (30, 40, 640, 400);
    target.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    target.setVisible (true);
    browser.goToURL (WebBrowserComponent::getResourceProviderRoot());
    ASSERT_TRUE (spinUntil ([&] { return browser.isPageLoaded(); })) << log.joinIntoString ("\n");

    unsigned long plug = 0;
    ASSERT_TRUE (spinUntil ([&] { return (plug = plugWindowOf (browser)) != 0; }));
    // Let the embedded window settle at its place before dropping on it.
    spinUntil ([] { return false; }, 300);

    const juce::StringArray files { "/tmp/first sound.wav", "/tmp/second.flac" };
    const auto point = browser.localPointToGlobal (juce::Point<int> (100, 50));
    source.start (plug, files, point.x, point.y);
    const bool finished = spinUntil ([&] { return source.poll() == XdndSource::Step::finished && target.drops > 0; }, 10000);
    ASSERT_TRUE (finished) << "step " << static_cast<int> (source.poll()) << "\n" << log.joinIntoString ("\n");

    EXPECT_EQ (target.drops, 1);
    EXPECT_EQ (target.dropped, files);
    // In the target's coordinates: the browser's offset plus the point within it.
    EXPECT_NEAR (target.where.x, 130, 2);
    EXPECT_NEAR (target.where.y, 90, 2);
    browser.goToURL ("about:blank");
}
} // namespace
} // namespace veskmurl::browser::testing
