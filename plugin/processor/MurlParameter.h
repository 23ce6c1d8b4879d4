#pragma once
// One of the eight host-automatable parameters ("Murl 1" to "Murl 8"). Its name carries the label
// of the block parameter it drives; hosts read the name on any thread, so the label has its own lock.
#include <juce_audio_processors/juce_audio_processors.h>

namespace veskmurl::plugin {

class MurlParameter : public juce::AudioParameterFloat
{
public:
    /// Slot 1 to 8: id "murl<slot>" (version hint 1), name "Murl <slot>", range 0 to 1, default 0.
    explicit MurlParameter(int slot);
    ~MurlParameter() override;

    /// "Murl <slot>", or "Murl <slot> · <label>" while mapped; cut to maximumStringLength. Any thread.
    juce::String getName(int maximumStringLength) const override;

    /// Sets the target label (empty while unmapped); true when it differs from the one before.
    /// Any thread.
    bool setTargetLabel(const juce::String& label);

    int getSlot() const noexcept { return slot; }

private:
    const int slot;
    juce::String targetLabel;
    juce::CriticalSection labelLock;
};

} // namespace veskmurl::plugin
