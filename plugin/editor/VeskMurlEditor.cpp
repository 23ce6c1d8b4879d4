#include "VeskMurlEditor.h"

#include "../processor/BuildVariant.h"
#include "../processor/Log.h"
#include "../processor/VeskMurlProcessor.h"
#include "ResourceProvider.h"

namespace veskmurl::plugin {
namespace {

using Browser = veskmurl::browser::WebBrowserComponent;

// The fallback tick; vertical blanks drive it when they come.
constexpr int kTickMs = 30;
// The page's layout needs at least the smallest size; the largest keeps a runaway host resize sane.
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 400;
constexpr int kMaxSide = 4096;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

Browser::Options browserOptions()
{
    // One profile (and with it the page's local storage) for the standalone application and both
    // plug-ins of a user.
    return Browser::Options()
        .withBackend(Browser::Options::Backend::webkit)
        .withUserDataFolder(Browser::defaultUserDataFolder("VeskMurl"))
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider([](const juce::String& path) { return getResource(path); });
}

} // namespace

VeskMurlEditor::VeskMurlEditor(VeskMurlProcessor& owner)
    : juce::AudioProcessorEditor(owner), processor(owner), browser(browserOptions())
{
    addAndMakeVisible(browser);
    setResizable(true, true);
    setResizeLimits(kMinWidth, kMinHeight, kMaxSide, kMaxSide);
    setSize(kWidth, kHeight);

    logMessage(juce::String(kKindTag) + " editor: loading " + Browser::getResourceProviderRoot() + " (host "
               + juce::PluginHostType().getHostDescription() + ")");
    browser.goToURL(Browser::getResourceProviderRoot());
    startTimer(kTickMs);
}

VeskMurlEditor::~VeskMurlEditor()
{
    stopTimer();
}

void VeskMurlEditor::resized()
{
    browser.setBounds(getLocalBounds());
}

void VeskMurlEditor::sendPatchToPage()
{
    ++patchSends;
}

void VeskMurlEditor::timerCallback()
{
    processor.renderWhenHostIdle();
    if (const auto* snapshot = processor.takeSnapshot())
        processor.syncToggleStates(*snapshot);
}

} // namespace veskmurl::plugin
