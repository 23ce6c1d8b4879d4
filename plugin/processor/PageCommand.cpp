/*
 * Reading happens in two steps: readBits and readDouble fetch the keys into wide locals or
 * doubles, then readPageCommand cuts the integers down to the field widths. Both helpers succeed
 * without writing when a key is absent, so the value the caller set beforehand is the default. A
 * command read this way can still be one an engine refuses; engineAccepts is the separate test for
 * that.
 */
#include "PageCommand.h"

#include <veskmurl/Catalogue.h>
#include <veskmurl/Convert.h>

#include <cmath>

namespace veskmurl::plugin {
namespace {

// Reads an integer key as the JSON library converts it (booleans as 0 and 1), keeping the low
// bits the field has room for; a fraction is cut toward zero, a huge or NaN value saturates.
bool readBits(const Json& element, const char* name, uint64_t& out, std::string& error)
{
    const auto it = element.find(name);
    if (it == element.end())
        return true;
    if (it->is_number_unsigned())
        out = it->get<uint64_t>();
    else if (it->is_number_integer())
        out = static_cast<uint64_t>(it->get<int64_t>());
    else if (it->is_number_float())
        out = static_cast<uint64_t>(dsp::saturatingTrunc<int64_t>(it->get<double>()));
    else if (it->is_boolean())
        out = it->get<bool>() ? 1 : 0;
    else
    {
        error = std::string("\"") + name + "\" is not a number";
        return false;
    }
    return true;
}

bool readDouble(const Json& element, const char* name, double& out, std::string& error)
{
    const auto it = element.find(name);
    if (it == element.end())
        return true;
    if (it->is_number())
        out = it->get<double>();
    else if (it->is_boolean())
        out = it->get<bool>() ? 1.0 : 0.0;
    else
    {
        error = std::string("\"") + name + "\" is not a number";
        return false;
    }
    return true;
}

} // namespace

bool readPageCommand(const Json& element, PageCommand& out, std::string& error)
{
    if (!element.is_object())
    {
        error = "not an object";
        return false;
    }
    uint64_t type = 0, id = 0, blockType = 0, param = 0, stage = 0;
    dsp::Command& c = out.command;
    // Clears whatever a reused PageCommand held, because readDouble writes x, y and value only
    // when their keys are present.
    c = dsp::Command {};
    // Stops at the first bad key, so error names that one. On false the command may be partly
    // filled and must not be used.
    if (!readBits(element, "type", type, error) || !readBits(element, "id", id, error)
        || !readBits(element, "blockType", blockType, error) || !readBits(element, "param", param, error)
        || !readBits(element, "stage", stage, error) || !readDouble(element, "x", c.x, error)
        || !readDouble(element, "y", c.y, error) || !readDouble(element, "value", c.value, error))
        return false;

    // Wraps instead of clamping: a type of 257 becomes 1, and an id of -1 survives the two casts
    // as -1.
    c.type = static_cast<dsp::CommandType>(type & 0xffu);
    c.id = static_cast<int32_t>(static_cast<uint32_t>(id));
    c.blockType = static_cast<uint16_t>(blockType & 0xffffu);
    c.param = static_cast<uint8_t>(param & 0xffu);
    c.atSample = -1;
    c.allInputs = false;
    out.stage = static_cast<uint32_t>(stage);

    const auto key = element.find("key");
    // The default uses the unsigned id: 7 gives "b7", -1 gives "b4294967295".
    if (key == element.end())
        out.key = "b" + std::to_string(static_cast<uint32_t>(id));
    else if (key->is_string())
        out.key = key->get<std::string>();
    else
    {
        error = "\"key\" is not a text";
        return false;
    }
    return true;
}

bool engineAccepts(const dsp::Command& command)
{
    // Code that indexes blockCatalogue by blockType relies on this range test. param is not tested
    // here, so its users check it themselves.
    return static_cast<int>(command.type) < dsp::kCommandTypeCount && command.blockType < dsp::kBlockTypeCount
           && std::isfinite(command.x) && std::isfinite(command.y) && std::isfinite(command.value);
}

} // namespace veskmurl::plugin
