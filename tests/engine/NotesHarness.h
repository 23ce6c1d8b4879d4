/*
 * Packs note on, note off and expression into commands through one shared layout, and reads the
 * outcome back from a node's voices. The builders only return a Command; nothing changes until a
 * test hands it to the engine's apply. The voice queries look the node up by id as they run, so
 * the block must already be on the engine.
 */
#pragma once
// Helpers for the note, voice, LFO and arpeggiator tests: note commands and voice queries.
#include "EngineHarness.h"

#include <algorithm>
#include <vector>

namespace veskmurl::dsp::harness {

inline Command note(CommandType type, int32_t controllerId, uint16_t controllerType, int noteNumber,
                    double velocity = 1.0, int channel = 0)
{
    Command c;
    c.type = type;
    c.id = controllerId;
    c.blockType = controllerType;
    // The note number travels in the 8-bit param field, so a number outside 0..255 would wrap: 256
    // becomes 0.
    c.param = static_cast<uint8_t>(noteNumber);
    c.x = channel;
    c.value = velocity;
    return c;
}

inline Command noteOn(int32_t id, uint16_t type, int n, double velocity = 1.0, int channel = 0)
{
    return note(CommandType::NoteOn, id, type, n, velocity, channel);
}

inline Command noteOff(int32_t id, uint16_t type, int n, int channel = 0)
{
    return note(CommandType::NoteOff, id, type, n, 0.0, channel);
}

inline Command expression(int32_t id, uint16_t type, int n, int dimension, double value, int channel = 0)
{
    // The expression value takes the slot that velocity has in a note on; y is left for the
    // dimension.
    Command c = note(CommandType::NoteExpression, id, type, n, value, channel);
    c.y = dimension;
    return c;
}

/// Pitches (note + offset) of the active voices, ascending.
inline std::vector<double> soundingNotes(Engine& e, int32_t id)
{
    std::vector<double> notes;
    for (const Voice& v : node(e, id).voices)
        if (v.active)
            notes.push_back(v.note + v.noteOffset);
    std::sort(notes.begin(), notes.end());
    return notes;
}

inline int activeVoices(Engine& e, int32_t id)
{
    int n = 0;
    for (const Voice& v : node(e, id).voices)
        n += v.active;
    return n;
}

/// Index of the only active voice, -1 when none or several.
inline int onlyVoice(Engine& e, int32_t id)
{
    int found = -1;
    for (int v = 0; v < kVoicesPerNode; ++v)
        if (node(e, id).voices[v].active)
        {
            if (found >= 0)
                return -1;
            found = v;
        }
    return found;
}

} // namespace veskmurl::dsp::harness
