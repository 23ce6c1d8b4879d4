// A whole document (or one stage's contents) into a Loaded record: seed, tempo, blocks, LFO
// targets, stages and connection order, in that order.
#include <exception>
#include <set>

#include <nlohmann/json.hpp>

#include "veskmurl/Convert.h"
#include "veskmurl/Patch.h"

namespace veskmurl::patch {

using nlohmann::json;

namespace {

// Integers are taken exactly (a negative one as its 64-bit pattern). A floating number is
// truncated towards zero and saturated, negative ones through the signed range so that -3.0
// gives the same seed as -3; NaN gives 0.
uint64_t seedFromNumber(const json& number)
{
    if (number.is_number_unsigned())
        return number.get<uint64_t>();
    // A negative seed wraps: -3 becomes 2^64 - 3.
    if (number.is_number_integer())
        return static_cast<uint64_t>(number.get<int64_t>());
    const double v = number.get<double>();
    // NaN fails this comparison and so takes the unsigned path below.
    if (v < 0.0)
        return static_cast<uint64_t>(dsp::saturatingTrunc<int64_t>(v));
    return dsp::saturatingTrunc<uint64_t>(v);
}

// A bad seed never fails the load; it leaves a warning and the default stays.
void readSeed(const json& document, Loaded& out)
{
    const auto seed = document.find("seed");
    if (seed == document.end())
        return;
    if (seed->is_number())
        out.seed = seedFromNumber(*seed);
    else
        out.warnings.emplace_back("seed is not a number: the default is used");
}

// Runs before the blocks are parsed, so the tempo command comes ahead of every AddBlock in the
// list.
void readTempo(const json& document, Loaded& out)
{
    const auto tempo = document.find("tempo");
    if (tempo == document.end() || !tempo->is_number())
        return;
    dsp::Command c;
    c.type = dsp::CommandType::Tempo;
    c.value = tempo->get<double>();
    c.x = -1.0; // no beat position: only the tempo changes
    c.y = 0.0;
    out.commands.push_back(c);
}

// Malformed entries and those naming an unknown block are skipped, but contents that fail to parse
// fail the whole document. It needs out.ids complete, so it runs after the blocks.
bool readStages(const json& document, Loaded& out, std::string& error)
{
    const auto macros = document.find("macros");
    if (macros == document.end() || !macros->is_array())
        return true;
    std::set<int32_t> taken;
    for (const json& macro : *macros)
    {
        if (!macro.is_object())
            continue;
        const auto block = macro.find("block");
        const auto blocks = macro.find("blocks");
        if (block == macro.end() || !block->is_string() || blocks == macro.end() || !blocks->is_array())
            continue;
        const auto stageId = out.ids.find(block->get<std::string>());
        // The first entry for a block wins; insert reports false for a repeat, which is then
        // skipped.
        if (stageId == out.ids.end() || !taken.insert(stageId->second).second)
            continue;

        // A stage's contents load as a patch of their own: no version, seed, tempo or stages.
        json contents = json::object();
        contents["blocks"] = *blocks;
        if (const auto order = macro.find("connectionOrder"); order != macro.end())
            contents["connectionOrder"] = *order;
        // The nested record has its own ids and warnings, so a stage may reuse block keys of the
        // outer document. As contents carries no "macros", the recursion ends one level down.
        auto nested = std::make_shared<Loaded>();
        if (!parsePatch(contents, *nested, error))
            return false;
        out.stages.push_back({stageId->second, std::move(nested)});
    }
    return true;
}

// Pairs are queued in document order, and one that names an unknown block is dropped without a
// warning.
void readConnectionOrder(const json& document, Loaded& out)
{
    const auto order = document.find("connectionOrder");
    if (order == document.end() || !order->is_array())
        return;
    for (const json& pair : *order)
    {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            continue;
        const auto from = out.ids.find(pair[0].get<std::string>());
        const auto to = out.ids.find(pair[1].get<std::string>());
        if (from == out.ids.end() || to == out.ids.end())
            continue;
        dsp::Command c;
        c.type = dsp::CommandType::Relink;
        c.id = from->second;
        // The second block's id travels in the double value field, which holds any 32-bit integer
        // exactly.
        c.value = to->second;
        out.commands.push_back(c);
    }
}

bool parseUnguarded(const json& document, Loaded& out, std::string& error)
{
    const auto blocks = document.is_object() ? document.find("blocks") : document.end();
    if (!document.is_object() || blocks == document.end() || !blocks->is_array())
    {
        error = "patch needs a blocks array";
        return false;
    }
    // A missing version is accepted, which stage contents rely on. Both 2 and 2.0 pass, while the
    // text "2" is refused.
    if (const auto version = document.find("version"); version != document.end())
    {
        if (!version->is_number() || version->get<double>() != 2.0)
        {
            error = "unsupported patch version";
            return false;
        }
    }
    readSeed(document, out);
    readTempo(document, out);
    for (const json& block : *blocks)
        if (!parseBlock(block, out, -1, error))
            return false;
    // Waits for the last block because an LFO may target one that appears later in the document.
    out.resolveLfoTargets();
    if (!readStages(document, out, error))
        return false;
    readConnectionOrder(document, out);
    return true;
}

} // namespace

// Returns false with error set and out back at its defaults, so a caller never sees a half-read
// patch. The reset at the start also discards whatever out held before, including its ids.
bool parsePatch(const json& document, Loaded& out, std::string& error)
{
    out = Loaded{};
    bool ok = false;
    try
    {
        ok = parseUnguarded(document, out, error);
    }
    catch (const std::exception& e)
    {
        // Exceptions from the JSON library or from a failed allocation end here as an ordinary
        // load error; ok is still false, so the reset below applies.
        error = e.what();
    }
    if (!ok)
        out = Loaded{};
    return ok;
}

} // namespace veskmurl::patch
