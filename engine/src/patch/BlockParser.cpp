// One document block into its AddBlock and SetParam commands, and the LFO targets resolved once
// every block of the level has its engine id.
#include <exception>
#include <string_view>

#include <nlohmann/json.hpp>

#include "veskmurl/Catalogue.h"
#include "veskmurl/Patch.h"
#include "patch/JsonText.h"

namespace veskmurl::patch {

using nlohmann::json;

std::optional<double> jsonParamValue(const json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number())
        return value.get<double>();
    return std::nullopt;
}

namespace {

double coordinate(const json& block, const char* key)
{
    const auto it = block.find(key);
    return (it != block.end() && it->is_number()) ? it->get<double>() : 0.0;
}

dsp::Command makeSetParam(int32_t id, int param, double value, int64_t atSample)
{
    dsp::Command c;
    c.type = dsp::CommandType::SetParam;
    c.id = id;
    c.param = static_cast<uint8_t>(param);
    c.value = value;
    c.atSample = atSample;
    return c;
}

bool parseBlockUnguarded(const json& block, Loaded& out, int64_t atSample, std::string& error)
{
    if (!block.is_object() || !block.contains("id") || !block.contains("type"))
    {
        error = "block needs id and type";
        return false;
    }
    const json& typeValue = block["type"];
    const int type = typeValue.is_string() ? dsp::lookupBlockType(typeValue.get_ref<const std::string&>()) : -1;
    if (type < 0)
    {
        error = "unknown block type " + compactJson(typeValue);
        return false;
    }
    const std::string key = keyText(block["id"]);
    if (out.ids.count(key) != 0)
    {
        error = "duplicate block id " + key;
        return false;
    }

    const int32_t id = out.nextId++;
    out.ids[key] = id;

    dsp::Command add;
    add.type = dsp::CommandType::AddBlock;
    add.id = id;
    add.blockType = static_cast<uint16_t>(type);
    add.x = coordinate(block, "x");
    add.y = coordinate(block, "y");
    add.atSample = atSample;
    out.commands.push_back(add);

    const auto params = block.find("params");
    if (params == block.end() || !params->is_object())
        return true;
    // json objects are ordered maps of std::string, so this walks the keys in byte-wise order.
    for (const auto& [name, value] : params->items())
    {
        const int param = dsp::findParamIndex(type, name);
        if (param < 0)
        {
            out.warnings.push_back("unknown param " + name + " on " + key);
            continue;
        }
        // An LFO's target is restored from its "target" text alone: the numbers it was saved
        // with name engine ids of a build that no longer exists.
        if (name == "targetBlock" || name == "targetParam")
            continue;
        if (name == "target")
        {
            if (value.is_string())
                out.lfoTargets.push_back({id, value.get<std::string>()});
            continue;
        }
        // Texts, objects, arrays and null (a sample's "track", "region" and the like) stay in the
        // document for the processor and the page.
        if (const auto number = jsonParamValue(value))
            out.commands.push_back(makeSetParam(id, param, *number, atSample));
    }
    return true;
}

const dsp::Command* findAddBlock(const std::vector<dsp::Command>& commands, int32_t id)
{
    for (const dsp::Command& c : commands)
        if (c.type == dsp::CommandType::AddBlock && c.id == id)
            return &c;
    return nullptr;
}

} // namespace

bool parseBlock(const json& block, Loaded& out, int64_t atSample, std::string& error)
{
    try
    {
        return parseBlockUnguarded(block, out, atSample, error);
    }
    catch (const std::exception& e)
    {
        error = e.what();
        return false;
    }
}

void Loaded::resolveLfoTargets()
{
    for (const LfoTarget& entry : lfoTargets)
    {
        const std::string_view target = entry.target;
        const auto colon = target.find(':');
        if (colon == std::string_view::npos)
            continue;
        const auto targetId = ids.find(std::string(target.substr(0, colon)));
        if (targetId == ids.end())
            continue;
        const dsp::Command* lfo = findAddBlock(commands, entry.lfo);
        const dsp::Command* targetBlock = findAddBlock(commands, targetId->second);
        if (lfo == nullptr || targetBlock == nullptr)
            continue;
        const int blockParam = dsp::findParamIndex(lfo->blockType, "targetBlock");
        const int paramParam = dsp::findParamIndex(lfo->blockType, "targetParam");
        const int param = dsp::findParamIndex(targetBlock->blockType, target.substr(colon + 1));
        if (blockParam < 0 || paramParam < 0 || param < 0)
            continue;
        const int64_t atSample = lfo->atSample; // read before the list grows and moves
        commands.push_back(makeSetParam(entry.lfo, blockParam, targetId->second, atSample));
        commands.push_back(makeSetParam(entry.lfo, paramParam, param, atSample));
    }
    lfoTargets.clear();
}

} // namespace veskmurl::patch
