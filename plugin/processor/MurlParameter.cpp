/*
 * Builds a host parameter with a fixed id and a changing display name, composed at each getName
 * call from the slot and the current label.
 */
#include "MurlParameter.h"

namespace veskmurl::plugin {

MurlParameter::MurlParameter(int slotNumber)
    : juce::AudioParameterFloat(juce::ParameterID("murl" + juce::String(slotNumber), 1),
                                "Murl " + juce::String(slotNumber), juce::NormalisableRange<float>(0.0f, 1.0f),
                                0.0f),
      slot(slotNumber)
{
}

MurlParameter::~MurlParameter() = default;

juce::String MurlParameter::getName(int maximumStringLength) const
{
    juce::String text = "Murl " + juce::String(slot);
    {
        const juce::ScopedLock lock(labelLock);
        // The bytes are the UTF-8 form of the middle dot.
        if (targetLabel.isNotEmpty())
            text << " " << juce::String(juce::CharPointer_UTF8("\xc2\xb7")) << " " << targetLabel;
    }
    // A negative length gives an empty name; "Murl 3 · Gain" cut to 6 is "Murl 3".
    return text.substring(0, juce::jmax(0, maximumStringLength));
}

bool MurlParameter::setTargetLabel(const juce::String& newLabel)
{
    const juce::ScopedLock lock(labelLock);
    if (targetLabel == newLabel)
        return false;
    targetLabel = newLabel;
    return true;
}

} // namespace veskmurl::plugin
