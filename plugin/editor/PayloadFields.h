#pragma once
// Reading the fields of a page event's payload: each field by name, with the default used when it
// is absent. Numbers are read as signed 32-bit integers (a fraction is cut toward zero, values out
// of range saturate) unless read as doubles; other JSON types go through juce::var's conversions.
#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace veskmurl::plugin::payload {

int readInt(const juce::var& payload, const char* name, int fallback);
double readDouble(const juce::var& payload, const char* name, double fallback);
juce::String readText(const juce::var& payload, const char* name, const juce::String& fallback = {});
bool readFlag(const juce::var& payload, const char* name, bool fallback);
/// A block or stage id (unsigned; a negative number names no block). Default 0.
uint32_t readId(const juce::var& payload, const char* name);

/// A var as a value of the JSON library, through its one-line JSON text; a missing value (void)
/// is JSON null, and so is text beyond the depth and size limits of outside JSON.
nlohmann::json toJson(const juce::var& value);

/// The field `name` as a value of the JSON library (null when absent).
nlohmann::json readJson(const juce::var& payload, const char* name);

/// Compact JSON text of the JSON library as a var (fields then come out in alphabetical order).
juce::var fromJson(const nlohmann::json& value);

/// Text from the page made safe for one log line: control characters removed, at most maxChars.
juce::String forLogLine(const juce::String& text, int maxChars = 32);

} // namespace veskmurl::plugin::payload
