/*
 * Reads named fields out of a page event's payload and converts values between juce::var and the
 * JSON library. Every read goes through field(), so a payload that is not an object acts like one
 * whose fields are all missing. The two JSON types are converted through text in both directions.
 */
#include "PayloadFields.h"

#include <veskmurl/Convert.h>
#include <veskmurl/JsonLimits.h>

namespace veskmurl::plugin::payload {
namespace {

// The pointer refers into the payload's own properties, so use it only while the payload lives. A
// field that is present but null still gives a pointer, and the caller's fallback is then not
// used.
const juce::var* field(const juce::var& payload, const char* name)
{
    auto* object = payload.getDynamicObject();
    return object != nullptr ? object->getProperties().getVarPointer(name) : nullptr;
}

} // namespace

int readInt(const juce::var& payload, const char* name, int fallback)
{
    const auto* value = field(payload, name);
    if (value == nullptr)
        return fallback;
    if (value->isDouble())
        return dsp::saturatingTrunc<int32_t>(static_cast<double>(*value));
    // Goes through a double so that it saturates: 3000000000 gives 2147483647, where a plain cast
    // to int would wrap.
    if (value->isInt64())
        return dsp::saturatingTrunc<int32_t>(static_cast<double>(static_cast<juce::int64>(*value)));
    return static_cast<int>(*value);
}

uint32_t readId(const juce::var& payload, const char* name)
{
    return static_cast<uint32_t>(readInt(payload, name, 0));
}

double readDouble(const juce::var& payload, const char* name, double fallback)
{
    const auto* value = field(payload, name);
    return value != nullptr ? static_cast<double>(*value) : fallback;
}

juce::String readText(const juce::var& payload, const char* name, const juce::String& fallback)
{
    const auto* value = field(payload, name);
    return value != nullptr ? value->toString() : fallback;
}

bool readFlag(const juce::var& payload, const char* name, bool fallback)
{
    const auto* value = field(payload, name);
    return value != nullptr ? static_cast<bool>(*value) : fallback;
}

nlohmann::json toJson(const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return nullptr;
    const auto text = juce::JSON::toString(value, true, 15).toStdString();
    if (!jsonWithinLimits(text))
        return nullptr;
    // With exceptions off, malformed text gives a discarded value, which becomes null here.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

nlohmann::json readJson(const juce::var& payload, const char* name)
{
    const auto* value = field(payload, name);
    return value != nullptr ? toJson(*value) : nlohmann::json();
}

juce::var fromJson(const nlohmann::json& value)
{
    // Invalid UTF-8 is replaced, since dump() would otherwise throw.
    return juce::JSON::fromString(juce::String::fromUTF8(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str()));
}

juce::String forLogLine(const juce::String& text, int maxChars)
{
    juce::String out;
    for (auto c : text)
    {
        // Only kept characters count: with maxChars 3, "a\nbcd" gives "abc".
        if (out.length() >= maxChars)
            break;
        if (c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0) && c != 0x2028 && c != 0x2029)
            out += c;
    }
    return out;
}

} // namespace veskmurl::plugin::payload
