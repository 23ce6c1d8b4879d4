/*
 * Builds the merged document in a copy, so neither input changes. Opening overwrites or erases the
 * patch's own keys, while inserting appends to arrays and fills gaps; both end by dropping an
 * empty refs. Top-level keys not named in this code pass through from the old document.
 */
#include "PatchMerge.h"

namespace veskmurl::plugin {
namespace {

bool has(const Json& object, const char* key)
{
    return object.is_object() && object.contains(key);
}

void appendArray(Json& result, const Json& incoming, const char* key)
{
    if (!has(incoming, key) || !incoming[key].is_array())
        return;
    if (!has(result, key) || !result[key].is_array())
        result[key] = Json::array();
    for (const auto& element : incoming[key])
        result[key].push_back(element);
}

} // namespace

Json mergePatch(const Json& document, const Json& incoming, bool open)
{
    Json result = document.is_object() ? document : Json::object();
    // The const subscript requires the key to exist, so has() is asked first.
    const Json blocks = has(incoming, "blocks") ? incoming["blocks"] : Json::array();
    const Json refs = has(incoming, "refs") ? incoming["refs"] : Json::object();

    if (open)
    {
        result["blocks"] = blocks;
        result["refs"] = refs;
        result.erase("automation");
        for (const char* key : { "tempo", "connectionOrder", "view", "labels", "macros" })
        {
            // A key the opened patch lacks is erased, so that nothing of the previous patch
            // lingers.
            if (has(incoming, key))
                result[key] = incoming[key];
            else
                result.erase(key);
        }
    }
    else
    {
        if (!has(result, "blocks") || !result["blocks"].is_array())
            result["blocks"] = Json::array();
        if (blocks.is_array())
            for (const auto& block : blocks)
                result["blocks"].push_back(block);

        if (!has(result, "refs") || !result["refs"].is_object())
            result["refs"] = Json::object();
        if (refs.is_object())
            for (auto it = refs.begin(); it != refs.end(); ++it)
                if (!result["refs"].contains(it.key()))
                    result["refs"][it.key()] = it.value();

        // Tempo, view and connection order of an inserted patch are ignored.
        appendArray(result, incoming, "labels");
        appendArray(result, incoming, "macros");
    }

    if (has(result, "refs"))
    {
        // r refers into result and must not be used after the erase.
        const Json& r = result["refs"];
        if (r.is_null() || ((r.is_object() || r.is_array()) && r.empty()))
            result.erase("refs");
    }
    return result;
}

} // namespace veskmurl::plugin
