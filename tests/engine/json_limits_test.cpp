/*
 * Checks how a text is accepted or refused by its bracket depth and its length. The inputs are
 * built in code to sit exactly on a limit or just past it.
 */
#include <veskmurl/JsonLimits.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nested(int depth, char open = '[', char close = ']')
{
    return std::string(static_cast<size_t>(depth), open) + std::string(static_cast<size_t>(depth), close);
}

TEST(JsonLimits, DepthIsCountedOutsideStringsOnly)
{
    struct Case { std::string text; bool accepted; };
    // An enclosing object counts as a level: 1 + 63 = 64 is accepted, 1 + 64 = 65 is refused.
    const Case cases[] = {
        { "{}", true },
        { nested(64), true },
        { nested(65), false },
        { nested(200000), false },
        { "{\"a\":" + nested(63) + "}", true },
        { "{\"a\":" + nested(64) + "}", false },
        { "\"" + std::string(1000, '[') + "\"", true },          // brackets inside a string
        { "[\"\\\"" + std::string(100, '{') + "\"]", true },     // an escaped quote keeps the string open
        { "]]]]" + nested(64), true },                          // stray closers do not go below zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(veskmurl::jsonWithinLimits(c.text), c.accepted) << c.text.substr(0, 80);
}

TEST(JsonLimits, SizeLimit)
{
    // Blanks alone are not valid JSON, yet they pass: only the limits are judged, and the size
    // limit is inclusive.
    const std::string text(1025, ' ');
    EXPECT_TRUE(veskmurl::jsonWithinLimits(text, 64, 1025));
    EXPECT_FALSE(veskmurl::jsonWithinLimits(text, 64, 1024));
}

} // namespace
