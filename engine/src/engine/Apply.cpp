// Command dispatch: every change to the world goes through Engine::apply.
#include "veskmurl/Catalogue.h"
#include "veskmurl/Convert.h"
#include "veskmurl/Engine.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

/// A command is applied only when every field it carries fits its record: a catalogue type, finite
/// numbers. Malformed commands are dropped, never wrapped into another meaning.
bool wellFormed(const Command& c)
{
    if (static_cast<int>(c.type) >= kCommandTypeCount)
        return false;
    if (c.blockType >= kBlockTypeCount)
        return false;
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.value);
}

} // namespace

void Engine::apply(const Command& c)
{
    if (!wellFormed(c))
        return;
    switch (c.type)
    {
    case CommandType::AddBlock: addBlock(c); break;
    case CommandType::RemoveBlock: removeBlock(c); break;
    case CommandType::MoveBlock: moveBlock(c); break;
    case CommandType::SetParam: setParam(c); break;
    case CommandType::NoteOn:
    case CommandType::NoteOff:
        if (c.param <= 127)
            noteOnOff(c);
        break;
    case CommandType::NoteExpression:
        if (c.param <= 127)
            noteExpression(c);
        break;
    case CommandType::SetMaster: masterGain = clampValue(c.value, 0.0, 4.0); break;
    case CommandType::Press:
    {
        const int slot = findSlot(c.id);
        if (slot < 0)
            break;
        const BlockKind kind = blockCatalogue[nodes[slot].type].kind;
        if (kind == BlockKind::AudioSource || kind == BlockKind::PowerSource)
            nodes[slot].power.pressed = c.value != 0.0 ? 1 : 0;
        break;
    }
    case CommandType::Tempo: setTempo(c); break;
    case CommandType::WorldPower: worldPower(c); break;
    case CommandType::Relink: relink(c); break;
    case CommandType::Reset: resetCommand(c); break;
    }
}

void Engine::applyInto(Engine& inner, const Command& c)
{
    inner.drainCommands();
    inner.apply(c);
}

void Engine::applyToInners(const Command& c)
{
    if (isInner)
        return;
    for (Engine* inner : innerEngines)
        if (inner != nullptr)
            applyInto(*inner, c);
}

} // namespace veskmurl::dsp
