#pragma once
// The one log function of the native side: each call writes one line "VeskMurl: " + text to the
// system's debug output (on Linux JUCE writes it to stderr). Tests replace the writer to read lines.
#include <juce_core/juce_core.h>

#include <functional>

namespace veskmurl::plugin {

/// Writes one debug-output line "VeskMurl: " followed by `text`. Any thread; one call per line.
void logMessage(const juce::String& text);

/// Where finished log lines go. The default hands them to juce::Logger::outputDebugString.
using LogWriter = std::function<void(const juce::String& line)>;

/// Replaces the writer for as long as the object lives (tests); the previous writer comes back after.
class ScopedLogWriter
{
public:
    explicit ScopedLogWriter(LogWriter writer);
    ~ScopedLogWriter();
    ScopedLogWriter(const ScopedLogWriter&) = delete;
    ScopedLogWriter& operator=(const ScopedLogWriter&) = delete;

private:
    LogWriter previous;
};

/// A double as the log lines show it: the shortest text that reads back as the same value, with
/// ".0" after an integral value (48000.0, 44100.0, 22050.5).
juce::String formatDecimal(double value);

} // namespace veskmurl::plugin
