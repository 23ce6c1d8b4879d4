// Controller blocks: which ones a note command addresses, and what they pass to the blocks they
// touch (sources, emitters and lasers, stages).
#include "notes/NoteHelpers.h"

namespace veskmurl::dsp {

using namespace notes;

namespace {

/// True when controller `node` takes the command: every controller of another type with
/// allInputs, else the one with the command's id, else every one of the command's type. A MIDI
/// controller without MPE that listens to one channel ignores the others.
bool addressed(const Node& node, const Command& c)
{
    if (kindOf(node) != BlockKind::Controller)
        return false;
    bool match;
    // allInputs takes precedence over the id and leaves out the controllers of the command's own
    // type.
    if (c.allInputs)
        match = node.type != c.blockType;
    else if (c.id != 0)
        match = node.id == c.id;
    else
        match = node.type == c.blockType;
    if (!match)
        return false;
    if (node.type == InputMidiController && node.params[param::kMidiMpe] == 0.0)
    {
        // An automated channel may sit between steps: it is rounded before it is compared.
        const int32_t channel = lround32(node.params[param::kMidiChannel]);
        // The parameter counts channels from 1 and the command from 0, so parameter 1 matches
        // command channel 0. A rounded value below 1 listens to every channel.
        if (channel >= 1 && channel != commandChannel(c) + 1)
            return false;
    }
    return true;
}

/// Walks the blocks controller slot `c` is connected to, in active-list order (the order in
/// which voices start shows). A stage block passes the command on to its inner engine; fn(slot)
/// gets every other block.
template <typename Fn>
void forEachReached(Engine& e, int c, const Command& command, Fn fn)
{
    for (int j = 0; j < e.activeCount; ++j)
    {
        const int b = e.activeSlots[j];
        if (b == c || !e.graph.connected(c, b))
            continue;
        // `fn` never sees a stage, so the callbacks below need no case for one.
        if (e.nodes[b].type == SourceStage)
            e.forwardToStage(b, c, command);
        else
            fn(b);
    }
}

/// Velocity gain of a MIDI note: 0.2 + 0.8 v^2, so soft notes stay audible.
double velocityGain(double velocity)
{
    const double v = clampValue(velocity, 0.0, 1.0);
    // Velocity 0.5 gives 0.2 + 0.8 * 0.25 = 0.4, and full velocity gives 1.
    return 0.2 + 0.8 * (v * v);
}

/// The slide expression's one-pole coefficient: 78 Hz at s = 0 up to 20 kHz at s = 1.
double slideCoefficient(double s, int32_t rate)
{
    constexpr double kTwoPi = 6.283185307179586;
    // The range spans eight octaves below 20 kHz, so s = 0.5 lies four octaves down at 1250 Hz.
    const double f = 20000.0 * portableExp2(8.0 * (s - 1.0));
    const double c = 1.0 - portableExp(-kTwoPi * f / static_cast<double>(rate));
    return c < 1.0 ? c : 1.0;
}

} // namespace

// A stage input has no such settings of its own here and answers from the engine's stageIn fields,
// as it does for glide and for keys that set pitch. Any other controller is polyphonic if either
// of its two parameters is set.
bool Engine::isPolyphonicController(int controllerSlot) const
{
    const Node& c = nodes[controllerSlot];
    if (c.type == InputStageIn)
        return stageInPolyphonic != 0;
    if (kindOf(c) != BlockKind::Controller)
        return false;
    return c.params[param::kControllerIsPolyphonic] != 0.0 || c.params[param::kControllerPolyphonic] != 0.0;
}

bool Engine::controllerKeysSetPitch(int controllerSlot) const
{
    const Node& c = nodes[controllerSlot];
    switch (c.type)
    {
    case InputStageIn: return stageInKeysSetPitch != 0;
    case InputComputerKeyboard: return c.params[param::kKeyboardKeysSetPitch] != 0.0;
    case InputTouchpad: return c.params[param::kTouchpadKeysSetPitch] != 0.0;
    case InputMidiController: return c.params[param::kMidiKeysSetPitch] != 0.0;
    default: return false;
    }
}

// Gives semitones, added up over all connected controllers except stage inputs: octaves of +1 and
// +2 make 36. Each octave value is rounded before it is multiplied, so an automated 0.6 counts as
// a full octave, 12 semitones.
int32_t Engine::controllerTranspose(int slot) const
{
    // Octaves: at most +-3 from the page, but a patch may hold anything, so the sum saturates.
    double total = 0.0;
    forEachNeighbour(*this, slot, [&](int k) {
        const Node& c = nodes[k];
        if (kindOf(c) == BlockKind::Controller && c.type != InputStageIn)
            total += static_cast<double>(roundToInt64(c.params[param::kControllerTranspose])) * 12.0;
    });
    return saturatingTrunc<int32_t>(total);
}

void Engine::noteOnOff(const Command& command)
{
    // A command for a whole controller type also goes to the inner engines directly. One with an
    // id or allInputs gets to them only through a connected stage, by way of forEachReached.
    if (command.id == 0 && !command.allInputs)
        applyToInners(command);

    const bool on = command.type == CommandType::NoteOn;
    const int32_t note = command.param;
    const int32_t channel = commandChannel(command);
    for (int i = 0; i < activeCount; ++i)
    {
        const int c = activeSlots[i];
        const Node& controller = nodes[c];
        if (!addressed(controller, command))
            continue;
        const bool stageIn = controller.type == InputStageIn;
        const bool poly = isPolyphonicController(c);
        const double glide = stageIn ? stageInGlide : std::fmax(controller.params[param::kControllerGlide], 0.0);

        forEachReached(*this, c, command, [&](int b) {
            Node& block = nodes[b];
            if (block.type == PowerEmitter || block.type == PowerLaser)
            {
                NodeEmitter& held = block.emitter;
                // Compacts the list without this note, for note-on and note-off alike. A repeated
                // note-on therefore moves the note to the end instead of listing it twice: 60 64
                // 67 with 64 again becomes 60 67 64.
                int kept = 0;
                for (int k = 0; k < held.heldNoteCount; ++k)
                    if (held.heldNotes[k] != note)
                        held.heldNotes[kept++] = held.heldNotes[k];
                held.heldNoteCount = kept;
                if (on)
                {
                    // When the list is full the oldest note gives way, so the newest one is always
                    // held and the write below stays inside the array.
                    if (held.heldNoteCount == NodeEmitter::kMaxHeldNotes)
                    {
                        for (int k = 1; k < held.heldNoteCount; ++k)
                            held.heldNotes[k - 1] = held.heldNotes[k];
                        --held.heldNoteCount;
                    }
                    held.heldNotes[held.heldNoteCount++] = static_cast<uint8_t>(note);
                    if (block.type == PowerEmitter)
                        held.fireNow = 1;
                }
                held.controllerNote = held.heldNoteCount > 0 ? 1 : 0;
                return;
            }
            if (kindOf(block) != BlockKind::AudioSource)
                return;

            // Note-driven blocks take the note into a list, from which their voices are
            // retriggered; other sources start or release a voice for this note directly.
            if (block.notes.noteDriven)
                updateNoteList(b, c, note, channel, on);
            else if (on)
                startVoice(b, controller.id, note, poly, glide, true, channel, 0.0);
            else
                releaseVoice(b, controller.id, note, channel);

            // startVoice is not given the velocity, so the gain is set afterwards. Matching
            // startTick limits this to voices begun in this tick, leaving older voices of the same
            // note alone. All three gains are set together: the voice starts at its level, and
            // velocityGain stays as the base for later pressure.
            if (on && controller.type == InputMidiController)
            {
                const double g = velocityGain(command.value);
                for (Voice& v : block.voices)
                    if (v.active && v.controller == controller.id && v.note == note && v.channel == channel
                        && v.startTick == tick)
                        v.gain = v.velocityGain = v.targetGain = g;
            }
        });
    }
}

void Engine::noteExpression(const Command& command)
{
    if (command.id == 0 && !command.allInputs)
        applyToInners(command);

    const int32_t note = command.param;
    const int32_t channel = commandChannel(command);
    // Truncated and clamped to a known dimension: 5 counts as slide, and a negative value as bend.
    const int32_t dimension = [&] {
        const int32_t d = saturatingTrunc<int32_t>(command.y);
        return d < 0 ? 0 : (d > 2 ? 2 : d);
    }();
    constexpr int kBend = 0, kPressure = 1, kSlide = 2;

    for (int i = 0; i < activeCount; ++i)
    {
        const int c = activeSlots[i];
        const Node& controller = nodes[c];
        if (!addressed(controller, command))
            continue;
        const bool midi = controller.type == InputMidiController;
        // Only a MIDI controller can switch pressure or slide off; other controllers always pass
        // them on.
        const bool pressureOn = !midi || controller.params[param::kMidiPressureTo] >= 0.5;
        const bool slideOn = !midi || controller.params[param::kMidiSlideTo] >= 0.5;

        forEachReached(*this, c, command, [&](int b) {
            Node& block = nodes[b];
            if (kindOf(block) != BlockKind::AudioSource)
                return;

            // Here the bend belongs to the list entry, so it outlasts the voices that a retrigger
            // replaces. Pressure and slide go on to the voices below, even for a note-driven
            // block.
            if (block.notes.noteDriven && dimension == kBend)
            {
                bool any = false;
                NodeNotes& notes = block.notes;
                for (int k = 0; k < notes.listCount; ++k)
                {
                    NoteListEntry& e = notes.list[k];
                    if (e.note == note && e.controller == controller.id && e.channel == channel)
                    {
                        e.bend = clampValue(command.value, -96.0, 96.0);
                        any = true;
                    }
                }
                // One retrigger after the loop covers every entry that matched.
                if (any)
                    retriggerNotes(b, false, false);
                return;
            }

            for (int v = 0; v < kVoicesPerNode; ++v)
            {
                Voice& voice = block.voices[v];
                // Controller, note and channel together identify the voice, so the same key on two
                // channels can be bent separately.
                if (!voice.active || voice.controller != controller.id || voice.note != note || voice.channel != channel)
                    continue;
                if (dimension == kBend)
                {
                    voice.bend = clampValue(command.value, -96.0, 96.0);
                    notePitch(b, v, 0.0);
                }
                else if (dimension == kPressure)
                {
                    // The target, not the current gain: the renderer's smoothing then follows
                    // the pressure instead of undoing it.
                    const double g = voice.velocityGain;
                    // Pressure covers the room between the velocity gain and 1: with g = 0.4,
                    // pressure 0.5 gives 0.6 * 0.5 + 0.4 = 0.7. With pressure switched off, the
                    // target goes back to the velocity gain.
                    voice.targetGain = pressureOn ? (1.0 - g) * clampValue(command.value, 0.0, 1.0) + g : g;
                }
                else if (dimension == kSlide && slideOn)
                {
                    const double s = clampValue(command.value, 0.0, 1.0);
                    if (block.type == SourceGranular)
                        voice.granularSlide = s;
                    else if (block.type == SourceTone || block.type == SourceWavetable)
                        voice.slide = slideCoefficient(s, sampleRate);
                    else if (isSampleType(block.type) && voice.startTick == tick && block.sample.left != nullptr)
                    {
                        // For samples, slide picks the start point, and only in the tick the voice
                        // starts; later slides do not make a sounding voice jump.
                        const double rate = attachedRate(block, sampleRate);
                        const double start = block.params[param::kStartPosition];
                        const double endParam = block.params[param::kEndPosition];
                        // An end of 0 or less stands for the end of the sample.
                        const double end = endParam > 0.0 ? endParam : static_cast<double>(block.sample.frames) / rate;
                        const double span = end - start > 0.0 ? end - start : 0.0;
                        // With start 1, end 3, s = 0.25 and a rate of 48000 this is (2 * 0.25 + 1)
                        // * 48000 = frame 72000. An end before the start gives a span of 0, and so
                        // the start itself.
                        voice.samplePosition = (span * s + start) * rate;
                    }
                }
            }
        });
    }
}

} // namespace veskmurl::dsp
