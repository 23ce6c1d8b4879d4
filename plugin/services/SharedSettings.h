#pragma once
// The standalone window's settings (audio and MIDI devices, window position, last state) kept in
// the settings file that the usage statistics share, without either side overwriting the other:
// every change is written into the file as it is now, under the settings lock, and the usage keys
// are never part of this set.
#include <juce_data_structures/juce_data_structures.h>

#include <set>

namespace veskmurl::plugin {

class SharedSettings final : public juce::PropertySet
{
public:
    /// Loads every key of the settings file except the usage keys.
    SharedSettings();

    /// True for the keys that only the usage statistics write.
    static bool isUsageKey(const juce::String& key);

private:
    void propertyChanged() override;

    // Keys this set has held; one that is gone from it was removed and leaves the file too.
    std::set<juce::String> ownKeys;
};

} // namespace veskmurl::plugin
