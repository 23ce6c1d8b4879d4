#include "JsonWriter.h"

#include <charconv>
#include <cmath>

namespace veskmurl::browser
{
namespace
{
// Enough for the longest shortest-round-trip double ("-2.2250738585072014e-308").
constexpr int kNumberChars = 32;

void appendNumber (std::string& out, double value)
{
    if (! std::isfinite (value))
    {
        out += "null";
        return;
    }
    char buffer[kNumberChars];
    // A value that single precision holds exactly (engine state is single precision) is written
    // as the shortest text that reads back to that single-precision value: about half as long
    // and quicker to write and to parse than the shortest double text.
    const auto single = static_cast<float> (value);
    const auto result = static_cast<double> (single) == value ? std::to_chars (buffer, buffer + kNumberChars, single)
                                                              : std::to_chars (buffer, buffer + kNumberChars, value);
    out.append (buffer, result.ptr);
}

template <typename Integer>
void appendInteger (std::string& out, Integer value)
{
    char buffer[kNumberChars];
    const auto result = std::to_chars (buffer, buffer + kNumberChars, value);
    out.append (buffer, result.ptr);
}
} // namespace

void appendJsonString (std::string& out, const juce::String& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    for (; *p != 0; ++p)
    {
        const auto c = *p;
        switch (c)
        {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        if (c < 0x20)
        {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        else if (c == 0xe2 && p[1] == 0x80 && (p[2] == 0xa8 || p[2] == 0xa9))
        {
            // U+2028 and U+2029 end a line in older JavaScript parsers.
            out += p[2] == 0xa8 ? "\\u2028" : "\\u2029";
            p += 2;
        }
        else
            out += static_cast<char> (c);
    }
    out += '"';
}

void appendJson (std::string& out, const juce::var& value)
{
    // Doubles first: the bulk of large payloads.
    if (value.isDouble())
        appendNumber (out, static_cast<double> (value));
    else if (value.isInt())
        appendInteger (out, static_cast<int> (value));
    else if (value.isInt64())
        appendInteger (out, static_cast<juce::int64> (value));
    else if (value.isBool())
        out += static_cast<bool> (value) ? "true" : "false";
    else if (value.isString())
        appendJsonString (out, value.toString());
    else if (const auto* array = value.getArray())
    {
        out += '[';
        bool first = true;
        for (const auto& item : *array)
        {
            if (! first)
                out += ',';
            first = false;
            appendJson (out, item);
        }
        out += ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        out += '{';
        bool first = true;
        for (const auto& property : object->getProperties())
        {
            if (property.value.isMethod() || property.value.isUndefined())
                continue;
            if (! first)
                out += ',';
            first = false;
            appendJsonString (out, property.name.toString());
            out += ':';
            appendJson (out, property.value);
        }
        out += '}';
    }
    else
        out += "null";
}
} // namespace veskmurl::browser
