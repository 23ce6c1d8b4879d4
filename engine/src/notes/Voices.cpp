// Voice allocation: the power voice and held-note stack of monophonic playing, the nine voices
// of polyphonic playing (the longest-released free voice first, else the oldest is stolen), and
// the envelope a voice starts with.
#include "notes/NoteHelpers.h"

namespace veskmurl::dsp {

using namespace notes;

namespace {

// Note, channel and controller must all match, so the same key held on another controller or
// channel stays. The order of the rest is kept, because the last entry counts as the newest.
void removeHeld(NodeNotes& notes, int32_t note, int32_t channel, int32_t controller)
{
    int kept = 0;
    for (int i = 0; i < notes.heldCount; ++i)
    {
        const HeldNote& h = notes.held[i];
        if (!(h.note == note && h.channel == channel && h.controller == controller))
            notes.held[kept++] = h;
    }
    notes.heldCount = kept;
}

// A full stack loses its oldest entry, at index 0, and never refuses the new note. The forgotten
// note can then no longer be fallen back to.
void pushHeld(NodeNotes& notes, int32_t note, int32_t channel, int32_t controller)
{
    if (notes.heldCount == NodeNotes::kMaxHeld)
    {
        for (int i = 1; i < notes.heldCount; ++i)
            notes.held[i - 1] = notes.held[i];
        --notes.heldCount;
    }
    notes.held[notes.heldCount++] = { note, channel, controller };
}

} // namespace

// A chain without an envelope block gives the default times. With several, the one visited last
// wins as a whole, since each sets all four values.
EnvelopeTimes Engine::envelopeOf(int slot) const
{
    EnvelopeTimes times;
    forEachInChain(*this, slot, [&](int s) {
        const Node& node = nodes[s];
        if (node.type != FxEnvelope)
            return;
        times.attack = node.params[param::kEnvelopeAttack];
        times.decay = node.params[param::kEnvelopeDecay];
        times.sustain = node.params[param::kEnvelopeSustain];
        times.release = node.params[param::kEnvelopeRelease];
    });
    return times;
}

// Counts active voices only: one that is fading out after its release no longer holds the flag,
// and neither does a voice started by power (controller 0).
void Engine::updateControllerHeld(int slot)
{
    Node& node = nodes[slot];
    uint8_t held = 0;
    for (const Voice& v : node.voices)
        if (v.active && v.controller != 0)
            held = 1;
    node.notes.controllerHeld = held;
}

// Picks a voice in one of four ways: take over the power voice, pick up the one just released, use
// a free one, or steal the oldest. Only the second and third are fresh and start an envelope; the
// others change pitch under the running one.
void Engine::startVoice(int slot, int32_t controller, int32_t note, bool polyphonic, double glideSeconds,
                        bool useEnvelope, int32_t channel, double offset)
{
    Node& node = nodes[slot];
    NodeNotes& notes = node.notes;
    const int count = notes.voiceCount < 1 ? 1 : (notes.voiceCount > kVoicesPerNode ? kVoicesPerNode : notes.voiceCount);

    int v = -1;
    bool fresh = false;      // the voice starts its envelope
    bool quickReuse = false; // fresh, but glides from the pitch it had
    bool chosen = false;
    bool stolen = false;
    if (!polyphonic)
    {
        if (controller != 0)
        {
            // Removing first keeps a repeated note from being stacked twice; it moves to the top
            // as the newest instead.
            removeHeld(notes, note, channel, controller);
            pushHeld(notes, note, channel, controller);
        }
        if (notes.powerVoice >= 0 && notes.powerVoice < kVoicesPerNode)
        {
            // Legato: the sounding voice takes the new note without a new attack or GateOn event.
            v = notes.powerVoice;
            notes.lastVoice = v;
            chosen = true;
        }
        else if (controller != 0 && notes.lastVoice >= 0 && notes.lastVoice < count && !node.voices[notes.lastVoice].active
                 && notes.lastPowerRelease >= 0 && now - notes.lastPowerRelease <= sampleRate / 4)
        {
            // A note soon after the last one ended (a quarter second) picks the same voice up
            // again and glides from where it was.
            v = notes.lastVoice;
            fresh = quickReuse = chosen = true;
            notes.powerVoice = notes.lastVoice = v;
        }
    }
    if (!chosen)
    {
        // The smallest releaseStamp wins, and a tie goes to the lowest index. A voice counts as
        // free once released, even if its tail still sounds, so the freshest tails are reused
        // last.
        for (int i = 0; i < count; ++i)
            if (!node.voices[i].active && (v < 0 || node.voices[i].releaseStamp < node.voices[v].releaseStamp))
                v = i;
        if (v >= 0)
            fresh = true;
        else
        {
            for (int i = 0; i < count; ++i)
                if (v < 0 || node.voices[i].startStamp < node.voices[v].startStamp)
                    v = i;
            stolen = v >= 0;
        }
        if (v < 0)
            return;
        if (!polyphonic)
            notes.powerVoice = notes.lastVoice = v;
    }

    // Expression left by the voice's last note (bend, slide, pressure gain) is reset here, so it
    // cannot colour the new one.
    Voice& voice = node.voices[v];
    voice.note = note;
    voice.channel = channel;
    voice.gain = voice.velocityGain = voice.targetGain = 1.0;
    voice.slide = 1.0;
    voice.noteOffset = offset;
    voice.controller = controller;
    voice.bend = 0.0;
    voice.startTick = tick;
    voice.granularSlide = -1.0;
    // A stolen voice counts as the newest, so a held chord keeps stealing its oldest voice.
    if (!voice.active || stolen)
        voice.startStamp = ++notes.stampCounter;
    // Set after the stamp test above, which needs the old state, and before the count below, which
    // includes this voice.
    voice.active = 1;

    int activeVoices = 0;
    for (const Voice& other : node.voices)
        activeVoices += other.active;
    // A glide needs a pitch to start from and a voice that sounds alone. Legato gives fresh =
    // false and one active voice, so glideSeconds applies; a second note of a chord makes the
    // count 2 and jumps straight to its pitch.
    const double glide = ((fresh && !quickReuse) || activeVoices > 1) ? 0.0 : glideSeconds;
    notePitch(slot, v, glide);

    if (fresh)
    {
        takeEnvelope(voice, useEnvelope ? envelopeOf(slot) : EnvelopeTimes {});
        voice.envelopeRate = static_cast<double>(sampleRate);
        voice.stage = EnvelopeStage::Attack;
        if (isSampleType(node.type))
        {
            voice.samplePosition = node.params[param::kStartPosition] * attachedRate(node, sampleRate);
            voice.samplePlaying = node.sample.left != nullptr ? 1 : 0;
        }
        logEvent(EventType::GateOn, node.id, 0);
    }
    updateControllerHeld(slot);
}

// Holding 60 and then 64, releasing 64 returns the voice to 60. Releasing 60 first only takes it
// off the stack, since the voice is playing 64 and does not match.
void Engine::releaseVoice(int slot, int32_t controller, int32_t note, int32_t channel)
{
    Node& node = nodes[slot];
    NodeNotes& notes = node.notes;
    // Must come before the loop, or the fallback could choose the very note being released.
    removeHeld(notes, note, channel, controller);

    for (int i = 0; i < kVoicesPerNode; ++i)
    {
        Voice& voice = node.voices[i];
        if (!voice.active || voice.note != note || voice.controller != controller || voice.channel != channel)
            continue;
        if (i != notes.powerVoice)
        {
            endVoice(slot, i);
            continue;
        }
        // The voice stays active through a fallback, so its envelope runs on and no GateOff is
        // logged.
        if (notes.heldCount > 0)
        {
            // Fall back to the newest note still held, gliding as its controller says.
            const HeldNote top = notes.held[notes.heldCount - 1];
            voice.controller = top.controller;
            voice.note = top.note;
            voice.channel = top.channel;
            voice.bend = 0.0;
            double glide = 0.0;
            const int c = findSlot(top.controller);
            if (c >= 0)
                glide = nodes[c].type == InputStageIn ? stageInGlide : std::fmax(nodes[c].params[param::kControllerGlide], 0.0);
            notePitch(slot, i, glide);
        }
        else if (sourcePowered(node) && controller != 0)
        {
            // A controller's last note hands the voice back to power. A release with controller 0
            // is power's own and ends the voice instead.
            voice.controller = 0;
            voice.note = -1;
            notePitch(slot, i, 0.0);
        }
        else
        {
            notes.powerVoice = -1;
            // Starts the quarter second in which startVoice may pick this voice up again;
            // lastVoice still names it.
            notes.lastPowerRelease = now;
            endVoice(slot, i);
        }
    }
    updateControllerHeld(slot);
}

// Leaves powerVoice alone, so callers ending that voice must clear it themselves.
void Engine::endVoice(int slot, int voiceIndex)
{
    Node& node = nodes[slot];
    Voice& voice = node.voices[voiceIndex];
    voice.active = 0;
    voice.releaseStamp = ++node.notes.stampCounter;
    if (voice.stage != EnvelopeStage::Off)
    {
        // The release starts from the level reached so far, which avoids a jump when the note ends
        // during its attack. A voice whose envelope is already Off stays Off.
        voice.releaseLevel = voice.envelopeLevel;
        voice.stage = EnvelopeStage::Release;
    }
    logEvent(EventType::GateOff, node.id, 0);
}

} // namespace veskmurl::dsp
