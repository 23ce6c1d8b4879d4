/*
 * Builds browser component options by chained calls. Each method is const: it copies the whole
 * object, changes one setting in the copy and returns it, so the object it was called on stays as
 * it was. A caller therefore has to use the returned value, because a call whose result is dropped
 * has no effect.
 */
#include "veskmurl/browser/WebBrowserComponent.h"

namespace veskmurl::browser
{
using Options = WebBrowserComponent::Options;

Options Options::withBackend (Backend b) const
{
    auto copy = *this;
    copy.backend = b;
    return copy;
}

Options Options::withNativeIntegrationEnabled (bool enabled) const
{
    auto copy = *this;
    copy.nativeIntegration = enabled;
    return copy;
}

Options Options::withKeepPageLoadedWhenBrowserIsHidden() const
{
    auto copy = *this;
    copy.keepPageLoadedWhenHidden = true;
    return copy;
}

Options Options::withResourceProvider (ResourceProvider provider, std::optional<juce::String>) const
{
    auto copy = *this;
    copy.resourceProvider = std::move (provider);
    return copy;
}

Options Options::withEventListener (const juce::Identifier& eventId, EventListener listener) const
{
    auto copy = *this;
    // Appends rather than replaces, so two calls with the same eventId leave two entries, in call
    // order.
    copy.listeners.emplace_back (eventId, std::move (listener));
    return copy;
}

Options Options::withUserDataFolder (const juce::File& folder) const
{
    auto copy = *this;
    copy.userDataFolder = folder;
    return copy;
}

Options Options::withSharedStorageFile (const juce::File& file) const
{
    auto copy = *this;
    copy.sharedStorageFile = file;
    return copy;
}

Options Options::withDeveloperToolsEnvironmentVariable (const juce::String& name) const
{
    auto copy = *this;
    copy.developerToolsVariable = name;
    return copy;
}

Options Options::withLogger (Logger l) const
{
    auto copy = *this;
    copy.logger = std::move (l);
    return copy;
}

Options Options::withUncoveredCorner (int pixels) const
{
    auto copy = *this;
    // Negative sizes become 0, so -5 is stored as 0 while 12 stays 12.
    copy.uncoveredCorner = juce::jmax (0, pixels);
    return copy;
}

Options Options::withHelperExecutable (const juce::File& h) const
{
    auto copy = *this;
    copy.helper = h;
    return copy;
}
} // namespace veskmurl::browser
