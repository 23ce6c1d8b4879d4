/*
 * Checks the text that doubles are formatted to, and that log lines reach a scoped writer only
 * while it exists.
 */
#include "processor/Log.h"

#include <gtest/gtest.h>

#include <vector>

using veskmurl::plugin::formatDecimal;

TEST(Log, FormatsDoublesWithTheShortestRoundTripText)
{
    // Whole values keep one decimal, so 48000.0 must not shorten to "48000".
    const std::vector<std::pair<double, const char*>> cases = {
        { 48000.0, "48000.0" }, { 44100.0, "44100.0" }, { 22050.5, "22050.5" }, { 0.0, "0.0" },
        { -3.0, "-3.0" },       { 0.1, "0.1" },         { 96000.25, "96000.25" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatDecimal(value), juce::String(text)) << value;
}

TEST(Log, LinesCarryThePrefixAndGoToTheInstalledWriter)
{
    // Outlives the capture, which fills it by reference.
    std::vector<juce::String> lines;
    {
        veskmurl::plugin::ScopedLogWriter capture([&](const juce::String& line) { lines.push_back(line); });
        veskmurl::plugin::logMessage("page: hello");
    }
    veskmurl::plugin::logMessage("after the capture ended"); // back to the debug output
    // A second entry would mean the ended capture still received messages.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "VeskMurl: page: hello");
}
