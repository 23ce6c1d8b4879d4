// Fuzz target: a patch document from outside, as the processor loads it (limits, parse, type
// sanitiser, loader), then the engines built and rendered for a few blocks.
#include "FuzzSupport.h"
#include "veskmurl/JsonLimits.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace veskmurl;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!jsonWithinLimits(text))
        return 0;
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded())
        return 0;
    document = plugin::sanitizePatch(std::move(document));
    if (!document.is_object())
        return 0;

    patch::Loaded loaded;
    std::string error;
    if (!patch::parsePatch(document, loaded, error))
        return 0;
    // The input's length picks the rate, so both the smallest pools and the usual ones are met.
    const int32_t rate = size % 2 == 0 ? 48000 : 8000;
    fuzz::BuiltPatch built = fuzz::buildPatch(loaded, rate);
    if (built.top == nullptr)
        return 0;
    fuzz::renderChecked(*built.top, 2048, 512);
    return 0;
}
