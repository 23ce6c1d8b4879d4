// Re-evaluating a source after its connections or controllers changed, and restarting it when
// power hits it again.
#include "notes/NoteHelpers.h"

namespace veskmurl::dsp {

using namespace notes;

namespace {

// True only while the id still resolves to a slot, that slot is linked to the source and it holds
// a Controller block. A deleted controller thus fails the same test as an unplugged one.
bool connectedController(const Engine& e, int slot, int32_t controllerId)
{
    const int c = e.findSlot(controllerId);
    return c >= 0 && c != slot && e.graph.connected(slot, c) && kindOf(e.nodes[c]) == BlockKind::Controller;
}

// Drops the held and listed notes and the power voice, but ends no voice: the caller runs endVoice
// on the active ones first, as resolveSource does.
void clearNoteMachine(NodeNotes& notes)
{
    notes.powerVoice = -1;
    notes.heldCount = 0;
    notes.listCount = 0;
    notes.noNote = NoteListEntry {};
    notes.noNoteHeld = 0;
    notes.previousChordCount = 0;
    notes.machinePlaying = 0;
}

} // namespace

bool Engine::isNoteDriven(int slot) const { return nodes[slot].notes.noteDriven != 0; }

void Engine::resolveSource(int slot)
{
    Node& node = nodes[slot];
    if (!node.inUse || kindOf(node) != BlockKind::AudioSource || node.type == SourceStage)
        return;
    NodeNotes& notes = node.notes;

    // 1. What the connections and the chain ask for now.
    bool polyController = false;
    bool keysSetPitch = false;
    forEachNeighbour(*this, slot, [&](int c) {
        if (kindOf(nodes[c]) != BlockKind::Controller)
            return;
        polyController = polyController || isPolyphonicController(c);
        keysSetPitch = keysSetPitch || controllerKeysSetPitch(c);
    });
    const NoteModifiers mods = findNoteModifiers(slot);
    // One note modifier of any kind is enough for note-driven playing, even with no controller
    // attached.
    const bool driven = keysSetPitch || mods.random >= 0 || mods.chord >= 0 || mods.arpeggiator >= 0;

    // 2. Switching between plain and note-driven playing starts from nothing.
    if (driven != (notes.noteDriven != 0))
    {
        for (int v = 0; v < kVoicesPerNode; ++v)
            if (node.voices[v].active)
                endVoice(slot, v);
        clearNoteMachine(notes);
        node.power.sounding = 0;
        notes.noteDriven = driven ? 1 : 0;
    }

    const bool granular = node.type == SourceGranular;
    if (driven)
    {
        // 3. Keep the notes of controllers still connected, with their present settings.
        notes.voiceCount = granular ? 1 : kVoicesPerNode;
        // Compacts the list in place: kept never passes i, so no entry is overwritten before it is
        // read and the order stays. With entries A, B, C and B's controller gone, C moves to index
        // 1 and listCount becomes 2.
        int kept = 0;
        for (int i = 0; i < notes.listCount; ++i)
        {
            NoteListEntry e = notes.list[i];
            if (!connectedController(*this, slot, e.controller))
                continue;
            const int c = findSlot(e.controller);
            e.polyphonic = isPolyphonicController(c) ? 1 : 0;
            e.keysSetPitch = controllerKeysSetPitch(c) ? 1 : 0;
            notes.list[kept++] = e;
        }
        notes.listCount = kept;
        retriggerNotes(slot, false, false);
    }
    else
    {
        // 4. Plain playing: nine voices only for a polyphonic controller.
        const int32_t count = (polyController && !granular) ? kVoicesPerNode : 1;
        // Going from nine voices to one would leave voices sounding outside the range startVoice
        // allocates from, so all of them end. Growing from one to nine needs none of this, and a
        // sounding voice carries on.
        if (count < notes.voiceCount)
        {
            for (int v = 0; v < kVoicesPerNode; ++v)
                if (node.voices[v].active)
                    endVoice(slot, v);
            notes.powerVoice = -1;
            notes.heldCount = 0;
            node.power.sounding = 0;
        }
        notes.voiceCount = count;

        int kept = 0;
        for (int i = 0; i < notes.heldCount; ++i)
            if (connectedController(*this, slot, notes.held[i].controller))
                notes.held[kept++] = notes.held[i];
        notes.heldCount = kept;

        const bool powered = sourcePowered(node);
        for (int v = 0; v < kVoicesPerNode; ++v)
        {
            Voice& voice = node.voices[v];
            if (!voice.active || voice.controller == 0 || connectedController(*this, slot, voice.controller))
                continue;
            // Under power the voice outlives its controller: it turns into power's own voice at
            // the base pitch, with no glide and no new attack.
            if (v == notes.powerVoice && powered)
            {
                voice.controller = 0;
                voice.note = -1;
                notePitch(slot, v, 0.0);
                continue;
            }
            // Cleared so that the next monophonic note allocates a voice instead of taking over
            // one that has ended.
            if (v == notes.powerVoice)
                notes.powerVoice = -1;
            endVoice(slot, v);
        }
        // The loop may have ended voices or handed one to power, so the flag is worked out again
        // from what is left.
        updateControllerHeld(slot);
    }

    // 5. Transpose and controllers may have changed: every sounding voice takes its pitch anew.
    for (int v = 0; v < kVoicesPerNode; ++v)
        if (node.voices[v].active)
            notePitch(slot, v, 0.0);
}

void Engine::retriggerSource(int slot)
{
    Node& node = nodes[slot];
    if (node.type == SourceStage)
        return;
    NodeNotes& notes = node.notes;
    if (notes.noteDriven)
    {
        for (int v = 0; v < kVoicesPerNode; ++v)
            if (node.voices[v].active)
                endVoice(slot, v);
        retriggerNotes(slot, true, false);
        return;
    }
    // Only a voice that power itself holds restarts here. If a controller's note has taken the
    // power voice over, that note plays on undisturbed.
    if (notes.powerVoice < 0 || notes.powerVoice >= kVoicesPerNode)
        return;
    Voice& voice = node.voices[notes.powerVoice];
    if (!voice.active || voice.controller != 0)
        return;
    // The envelope is read from the chain again, so settings changed since the last start take
    // effect. startStamp stays, so the voice keeps its age for stealing.
    takeEnvelope(voice, envelopeOf(slot));
    voice.stage = EnvelopeStage::Attack;
    voice.startTick = tick;
    // A start position of 0.5 at an attached rate of 44100 begins at frame 22050.
    if (isSampleType(node.type))
        voice.samplePosition = node.params[param::kStartPosition] * attachedRate(node, sampleRate);
    logEvent(EventType::GateOn, node.id, 0);
}

} // namespace veskmurl::dsp
