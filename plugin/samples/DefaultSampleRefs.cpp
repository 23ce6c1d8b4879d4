/*
 * Keeps a fixed table of Freesound sounds keyed by block type and turns an entry into the same
 * JSON reference form that other Freesound loads use. The display text is then derived from such a
 * reference, with absent fields read as empty text.
 */
#include "DefaultSampleRefs.h"

#include "JsonFields.h"

#include <juce_core/juce_core.h>

namespace veskmurl::plugin {
namespace {

struct DefaultRef
{
    std::string_view blockType;
    int id;
    std::string_view name;
    std::string_view username;
    double duration;
    std::string_view preview;
};

// Both are CC0 sounds on Freesound. The uploaders' names are not recorded here, so the page shows
// no author for them.
constexpr std::string_view kLicense = "CC0";
constexpr std::string_view kLicenseUrl = "https://creativecommons.org/publicdomain/zero/1.0/";
constexpr DefaultRef kDefaults[] = {
    { "source.sample", 223835, "[Synth] ambient key", "", 7.68, "https://cdn.freesound.org/previews/223/223835-hq.mp3" },
    { "source.granular", 191167, "Piano drone", "", 14.8608, "https://cdn.freesound.org/previews/191/191167-hq.mp3" },
};

std::string pageAddress(int id)
{
    return "https://freesound.org/s/" + std::to_string(id) + "/";
}

} // namespace

nlohmann::json defaultSampleRef(std::string_view blockType)
{
    for (const auto& entry : kDefaults)
        if (entry.blockType == blockType)
            return { { "provider", "freesound" },
                     { "id", entry.id },
                     { "name", entry.name },
                     { "username", entry.username },
                     { "license", kLicense },
                     { "licenseUrl", kLicenseUrl },
                     { "duration", entry.duration },
                     { "preview", entry.preview },
                     { "url", pageAddress(entry.id) } };
    // Becomes a JSON null, which restoreSample tells from a reference with is_object().
    return nullptr;
}

nlohmann::json defaultTrackDisplay(const nlohmann::json& ref)
{
    // Works on decoded characters rather than bytes, so the cut cannot split a UTF-8 sequence.
    // "[Synth] ambient key" becomes "[SYNTH] AMBIENT KEY", 19 characters, and is not cut.
    const auto name = juce::String::fromUTF8(stringField(ref, "name").c_str()).toUpperCase().substring(0, 30);
    return { { "trackName", name.toStdString() }, { "user", stringField(ref, "username") }, { "permalink", stringField(ref, "url") } };
}

} // namespace veskmurl::plugin
