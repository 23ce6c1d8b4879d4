/*
 * Converts between the live state and the text a host stores. Writing adds the "plugin" key to a
 * copy of the document; reading checks limits, parses, sanitises, then moves that key's contents
 * into RestoredState and removes it. Failures on the reading side give an empty result.
 */
#include "PluginState.h"

#include <veskmurl/JsonLimits.h>
#include <veskmurl/Patch.h>

namespace veskmurl::plugin {

std::string writePluginState(const Json& document, const std::array<float, kMurlParameterCount>& murl,
                             int powerMode)
{
    Json copy = document.is_object() ? document : Json::object();
    Json values = Json::array();
    for (const float v : murl)
        values.push_back(static_cast<double>(v));
    // Replaces a "plugin" key the document might already have.
    copy["plugin"] = { { "murl", std::move(values) }, { "powerMode", powerMode == 2 ? 2 : 1 } };
    // A host must never see an exception from saving: text that is not valid UTF-8 (a file name
    // from an odd file system, say) is written with replacement characters.
    return copy.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<RestoredState> readPluginState(const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return std::nullopt;
    const auto* begin = static_cast<const char*>(data);
    // Checked before parsing, so text over the limits is never built into a tree.
    if (!jsonWithinLimits(std::string_view(begin, size)))
        return std::nullopt;
    Json parsed = Json::parse(begin, begin + size, nullptr, false, false);
    if (parsed.is_discarded())
        return std::nullopt;
    Json document = sanitizePatch(std::move(parsed));
    if (!document.is_object())
        return std::nullopt;

    RestoredState state;
    if (document.contains("plugin"))
    {
        state.hasPlugin = true;
        const Json& plugin = document["plugin"];
        if (plugin.contains("murl"))
        {
            const Json& murl = plugin["murl"];
            // Entries past the eighth are ignored. A missing or non-numeric one leaves its slot
            // empty, which setStateInformation takes as no change.
            for (std::size_t i = 0; i < murl.size() && i < static_cast<std::size_t>(kMurlParameterCount); ++i)
                if (isJsonNumber(murl[i]))
                    state.murl[i] = murl[i].get<float>();
        }
        const Json mode = plugin.contains("powerMode") ? plugin["powerMode"] : Json(1);
        state.powerMode = (mode.get<double>() == 2.0) ? 2 : 1;
        // Must follow the last use of plugin and murl, which refer into document.
        document.erase("plugin");
    }
    state.document = std::move(document);
    return state;
}

} // namespace veskmurl::plugin
