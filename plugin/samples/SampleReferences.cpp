/*
 * Holds the rules that tie sample references to blocks in a JSON document. Some functions decide
 * whether a reference can be loaded and how many bytes to fetch; others write a finished load's
 * display fields and region into a block's parameters. Pruning gathers the track names used by
 * blocks and then drops the references nobody names. Malformed JSON is mostly skipped by type
 * checks rather than reported.
 */
#include "SampleReferences.h"

#include "JsonFields.h"

#include <veskmurl/Catalogue.h>
#include <veskmurl/Convert.h>

#include <cmath>
#include <set>

namespace veskmurl::plugin {
namespace {

using Json = nlohmann::json;

constexpr double kConvolverSeconds = 2.5;  // an impulse response needs no more
constexpr double kPreviewSlackSeconds = 0.5;
constexpr double kPreviewBytesPerSecond = 40000.0; // a high-quality preview's rate, generously

bool isNumber(const Json& value) { return value.is_number(); }

void collectTracks(const Json& blocks, std::set<std::string>& tracks)
{
    if (!blocks.is_array())
        return;
    for (const auto& block : blocks)
        if (block.is_object())
            if (const auto params = block.find("params"); params != block.end() && params->is_object())
                if (const auto track = params->find("track"); track != params->end() && track->is_string())
                    tracks.insert(track->get<std::string>());
}

} // namespace

int64_t previewByteBudget(std::string_view type, double seconds)
{
    // Written as a negated comparison so that NaN also counts as no length.
    if (!(seconds > 0.0) && type != "fx.convolver")
        return 0;
    const double length = seconds > 0.0 ? seconds : kConvolverSeconds;
    // A length of 3 s gives 3.5 * 40,000 = 140,000 bytes; a convolver without a length gives 3.0 *
    // 40,000 = 120,000.
    return dsp::saturatingTrunc<int64_t>(std::ceil((length + kPreviewSlackSeconds) * kPreviewBytesPerSecond));
}

bool isMakerFileServerTrack(std::string_view track)
{
    const std::string_view secure = dsp::makerFileHost;
    const std::string_view secureScheme = "https://";
    // A track shorter than the prefix yields a shorter piece, which simply compares unequal.
    if (track.substr(0, secure.size()) == secure)
        return true;
    if (secure.substr(0, secureScheme.size()) != secureScheme)
        return false;
    // The plain address is derived from the secure one by swapping the scheme, so both forms
    // follow the single constant.
    const std::string plain = "http://" + std::string(secure.substr(secureScheme.size()));
    return track.substr(0, plain.size()) == plain;
}

bool isLoadableFreesoundRef(const Json& ref)
{
    return fieldIs(ref, "id", [](const Json& id) { return id.is_number_integer(); })
           && fieldIs(ref, "preview", [](const Json& preview) { return preview.is_string(); });
}

bool isLoadableFileRef(const Json& ref)
{
    if (!ref.is_object())
        return false;
    bool named = false;
    for (const char* key : { "path", "name" })
        if (const auto it = ref.find(key); it != ref.end())
        {
            // One field of the wrong type rejects the whole reference, even when the other is a
            // usable text.
            if (!it->is_string())
                return false;
            named = true;
        }
    return named;
}

void copyTrackDisplay(Json& params, const Json& display)
{
    if (!display.is_object())
        return;
    // A key that `display` lacks leaves the value in `params` as it was.
    for (const char* key : { "trackName", "user", "permalink" })
        if (const auto it = display.find(key); it != display.end())
            params[key] = *it;
}

void applyLoadedRegion(Json& params, std::string_view type, double duration, bool resetRegion)
{
    if (type == "source.sample" || type == "source.recorder" || type == "source.sample-gen")
    {
        // An end position of 0 counts as no region. The type check guards the conversion to
        // double, which would throw on a text.
        const bool keep = !resetRegion && fieldIs(params, "endPosition", isNumber) && params["endPosition"].get<double>() > 0.0;
        if (keep)
            return;
        params["startPosition"] = 0.0;
        params["endPosition"] = duration;
        // For a 4 s sample the loop runs from 2 to 4 s, or from 0 to 4 s for sample-gen.
        params["loopStart"] = type == "source.sample-gen" ? 0.0 : duration / 2.0;
        params["loopEnd"] = duration;
        // Without a reset the playing direction stays as set, even when the region is filled in.
        if (resetRegion)
            params["reverse"] = false;
    }
    else if (type == "source.granular")
    {
        // Unlike the end position above, a stored region of 0 is a valid number and is kept.
        if (resetRegion || !fieldIs(params, "region", isNumber))
            params["region"] = duration / 2.0;
    }
}

void pruneSampleRefs(Json& document)
{
    auto refs = document.find("refs");
    if (refs == document.end() || !refs->is_object())
        return;
    // Names from top-level blocks and from every macro must all be gathered before the first
    // erase, or a reference used only inside a macro would be lost.
    std::set<std::string> tracks;
    if (const auto blocks = document.find("blocks"); blocks != document.end())
        collectTracks(*blocks, tracks);
    if (const auto macros = document.find("macros"); macros != document.end() && macros->is_array())
        for (const auto& macro : *macros)
            if (macro.is_object())
                if (const auto blocks = macro.find("blocks"); blocks != macro.end())
                    collectTracks(*blocks, tracks);
    // Erasing invalidates the current iterator, so the loop continues from the one erase returns.
    for (auto it = refs->begin(); it != refs->end();)
        it = tracks.count(it.key()) != 0 ? std::next(it) : refs->erase(it);
}

Json sampleStatusParams(const Json& block)
{
    if (!block.is_object())
        return nullptr;
    const auto params = block.find("params");
    if (params == block.end() || !params->is_object())
        return nullptr;
    // Starts as an object, so parameters with none of these keys give {} and stay distinct from
    // the null above.
    Json out = Json::object();
    for (const char* key : { "track", "trackName", "user", "permalink", "startPosition", "endPosition", "loopStart",
                             "loopEnd", "reverse", "region" })
        if (const auto it = params->find(key); it != params->end())
            out[key] = *it;
    return out;
}

} // namespace veskmurl::plugin
