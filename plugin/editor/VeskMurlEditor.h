#pragma once
// A plain window for the processor until the page is shown in it: it names the deliverable and
// runs the editor tick (the idle render and the snapshot take) so the engine keeps moving while
// the host is stopped.
#include <juce_audio_processors/juce_audio_processors.h>

namespace veskmurl::plugin {

class VeskMurlProcessor;

class VeskMurlEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit VeskMurlEditor(VeskMurlProcessor& processor);
    ~VeskMurlEditor() override;

    void paint(juce::Graphics& g) override;

    /// The document changed as a whole (state restore, applied patch). Message thread.
    void sendPatchToPage();

    int getPatchSendCount() const noexcept { return patchSends; }

private:
    void timerCallback() override;

    VeskMurlProcessor& processor;
    int patchSends = 0;
    int64_t lastSequence = 0;
};

} // namespace veskmurl::plugin
