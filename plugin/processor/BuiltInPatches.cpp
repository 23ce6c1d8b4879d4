/*
 * Finds documents compiled into the binary by their original file name and copies them out as
 * text; the start and demo patches both go through this one lookup.
 */
#include "BuiltInPatches.h"

#include <BinaryData.h>

namespace veskmurl::plugin {
namespace {

constexpr const char* kInstrumentStartName = "plugin-start.patch.json";
constexpr const char* kEffectStartName = "fx.patch.json";
constexpr const char* kDemoName = "04-rotating-sequencer.veskmurl";

} // namespace

std::optional<std::string> builtInResourceText(const std::string& fileName)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (fileName != BinaryData::originalFilenames[i])
            continue;
        int size = 0;
        // BinaryData looks up by resource identifier, not file name, so index i links the two
        // parallel lists. An empty resource counts as not found.
        if (const char* data = BinaryData::getNamedResource(BinaryData::namedResourceList[i], size);
            data != nullptr && size > 0)
            return std::string(data, static_cast<std::size_t>(size));
    }
    return std::nullopt;
}

// Falls back to an empty JSON object, so callers get parseable text.
std::string initialPatchText(bool effectBuild)
{
    // Both documents are part of every build; their absence is a packaging fault.
    return builtInResourceText(effectBuild ? kEffectStartName : kInstrumentStartName).value_or("{}");
}

// Absence reaches the caller as nullopt, without a fallback.
std::optional<std::string> demoPatchText()
{
    return builtInResourceText(kDemoName);
}

} // namespace veskmurl::plugin
