#pragma once
// Runs JUCE's message loop by hand in tests. A test never stops the loop: once a loop was
// stopped, JUCE posts no message at all (no timer, no callAsync) for the rest of the program.
#include <juce_events/juce_events.h>

namespace juce {
// The message loop's single step (the plug-in builds have no modal loops that would wrap it).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace veskmurl::plugin::test {

/// Dispatches messages until `done` holds or `timeoutMs` have passed (a bound, not a measurement).
template <typename Predicate>
inline void dispatchMessagesUntil(Predicate done, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!done() && juce::Time::getMillisecondCounter() < deadline)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

} // namespace veskmurl::plugin::test
