// Starting and ending the voices of an audio source: the power voice, held notes and restarts.
// Glide, pitch and per-type envelopes are not applied here yet.
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

namespace {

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

} // namespace

void Engine::startVoice(int slot, int32_t controller, int32_t note, bool polyphonic, double glideSeconds,
                        bool useEnvelope, int32_t channel, double offset)
{
    (void) glideSeconds;
    Node& node = nodes[slot];
    NodeNotes& notes = node.notes;
    int v = -1;
    bool fresh = true;
    if (!polyphonic)
    {
        if (controller != 0)
        {
            removeHeld(notes, note, channel, controller);
            if (notes.heldCount == NodeNotes::kMaxHeld)
                removeHeld(notes, notes.held[0].note, notes.held[0].channel, notes.held[0].controller);
            notes.held[notes.heldCount++] = { note, channel, controller };
        }
        if (notes.powerVoice >= 0)
        {
            v = notes.powerVoice;
            fresh = false;
        }
    }
    const int voiceCount = notes.voiceCount >= 1 && notes.voiceCount <= kVoicesPerNode ? notes.voiceCount : 1;
    if (v < 0)
    {
        for (int i = 0; i < voiceCount; ++i)
            if (!node.voices[i].active && (v < 0 || node.voices[i].releaseStamp < node.voices[v].releaseStamp))
                v = i;
        if (v < 0)
        {
            fresh = false;
            for (int i = 0; i < voiceCount; ++i)
                if (v < 0 || node.voices[i].startStamp < node.voices[v].startStamp)
                    v = i;
        }
        if (v < 0)
            return;
        if (!polyphonic)
            notes.powerVoice = notes.lastVoice = v;
    }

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
    if (!voice.active)
    {
        voice.active = 1;
        voice.startStamp = ++notes.stampCounter;
    }
    if (!fresh)
        return;
    (void) useEnvelope;
    voice.attack = 0.01;
    voice.decay = 0.5;
    voice.sustain = 0.5;
    voice.release = 0.01;
    voice.envelopeRate = sampleRate;
    voice.stage = EnvelopeStage::Attack;
    logEvent(EventType::GateOn, node.id, 0);
}

void Engine::releaseVoice(int slot, int32_t controller, int32_t note, int32_t channel)
{
    Node& node = nodes[slot];
    NodeNotes& notes = node.notes;
    removeHeld(notes, note, channel, controller);
    const NodePower& power = node.power;
    const bool powered = power.inputCount + power.deadlineCount + power.beamHitCount + power.pressed >= 1;
    for (int i = 0; i < kVoicesPerNode; ++i)
    {
        Voice& voice = node.voices[i];
        if (!voice.active || voice.note != note || voice.controller != controller || voice.channel != channel)
            continue;
        if (i == notes.powerVoice)
        {
            if (notes.heldCount > 0)
            {
                const HeldNote& newest = notes.held[notes.heldCount - 1];
                voice.controller = newest.controller;
                voice.note = newest.note;
                voice.channel = newest.channel;
                voice.bend = 0.0;
                continue;
            }
            if (powered && controller != 0)
            {
                voice.controller = 0;
                voice.note = -1;
                continue;
            }
            notes.powerVoice = -1;
            notes.lastPowerRelease = now;
        }
        endVoice(slot, i);
    }
}

void Engine::endVoice(int slot, int voiceIndex)
{
    Node& node = nodes[slot];
    Voice& voice = node.voices[voiceIndex];
    voice.active = 0;
    voice.releaseStamp = ++node.notes.stampCounter;
    if (voice.stage != EnvelopeStage::Off)
        voice.stage = EnvelopeStage::Release;
    logEvent(EventType::GateOff, node.id, 0);
}

void Engine::retriggerSource(int slot)
{
    Node& node = nodes[slot];
    if (node.type == SourceStage)
        return;
    if (isNoteDriven(slot))
    {
        for (int i = 0; i < kVoicesPerNode; ++i)
            if (node.voices[i].active)
                endVoice(slot, i);
        retriggerNotes(slot, true, false);
        return;
    }
    const int v = node.notes.powerVoice;
    if (v < 0 || !node.voices[v].active || node.voices[v].controller != 0)
        return;
    Voice& voice = node.voices[v];
    voice.stage = EnvelopeStage::Attack;
    voice.startTick = tick;
    logEvent(EventType::GateOn, node.id, 0);
}

} // namespace veskmurl::dsp
