// The JSON text of native-to-page payloads: exact numbers, escapes that keep it valid JSON and
// valid JavaScript, and structures that read back the same through juce::JSON.

#include "JsonWriter.h"

#include <gtest/gtest.h>

#include <limits>

namespace veskmurl::browser
{
namespace
{
// appendJson() adds to the end of the string, so each value starts from an empty one.
std::string write (const juce::var& v)
{
    std::string out;
    appendJson (out, v);
    return out;
}

TEST (JsonWriter, ScalarsAreWrittenExactly)
{
    // A double that holds a float's value gets the shortest text for that float: 0.1f widens to
    // about 0.100000001490116 and is still written as 0.1. Whole doubles lose their fraction,
    // negative zero keeps its sign, and NaN and infinity, which JSON cannot express, become null.
    // U+2028 and U+2029 are escaped because older JavaScript takes them for line ends inside a
    // string literal; other non-ASCII text stays UTF-8.
    const std::vector<std::pair<juce::var, std::string>> cases {
        { juce::var (0), "0" },
        { juce::var (-17), "-17" },
        { juce::var (std::numeric_limits<int>::min()), "-2147483648" },
        { juce::var (juce::int64 { 1 } << 53), "9007199254740992" },
        { juce::var (2.5), "2.5" },
        { juce::var (2.0), "2" },
        { juce::var (0.1), "0.1" },
        { juce::var (1.0 / 3.0), "0.3333333333333333" },
        { juce::var (static_cast<double> (0.1f)), "0.1" },
        { juce::var (static_cast<double> (1.0f / 3.0f)), "0.33333334" },
        { juce::var (1e300), "1e+300" },
        { juce::var (-0.0), "-0" },
        { juce::var (std::numeric_limits<double>::quiet_NaN()), "null" },
        { juce::var (std::numeric_limits<double>::infinity()), "null" },
        { juce::var (true), "true" },
        { juce::var(), "null" },
        { juce::var ("plain"), "\"plain\"" },
        { juce::var ("q\"b\\n\nr\rt\tc\x01"), R"("q\"b\\n\nr\rt\tc\u0001")" },
        { juce::var (juce::String::fromUTF8 ("\xc3\xbc \xe2\x80\xa8 \xe2\x80\xa9 \xf0\x9f\x8e\xb5")), "\"\xc3\xbc \\u2028 \\u2029 \xf0\x9f\x8e\xb5\"" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (write (value), text) << juce::JSON::toString (value);
}

TEST (JsonWriter, StructuresReadBackTheSame)
{
    auto* inner = new juce::DynamicObject();
    inner->setProperty ("list", juce::Array<juce::var> { 1, 2.25, "x", juce::var(), juce::Array<juce::var>() });
    inner->setProperty ("empty", juce::var (new juce::DynamicObject()));
    auto* outer = new juce::DynamicObject();
    outer->setProperty ("inner", juce::var (inner));
    outer->setProperty ("key \"quoted\"", false);
    // An undefined property is left out together with its key, whereas the void var in the list
    // above is written as null.
    outer->setProperty ("skipped", juce::var::undefined());
    const juce::var value (outer);

    const auto text = write (value);
    EXPECT_EQ (text, R"({"inner":{"list":[1,2.25,"x",null,[]],"empty":{}},"key \"quoted\"":false})");
    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())), parsed).wasOk());
    // Whole numbers come back as int and fractions as double, so the types survive as well as the
    // values.
    EXPECT_TRUE (parsed["inner"]["list"][0].isInt());
    EXPECT_TRUE (parsed["inner"]["list"][1].isDouble());
    // JUCE's single-line form puts a space after colons and commas, hence the difference from the
    // text above.
    EXPECT_EQ (juce::JSON::toString (parsed, true), R"({"inner": {"list": [1, 2.25, "x", null, []], "empty": {}}, "key \"quoted\"": false})");
}
} // namespace
} // namespace veskmurl::browser
