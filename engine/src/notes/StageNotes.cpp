// Notes that controllers pass into a stage's inner engine, where input.stage-in blocks play them.
// Each stage slot remembers what it sent (controller, note, channel and the transposed note), so
// the NoteOff and expressions of a note reach the note that was actually sent.
#include "notes/NoteHelpers.h"

namespace veskmurl::dsp {

using namespace notes;

namespace {

struct StageNote
{
    int32_t controller;
    int32_t note;
    int32_t channel;
    int32_t sent;
};

// Packing of one forwarded-note entry: controller id in the low 32 bits, then one byte each for
// the note, the channel and the sent note.
int64_t pack(const StageNote& n)
{
    const uint64_t bits = static_cast<uint64_t>(static_cast<uint32_t>(n.controller))
        | (static_cast<uint64_t>(n.note & 0xFF) << 32) | (static_cast<uint64_t>(n.channel & 0xFF) << 40)
        | (static_cast<uint64_t>(n.sent & 0xFF) << 48);
    return static_cast<int64_t>(bits);
}

StageNote unpack(int64_t packed)
{
    const auto bits = static_cast<uint64_t>(packed);
    return { static_cast<int32_t>(static_cast<uint32_t>(bits)), static_cast<int32_t>((bits >> 32) & 0xFF),
             static_cast<int32_t>((bits >> 40) & 0xFF), static_cast<int32_t>((bits >> 48) & 0xFF) };
}

void removeEntry(int64_t* entries, int32_t& count, int index)
{
    entries[index] = entries[count - 1];
    --count;
}

} // namespace

void Engine::forwardToStage(int stageSlot, int controllerSlot, const Command& command)
{
    const Node& stage = nodes[stageSlot];
    if (stage.type != SourceStage || stage.poolSlot < 0 || stage.poolSlot >= kStageSlots)
        return;
    const int s = stage.poolSlot;
    Engine* inner = innerEngines[s];
    if (inner == nullptr)
        return;
    const Node& controller = nodes[controllerSlot];
    const int32_t channel = commandChannel(command);
    const int32_t note = command.param;
    int64_t* entries = stageNotes[s];
    int32_t& count = stageNoteCounts[s];

    int found = -1;
    for (int i = 0; i < count; ++i)
    {
        const StageNote e = unpack(entries[i]);
        if (e.controller == controller.id && e.note == note && e.channel == channel)
            found = i;
    }

    Command forwarded = command;
    forwarded.id = 0;
    forwarded.allInputs = true;
    forwarded.atSample = -1;
    // Inner controllers of the command's own type already took it directly (an id-less command
    // goes to every inner engine first); a command that named a block reaches every controller.
    constexpr uint16_t kNoControllerType = SourceStage;
    forwarded.blockType = (command.id != 0 || command.allInputs) ? kNoControllerType : command.blockType;

    if (command.type == CommandType::NoteOn)
    {
        const double transposed = controller.type == InputStageIn
            ? 0.0
            : static_cast<double>(roundToInt64(controller.params[param::kControllerTranspose])) * 12.0;
        const double sentValue = clampValue(transposed + note, 0.0, 127.0);
        const int32_t sent = static_cast<int32_t>(sentValue);
        if (found < 0)
        {
            if (count >= kStageNotesPerSlot)
                return;
            found = count++;
        }
        entries[found] = pack({ controller.id, note, channel, sent });
        forwarded.param = static_cast<uint8_t>(sent);

        const bool stageIn = controller.type == InputStageIn;
        const uint8_t poly = isPolyphonicController(controllerSlot) ? 1 : 0;
        const uint8_t keys = controllerKeysSetPitch(controllerSlot) ? 1 : 0;
        inner->stageInGlide = stageIn ? stageInGlide : std::fmax(controller.params[param::kControllerGlide], 0.0);
        const bool changed = inner->stageInPolyphonic != poly || inner->stageInKeysSetPitch != keys;
        inner->stageInPolyphonic = poly;
        inner->stageInKeysSetPitch = keys;
        if (changed)
            for (int i = 0; i < inner->activeCount; ++i)
                inner->resolveSource(inner->activeSlots[i]);
    }
    else
    {
        if (found < 0)
            return;
        forwarded.param = static_cast<uint8_t>(unpack(entries[found]).sent);
        if (command.type == CommandType::NoteOff)
            removeEntry(entries, count, found);
    }
    applyInto(*inner, forwarded);
}

void Engine::releaseStaleStageNotes()
{
    for (int i = 0; i < activeCount; ++i)
    {
        const int slot = activeSlots[i];
        const Node& stage = nodes[slot];
        if (stage.type != SourceStage || stage.poolSlot < 0 || stage.poolSlot >= kStageSlots)
            continue;
        const int s = stage.poolSlot;
        int64_t* entries = stageNotes[s];
        int32_t& count = stageNoteCounts[s];
        for (int k = 0; k < count;)
        {
            const StageNote e = unpack(entries[k]);
            const int c = findSlot(e.controller);
            if (c >= 0 && graph.connected(slot, c))
            {
                ++k;
                continue;
            }
            removeEntry(entries, count, k);
            if (Engine* inner = innerEngines[s])
            {
                Command off;
                off.type = CommandType::NoteOff;
                off.id = 0;
                off.blockType = SourceStage;
                off.param = static_cast<uint8_t>(e.sent);
                off.x = e.channel;
                off.atSample = -1;
                off.allInputs = true;
                applyInto(*inner, off);
            }
        }
    }
}

} // namespace veskmurl::dsp
