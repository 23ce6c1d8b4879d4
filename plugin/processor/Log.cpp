#include "Log.h"

#include <charconv>
#include <mutex>

namespace veskmurl::plugin {
namespace {

std::mutex& writerMutex()
{
    static std::mutex mutex;
    return mutex;
}

LogWriter& currentWriter()
{
    static LogWriter writer;
    return writer;
}

} // namespace

void logMessage(const juce::String& text)
{
    const juce::String line = "VeskMurl: " + text;
    // The lock keeps a writer from being swapped out while a line is being written, and keeps the
    // lines of different threads whole.
    const std::lock_guard<std::mutex> lock(writerMutex());
    if (auto& writer = currentWriter())
        writer(line);
    else
        juce::Logger::outputDebugString(line);
}

ScopedLogWriter::ScopedLogWriter(LogWriter writer)
{
    const std::lock_guard<std::mutex> lock(writerMutex());
    previous = std::move(currentWriter());
    currentWriter() = std::move(writer);
}

ScopedLogWriter::~ScopedLogWriter()
{
    const std::lock_guard<std::mutex> lock(writerMutex());
    currentWriter() = std::move(previous);
}

juce::String formatDecimal(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    std::string out(text, result.ptr);
    if (out.find_first_of(".eEn") == std::string::npos) // no fraction, exponent, inf or nan
        out += ".0";
    return juce::String(out);
}

} // namespace veskmurl::plugin
