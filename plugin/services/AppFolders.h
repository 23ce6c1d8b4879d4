#pragma once
// The user's folders that every deliverable shares: the music folder's "VeskMurl" folder for
// patches, recordings and generated samples, and the configuration folder "VeskMurl" for the
// settings, the account and the browser profile. Both follow the XDG folders of the current HOME.
#include <juce_core/juce_core.h>

namespace veskmurl::plugin {

/// "VeskMurl" inside the user's music folder; created when missing (a failure is ignored).
juce::File appFolder();

/// "Patches" inside appFolder(); both created when missing each time it is asked for.
juce::File patchFolder();

/// "VeskMurl" inside the user's configuration folder (~/.config/VeskMurl); created when missing.
juce::File userConfigFolder();

} // namespace veskmurl::plugin
