// Block keys and sample keys as the document names blocks.
#include "veskmurl/Patch.h"

namespace veskmurl::patch {

// Splits at the first slash only: "a/b/c" gives stage "a" and block "b/c". The parts are views
// into the argument, which must outlive them.
SampleKeyParts splitSampleKey(std::string_view sampleKey)
{
    const auto slash = sampleKey.find('/');
    if (slash == std::string_view::npos)
        return { false, {}, sampleKey };
    return { true, sampleKey.substr(0, slash), sampleKey.substr(slash + 1) };
}

// Inverse of splitSampleKey as long as the stage key holds no slash.
std::string makeSampleKey(std::string_view stageKey, std::string_view blockKey)
{
    if (stageKey.empty())
        return std::string(blockKey);
    std::string key;
    key.reserve(stageKey.size() + 1 + blockKey.size());
    key.append(stageKey).append(1, '/').append(blockKey);
    return key;
}

std::string defaultBlockKey(uint32_t engineId) { return "b" + std::to_string(engineId); }

} // namespace veskmurl::patch
