// The type sanitiser for documents from outside. It only removes: a key of the wrong JSON type goes,
// an element of the wrong shape is dropped, nothing is converted or filled in.
#include <nlohmann/json.hpp>

#include "veskmurl/Patch.h"

namespace veskmurl::plugin {

using nlohmann::json;

// Prunes a patch document from the root down and returns what is left. The type tests are handed
// to eraseUnless, which drops one mistyped key, and the element rules to filterArray, which
// rebuilds an array from the elements its rule accepts. A rule may also trim the element it
// accepts, so one pass both filters and cleans. Keys that no rule names pass through unchanged.
bool isJsonString(const json& value) { return value.is_string(); }
bool isJsonNumber(const json& value) { return value.is_number(); } // integer, unsigned or float; not boolean
bool isJsonObject(const json& value) { return value.is_object(); }
bool isJsonArray(const json& value) { return value.is_array(); }

void eraseUnless(json& object, const char* key, JsonTypeTest test)
{
    if (!object.is_object())
        return;
    const auto it = object.find(key);
    if (it != object.end() && !test(*it))
        object.erase(it);
}

// Once eraseUnless has run, a key still present holds an array. Survivors keep their order but
// close up: if the second of three elements is refused, the third moves to index 1.
void filterArray(json& object, const char* key, JsonElementRule rule)
{
    eraseUnless(object, key, isJsonArray);
    if (!object.is_object())
        return;
    const auto it = object.find(key);
    if (it == object.end())
        return;
    json kept = json::array();
    for (json& element : *it)
        if (rule(element))
            kept.push_back(std::move(element));
    *it = std::move(kept);
}

namespace {

bool hasString(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string();
}

bool blockRule(json& block)
{
    // Without a string id and type the whole block goes; a mistyped x or params below costs only
    // that key.
    if (!block.is_object() || !hasString(block, "id") || !hasString(block, "type"))
        return false;
    eraseUnless(block, "x", isJsonNumber);
    eraseUnless(block, "y", isJsonNumber);
    eraseUnless(block, "params", isJsonObject);
    if (const auto params = block.find("params"); params != block.end())
        for (const char* key : {"track", "trackName", "user", "permalink"})
            eraseUnless(*params, key, isJsonString);
    return true;
}

bool macroRule(json& macro)
{
    if (!macro.is_object() || !hasString(macro, "block"))
        return false;
    // A macro whose nested blocks all fail stays, with an empty array.
    filterArray(macro, "blocks", blockRule);
    return true;
}

bool automationRule(json& entry)
{
    if (!entry.is_object())
        return false;
    eraseUnless(entry, "slot", isJsonNumber);
    eraseUnless(entry, "block", isJsonString);
    eraseUnless(entry, "param", isJsonString);
    return true;
}

void sanitizeRefs(json& value)
{
    eraseUnless(value, "refs", isJsonObject);
    const auto refs = value.find("refs");
    if (refs == value.end())
        return;
    for (auto it = refs->begin(); it != refs->end();)
    {
        // erase returns the iterator after the removed entry, so the increment below must run only
        // for entries that stay.
        if (!it->is_object())
        {
            it = refs->erase(it);
            continue;
        }
        for (const char* key : {"provider", "name", "path", "preview"})
            eraseUnless(*it, key, isJsonString);
        eraseUnless(*it, "id", isJsonNumber);
        ++it;
    }
}

} // namespace

json sanitizePatch(json value)
{
    // A root of another type gives JSON null, which a caller can tell from an empty object.
    if (!value.is_object())
        return nullptr;
    filterArray(value, "blocks", blockRule);
    sanitizeRefs(value);
    filterArray(value, "macros", macroRule);
    filterArray(value, "automation", automationRule);
    eraseUnless(value, "plugin", isJsonObject);
    if (const auto plugin = value.find("plugin"); plugin != value.end())
    {
        eraseUnless(*plugin, "murl", isJsonArray);
        eraseUnless(*plugin, "powerMode", isJsonNumber);
    }
    return value;
}

} // namespace veskmurl::plugin
