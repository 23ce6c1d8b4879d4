#pragma once
// Engine commands and events: the one record type through which every change reaches an engine,
// and the record the engine logs for what happens in its world.
#include <cstdint>

namespace veskmurl::dsp {

enum class CommandType : uint8_t
{
    AddBlock = 0,
    RemoveBlock = 1,
    MoveBlock = 2,
    SetParam = 3,
    NoteOn = 4,
    NoteOff = 5,
    SetMaster = 6,
    Press = 7,
    NoteExpression = 8,
    Tempo = 9,
    WorldPower = 10,
    Relink = 11,
    Reset = 12,
};

constexpr int kCommandTypeCount = 13;

/// One engine command (64 bytes). Field names are the page's command object keys.
struct Command
{
    CommandType type = CommandType::AddBlock;
    int32_t id = 0;          // block addressed (0 = none, or "all" where the type says so)
    uint16_t blockType = 0;  // catalogue type number: the type to add, or a note command's controller type
    double x = 0.0;          // position, or a per-type argument
    double y = 0.0;
    uint8_t param = 0;       // parameter number, or a note number
    double value = 0.0;      // parameter value, velocity, gain, tempo, on/off, or the other block's id
    int64_t atSample = -1;   // engine sample time at which the command is due; -1 = next drain
    bool allInputs = false;  // note commands from the engine itself only (see Engine::noteOnOff)
};

static_assert(sizeof(Command) == 64, "Command is a 64-byte record");

enum class EventType : uint8_t
{
    Emit = 0,
    Hit = 1,
    Absorb = 2,
    Expire = 3, // defined for the page; the engine never logs it
    GateOn = 4,
    GateOff = 5,
    Connect = 6,
    Disconnect = 7,
    Logic = 8,
    Pass = 9,
    Block = 10,
    Split = 11,
};

/// One logged engine event (24 bytes).
struct EngineEvent
{
    int64_t sample = 0; // engine `now` when logged
    int32_t tick = 0;   // engine `tick` when logged
    EventType type = EventType::Emit;
    int32_t block = 0;  // block id
    int32_t other = 0;  // the other block id, or 0
};

static_assert(sizeof(EngineEvent) == 24, "EngineEvent is a 24-byte record");

} // namespace veskmurl::dsp
