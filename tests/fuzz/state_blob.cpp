// Fuzz target: a host state blob, read as the processor restores it (limits, parse, type sanitiser,
// plug-in fields), loaded into engines and rendered, then saved and restored again: the saved blob
// must restore to the same document.
#include "FuzzSupport.h"
#include "processor/PluginState.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace veskmurl;
    auto restored = plugin::readPluginState(data, size);
    if (!restored)
        return 0;

    patch::Loaded loaded;
    std::string error;
    if (patch::parsePatch(restored->document, loaded, error))
    {
        fuzz::BuiltPatch built = fuzz::buildPatch(loaded, 8000);
        if (built.top != nullptr)
            fuzz::renderChecked(*built.top, 2048, 256);
    }

    std::array<float, plugin::kMurlParameterCount> murl {};
    for (size_t i = 0; i < murl.size(); ++i)
        murl[i] = restored->murl[i].value_or(0.0f);
    const std::string saved = plugin::writePluginState(restored->document, murl, restored->powerMode);
    auto again = plugin::readPluginState(saved.data(), saved.size());
    if (!again || again->document != restored->document || again->powerMode != restored->powerMode)
    {
        std::fprintf(stderr, "a saved state does not restore to what was saved\n");
        std::abort();
    }
    return 0;
}
