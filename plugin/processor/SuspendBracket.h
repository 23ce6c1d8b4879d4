#pragma once
// Keeps the audio callback out for a scope: suspendProcessing(true) on entry, and on exit the
// suspension state found on entry, so a bracket inside another one does not end the outer one.
#include <juce_audio_processors/juce_audio_processors.h>

namespace veskmurl::plugin {

class SuspendBracket
{
public:
    explicit SuspendBracket(juce::AudioProcessor& processorToSuspend)
        : processor(processorToSuspend), wasSuspended(processorToSuspend.isSuspended())
    {
        processor.suspendProcessing(true);
    }

    ~SuspendBracket() { processor.suspendProcessing(wasSuspended); }

    SuspendBracket(const SuspendBracket&) = delete;
    SuspendBracket& operator=(const SuspendBracket&) = delete;

private:
    juce::AudioProcessor& processor;
    const bool wasSuspended;
};

} // namespace veskmurl::plugin
