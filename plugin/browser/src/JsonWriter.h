#pragma once
// Writes a juce::var as compact JSON text, quickly enough for snapshot-sized payloads at display
// rate. Doubles are written in their shortest form that reads back to the same value, except
// that a double holding a single-precision value exactly gets the shortest form that reads back
// to that single-precision value (0.1f is "0.1", not "0.10000000149011612"); integers as integers;
// non-finite numbers and undefined values as null; object properties holding methods or undefined
// values are left out. The text is also a valid JavaScript expression: U+2028 and U+2029 are
// escaped too.

#include <juce_core/juce_core.h>

#include <string>

namespace veskmurl::browser
{
void appendJson (std::string& out, const juce::var& value);
void appendJsonString (std::string& out, const juce::String& text);
} // namespace veskmurl::browser
