#pragma once
// JUCE's GUI runtime for test and benchmark programs: set up as in a standalone application (so
// JUCE installs its X error handlers; a bare Xvfb has no window manager and some of the atoms
// JUCE sets are missing there), but driven from main, so that waits can run the message loop
// without nesting inside a message callback.

#include <juce_gui_extra/juce_gui_extra.h>

namespace veskmurl::browser::testing
{
class JuceTestRuntime
{
public:
    JuceTestRuntime()
    {
        // JUCE treats the process as a standalone application while a factory is set.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    ~JuceTestRuntime() { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
} // namespace veskmurl::browser::testing
