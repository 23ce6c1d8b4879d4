#pragma once
// The window of every deliverable: a frame around one embedded browser that shows the page,
// served from the resources compiled into the program. The editor also runs the editor tick (the
// idle render and the snapshot take) so the engine keeps moving while the host is stopped.
#include <juce_audio_processors/juce_audio_processors.h>

#include "veskmurl/browser/WebBrowserComponent.h"

namespace veskmurl::plugin {

class VeskMurlProcessor;

class VeskMurlEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit VeskMurlEditor(VeskMurlProcessor& processor);
    ~VeskMurlEditor() override;

    /// The browser takes the whole window.
    void resized() override;

    /// The document changed as a whole (state restore, applied patch). Message thread.
    void sendPatchToPage();

    int getPatchSendCount() const noexcept { return patchSends; }

    /// The embedded browser showing the page (tests look at what it loaded).
    veskmurl::browser::WebBrowserComponent& getBrowser() noexcept { return browser; }

private:
    void timerCallback() override;

    VeskMurlProcessor& processor;
    int patchSends = 0;
    veskmurl::browser::WebBrowserComponent browser;
};

} // namespace veskmurl::plugin
