#pragma once
// Engine commands built the way the page sends them, for the engine tests and the benchmarks
// (no test framework here, so the benchmarks can include it too).
#include "veskmurl/Command.h"

#include <cstdint>

namespace veskmurl::dsp::harness {

inline Command command(CommandType type, int32_t id = 0, double value = 0.0, double x = 0.0, double y = 0.0)
{
    Command c;
    c.type = type;
    c.id = id;
    c.value = value;
    c.x = x;
    c.y = y;
    return c;
}

inline Command add(int32_t id, uint16_t type, double x = 0.0, double y = 0.0)
{
    Command c = command(CommandType::AddBlock, id, 0.0, x, y);
    c.blockType = type;
    return c;
}

inline Command setParam(int32_t id, uint8_t param, double value)
{
    Command c = command(CommandType::SetParam, id, value);
    c.param = param;
    return c;
}

} // namespace veskmurl::dsp::harness
