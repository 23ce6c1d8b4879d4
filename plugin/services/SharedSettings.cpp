/*
 * The set is a copy of the file taken at construction, and each later change is merged back into a
 * freshly opened file. Lock and file are locals in that order, so the file is closed before the
 * lock is released.
 */
#include "SharedSettings.h"

#include "Telemetry.h"

namespace veskmurl::plugin {

SharedSettings::SharedSettings()
{
    const juce::InterProcessLock::ScopedLockType settingsHeld(telemetry::settingsLock());
    juce::PropertiesFile file(telemetry::settingsFile(), telemetry::settingsOptions());
    const auto& stored = file.getAllProperties();
    auto& own = getAllProperties();
    for (int i = 0; i < stored.size(); ++i)
    {
        const auto key = stored.getAllKeys()[i];
        if (isUsageKey(key))
            continue;
        own.set(key, stored.getAllValues()[i]); // directly: loading is not a change
        ownKeys.insert(key);
    }
}

bool SharedSettings::isUsageKey(const juce::String& key)
{
    return key == "usageStats" || key == "installId" || key == "lastPing";
}

void SharedSettings::propertyChanged()
{
    const juce::InterProcessLock::ScopedLockType settingsHeld(telemetry::settingsLock());
    juce::PropertiesFile file(telemetry::settingsFile(), telemetry::settingsOptions());
    const auto& own = getAllProperties();
    for (int i = 0; i < own.size(); ++i)
    {
        const auto key = own.getAllKeys()[i];
        ownKeys.insert(key);
        file.setValue(key, own.getAllValues()[i]);
    }
    // Only keys this set once held are candidates for removal; usage keys or keys another process
    // added are absent here too, but must stay in the file.
    for (const auto& key : ownKeys)
        if (!own.containsKey(key))
            file.removeValue(key);
    file.saveIfNeeded();
}

} // namespace veskmurl::plugin
