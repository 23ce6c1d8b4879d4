#pragma once
// A minimal XDND drag source for tests: drops a list of files on an X window at a point on the
// screen, the way a file manager does, speaking the protocol over its own display connection.

#include <juce_core/juce_core.h>

#include <memory>

namespace veskmurl::browser::testing
{
class XdndSource
{
public:
    XdndSource();
    ~XdndSource();

    bool isOpen() const;

    enum class Step
    {
        entering,
        waitingForStatus,
        dropping,
        finished,
        refused,
    };

    // Starts a drop of files on target at the root coordinates (x, y).
    void start (unsigned long target, const juce::StringArray& files, int x, int y);

    // Handles what arrived on the source's connection; call while the message loop runs.
    Step poll();

    // The first child of an X window, or 0.
    static unsigned long firstChildWindow (unsigned long window);

private:
    struct State;
    std::unique_ptr<State> state;
};
} // namespace veskmurl::browser::testing
