// Entry point of the services tests: the whole run gets a fresh, empty HOME (so the music folder,
// ~/.config/VeskMurl and the trash are temporary), set before JUCE or GIO read it, and JUCE's
// GUI runtime is set up as in a standalone application (so that JUCE installs its X error handlers
// for the editor tests under a bare Xvfb).
#include "ServicesTestHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A child started by a test keeps the HOME its parent gave it.
    const bool child = std::getenv("VESKMURL_TEST_CHILD") != nullptr;
    const auto home = child ? juce::File() : veskmurl::test::makeTemporaryHome();
    int result = 0;
    {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    if (home != juce::File())
        home.deleteRecursively();
    return result;
}
