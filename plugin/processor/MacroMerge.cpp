// Stage contents from the page: merged over the document's, with the sample references kept, and
// the samples of stage blocks restored.
#include "MacroMerge.h"

#include "Log.h"
#include "VeskMurlProcessor.h"

#include <veskmurl/Patch.h>

namespace veskmurl::plugin {
namespace {

bool isText(const Json& object, const char* name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_string();
}

// The check comes first because reading a missing key through a const Json is undefined; a missing
// or non-text value gives an empty string.
std::string textOr(const Json& object, const char* name)
{
    return isText(object, name) ? object[name].get<std::string>() : std::string();
}

// The result points into `macro` and lasts only until that array is replaced; a missing "blocks"
// and one that is not an array both give null.
const Json* blocksOf(const Json& macro)
{
    const auto blocks = macro.find("blocks");
    return blocks != macro.end() && blocks->is_array() ? &*blocks : nullptr;
}

// Matches the stage key as well as the id, so equal ids in different stages stay apart. The
// pointer refers into `old`, which must outlive it.
const Json* oldBlock(const Json& old, const std::string& stage, const std::string& id)
{
    if (!old.is_array())
        return nullptr;
    for (const auto& macro : old)
    {
        if (!macro.is_object() || textOr(macro, "block") != stage)
            continue;
        const Json* blocks = blocksOf(macro);
        if (blocks == nullptr)
            continue;
        // The first macro of the stage that has blocks decides, found or not.
        for (const auto& block : *blocks)
            if (block.is_object() && textOr(block, "id") == id)
                return &block;
        return nullptr;
    }
    return nullptr;
}

} // namespace

// Starts from the page's contents, so a block the page left out stays out, and only the sample
// params come from `old`. Old params {gain: 1, track: A} with incoming {gain: 0.5} give {gain:
// 0.5, track: A}.
Json mergeMacros(const Json& old, const Json& incoming)
{
    Json merged = incoming.is_array() ? incoming : Json::array();
    for (auto& macro : merged)
    {
        if (!macro.is_object() || blocksOf(macro) == nullptr)
            continue;
        const std::string stage = textOr(macro, "block");
        for (auto& block : macro["blocks"])
        {
            if (!block.is_object())
                continue;
            const Json* previous = oldBlock(old, stage, textOr(block, "id"));
            if (previous == nullptr)
                continue;
            const auto oldParams = previous->find("params");
            if (oldParams == previous->end() || !oldParams->is_object())
                continue;
            // Subscripting adds a null entry when the block has no params; the check below turns
            // that, or another non-object, into an object that can take keys.
            auto& params = block["params"];
            if (!params.is_object())
                params = Json::object();
            // The old value replaces one the page sent, but a key absent from the old params
            // leaves the incoming value alone.
            for (const char* name : kSampleTrackKeys)
                if (const auto value = oldParams->find(name); value != oldParams->end())
                    params[name] = *value;
        }
    }
    return merged;
}

// Builds new arrays instead of erasing in place, so the logged numbers are positions in the input:
// with block 0 dropped, a bad block 2 is still reported as 2. A macro without a "blocks" array is
// kept.
std::vector<std::string> dropMalformedMacros(Json& macros)
{
    std::vector<std::string> dropped;
    if (!macros.is_array())
        return dropped;
    Json kept = Json::array();
    for (size_t m = 0; m < macros.size(); ++m)
    {
        Json& macro = macros[m];
        if (!macro.is_object() || !isText(macro, "block"))
        {
            dropped.push_back("macro " + std::to_string(m) + " has no stage block key");
            continue;
        }
        if (const auto blocks = macro.find("blocks"); blocks != macro.end() && blocks->is_array())
        {
            Json keptBlocks = Json::array();
            for (size_t b = 0; b < blocks->size(); ++b)
            {
                const Json& block = (*blocks)[b];
                if (block.is_object() && isText(block, "id") && isText(block, "type"))
                    keptBlocks.push_back(block);
                else
                    dropped.push_back("block " + std::to_string(b) + " of stage " + macro["block"].get<std::string>()
                                      + " has no text id or type");
            }
            *blocks = std::move(keptBlocks);
        }
        kept.push_back(std::move(macro));
    }
    macros = std::move(kept);
    return dropped;
}

// Cleans a private copy before locking, then reads, merges and stores under one hold of
// documentLock, so no other holder can change the old macros in between.
void VeskMurlProcessor::setMacros(const Json& macros)
{
    Json incoming = macros;
    for (const auto& line : dropMalformedMacros(incoming))
        logMessage("page: macros: " + juce::String(line) + ", dropped");
    {
        const juce::ScopedLock lock(documentLock);
        const auto present = patchDocument.find("macros");
        const Json old = present != patchDocument.end() ? *present : Json::array();
        // Key types a saved patch cannot hold go as they would at the next load.
        Json merged = sanitizePatch(Json { { "macros", mergeMacros(old, incoming) } }).value("macros", Json::array());
        if (merged.empty())
            patchDocument.erase("macros");
        else
            patchDocument["macros"] = std::move(merged);
    }
    // Known keys are skipped, while the attach call after the loop runs even when nothing was
    // restored.
    for (const auto& [key, block] : collectMacroSampleBlocks())
        if (!sampleSeam->isSampleKeyKnown(key))
            sampleSeam->restoreSample(key, block);
    sampleSeam->attachLoadedSamples();
}

} // namespace veskmurl::plugin
