#pragma once
// A test program's user folders: HOME and the XDG data and config folders in a fresh folder of
// this run, around JUCE's GUI runtime.
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <functional>

namespace veskmurl::plugin::test {

/// Runs `body` inside JUCE's GUI runtime set up as in a standalone application (so that JUCE
/// installs its X error handlers: a bare Xvfb has no window manager and lacks some atoms JUCE
/// sets), with the web view's profile, the settings and the user's files in a fresh folder, not
/// the user's.
inline int runWithGuiInFreshUserFolders(const char* name, const std::function<int()>& body)
{
    // CTest runs each test in a process of its own, several at once: a name unique to this process
    // keeps one from taking (and at its end deleting) another's folder.
    const auto data = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile(juce::String(name) + "-" + juce::Uuid().toString());
    data.createDirectory();
    setenv("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", data.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    setenv("HOME", data.getFullPathName().toRawUTF8(), 1);
    int result = 0;
    {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        const juce::ScopedJuceInitialiser_GUI juce;
        result = body();
    }
    data.deleteRecursively();
    return result;
}

} // namespace veskmurl::plugin::test
