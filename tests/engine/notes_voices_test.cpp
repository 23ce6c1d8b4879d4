// Voices played by controllers: velocity, pitch, glide, the monophonic held-note stack, quick
// reuse, polyphonic stealing, MPE expression and the MIDI channel filter.
#include "NotesHarness.h"

#include <cmath>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

constexpr int32_t kSource = 1;
constexpr int32_t kController = 2;

// A source with id 1 at the origin and a controller with id 2 three units away, close enough for
// the two to connect. The slots are looked up once, after both blocks exist, and the helpers reach
// the nodes through them, so a test that uses the helpers must leave both blocks in place.
struct Rig
{
    std::unique_ptr<Engine> e = makeEngine();
    int source = -1;
    int controller = -1;

    Rig(uint16_t sourceType, uint16_t controllerType)
    {
        e->apply(add(kSource, sourceType, 0, 0));
        e->apply(add(kController, controllerType, 3, 0));
        source = e->findSlot(kSource);
        controller = e->findSlot(kController);
    }
    Node& src() { return e->nodes[source]; }
    // The command carries the controller node's own type, so the same helper serves whichever
    // controller the Rig was built with.
    void on(int n, double velocity = 1.0, int channel = 0)
    {
        e->apply(noteOn(kController, e->nodes[controller].type, n, velocity, channel));
    }
    void off(int n, int channel = 0) { e->apply(noteOff(kController, e->nodes[controller].type, n, channel)); }
    void set(int32_t id, int param, double value) { e->apply(setParam(id, static_cast<uint8_t>(param), value)); }
    /// What the tick does for a source that power switches on.
    void powerOn()
    {
        e->apply(command(CommandType::Press, kSource, 1.0));
        // The voice is started by a direct call, so it exists without a rendered tick. Note -1
        // means that no key plays it, and the voice shows that value until a controller takes it
        // over.
        e->startVoice(source, 0, -1, false, 0.0, true, 0, 0.0);
    }
};

// Equal temperament with note 69 at 440 Hz. Note 60 gives about 261.63 Hz, not the 261.6 of a
// source without a note, so an exact comparison tells the two apart.
double hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

TEST(Voices, MidiVelocitySetsAllThreeGains)
{
    // The gains fit 0.2 + 0.8 * velocity squared, with the velocity first held to 0..1: 0.5 gives
    // 0.2 + 0.8 * 0.25 = 0.4. The case of -1.0 shows that the limit comes before the square, which
    // would otherwise turn it into full gain.
    struct Case { double velocity; double gain; } const cases[] = {
        { 0.5, 0.4 }, { 1.0, 1.0 }, { 0.0, 0.2 }, { 3.0, 1.0 }, { -1.0, 0.2 },
    };
    Rig r(SourceTone, InputMidiController);
    for (const Case& c : cases)
    {
        r.on(60, c.velocity);
        const Voice& v = r.src().voices[onlyVoice(*r.e, kSource)];
        EXPECT_DOUBLE_EQ(v.gain, c.gain) << c.velocity;
        EXPECT_DOUBLE_EQ(v.velocityGain, c.gain) << c.velocity;
        EXPECT_DOUBLE_EQ(v.targetGain, c.gain) << c.velocity;
        // Ends the note, so that the next case starts a voice with its own velocity and onlyVoice
        // finds a single one.
        r.off(60);
    }
    Rig keys(SourceTone, InputComputerKeyboard);
    keys.on(60, 0.5);
    EXPECT_EQ(keys.src().voices[onlyVoice(*keys.e, kSource)].gain, 1.0) << "only MIDI controllers use velocity";
}

TEST(Voices, TonePitchFollowsNoteTransposeAndFine)
{
    {
        Rig r(SourceTone, InputComputerKeyboard);
        r.powerOn();
        const Voice& base = r.src().voices[r.src().notes.powerVoice];
        EXPECT_EQ(base.frequency, 261.6) << "no note: the source's base pitch";
        EXPECT_EQ(base.note, -1);
        EXPECT_EQ(base.stage, EnvelopeStage::Attack);
    }
    // The keyboard's transpose counts octaves, while the source's transpose and fine count
    // semitones. Note 60 with one octave or with 12 semitones gives the same 523.25 Hz, and a fine
    // of 1 lifts note 57 from 220 Hz to 233.08 Hz.
    struct Case { uint16_t type; int note; double keyboardTranspose; double transpose; double fine; double expected; } const cases[] = {
        { SourceTone, 69, 0, 0, 0, 440.0 },
        { SourceTone, 60, 1, 0, 0, 523.2511306011972 },
        { SourceTone, 60, 0, 12, 0, 523.2511306011972 },
        { SourceTone, 57, 0, 0, 1, 233.08188075904496 },
        { SourceWavetable, 69, -1, 0, 0, 220.0 },
    };
    for (const Case& c : cases)
    {
        Rig r(c.type, InputComputerKeyboard);
        const bool tone = c.type == SourceTone;
        r.set(kController, 0, c.keyboardTranspose);
        // The wavetable source keeps transpose and fine one index further on than the tone does.
        // Both are set before the key goes down, because the pitch is read right after it with no
        // tick in between.
        r.set(kSource, tone ? 1 : 2, c.transpose);
        r.set(kSource, tone ? 2 : 3, c.fine);
        r.on(c.note);
        const Voice& v = r.src().voices[onlyVoice(*r.e, kSource)];
        EXPECT_NEAR(v.frequency, c.expected, 1e-9 * c.expected) << c.note << " " << c.keyboardTranspose;
        EXPECT_EQ(v.glideSamplesLeft, 0) << "a new voice starts at its pitch";
        if (tone)
            EXPECT_EQ(v.oscillator.frequency, v.frequency) << "the oscillator is set up for it";
        else
            EXPECT_NE(v.wavetable.bank, nullptr) << "the wavetable reader is set up for it";
    }
    Rig r(SourceTone, InputComputerKeyboard);
    r.set(kController, 0, 1);
    r.on(60);
    EXPECT_EQ(r.src().voices[onlyVoice(*r.e, kSource)].frequency, 523.2511306011972);
}

TEST(Voices, SamplePlaybackRateFollowsNoteAndSampleRate)
{
    // The view holds a plain pointer to these samples, and static storage keeps them alive longer
    // than any Rig in the loop.
    static const float audio[4] = { 0, 0, 0, 0 };
    // The rate is 2^((note - 60 + playbackRate) / 12) * sampleRate / 48000. Note 60 raised by 12
    // semitones doubles the speed, and a 24 kHz sample halves it again, which gives 1.0. Note 48
    // with a 96 kHz sample meets at 1.0 from the other side.
    struct Case { int note; double playbackRate; double sampleRate; double expected; } const cases[] = {
        { 60, 0, 48000, 1.0 }, { 72, 0, 48000, 2.0 }, { 60, 12, 24000, 1.0 }, { 48, 0, 96000, 1.0 },
    };
    for (const Case& c : cases)
    {
        Rig r(SourceSample, InputComputerKeyboard);
        ASSERT_TRUE(r.e->attachSample(kSource, SampleView { audio, nullptr, 4, c.sampleRate }));
        r.set(kSource, 0, c.playbackRate);
        r.on(c.note);
        const Voice& v = r.src().voices[onlyVoice(*r.e, kSource)];
        EXPECT_DOUBLE_EQ(v.frequency, c.expected) << c.note;
        EXPECT_EQ(v.samplePlaying, 1);
    }
}

TEST(Voices, MonoKeyboardGlidesAndFallsBackToTheHeldNote)
{
    Rig r(SourceTone, InputComputerKeyboard);
    r.on(60);
    const int v = onlyVoice(*r.e, kSource);
    ASSERT_GE(v, 0);
    Voice& voice = r.src().voices[v];
    // The first key stays down, so this one joins it on the stack of held notes and takes over the
    // sounding voice.
    r.on(64);
    EXPECT_EQ(onlyVoice(*r.e, kSource), v) << "one voice for a monophonic keyboard";
    EXPECT_EQ(voice.note, 64);
    EXPECT_EQ(voice.glideSamplesLeft, 2400) << "the default glide of 0.05 s at 48 kHz";
    EXPECT_NEAR(voice.glideTarget, hz(64), 1e-9);
    // The glide is linear in hertz, not in semitones: the distance of about 68 Hz is split into
    // 2,400 equal steps. No sample has been rendered yet, so it still starts from the pitch of
    // note 60.
    EXPECT_NEAR(voice.glideStep, (hz(64) - hz(60)) / 2400.0, 1e-12);

    r.off(64);
    EXPECT_TRUE(voice.active) << "C is still held";
    EXPECT_EQ(voice.note, 60);
    EXPECT_NEAR(voice.glideTarget, hz(60), 1e-9);
    EXPECT_EQ(voice.glideSamplesLeft, 2400);

    // Clears the events of the earlier keys, so that the count of 1 below belongs to the last
    // release alone.
    r.e->eventCount = 0;
    r.off(60);
    EXPECT_FALSE(voice.active);
    EXPECT_EQ(voice.stage, EnvelopeStage::Release);
    EXPECT_EQ(r.src().notes.powerVoice, -1);
    ASSERT_EQ(r.e->eventCount, 1);
    EXPECT_EQ(r.e->events[0].type, EventType::GateOff);
}

TEST(Voices, PoweredMonoSourceReturnsToItsBasePitch)
{
    Rig r(SourceTone, InputComputerKeyboard);
    r.powerOn();
    const int v = r.src().notes.powerVoice;
    r.on(60);
    r.on(64);
    EXPECT_EQ(r.src().voices[v].note, 64);
    r.off(64);
    r.off(60);
    const Voice& voice = r.src().voices[v];
    EXPECT_TRUE(voice.active) << "still powered";
    EXPECT_EQ(voice.note, -1);
    EXPECT_EQ(voice.controller, 0);
    EXPECT_EQ(voice.frequency, 261.6);
    EXPECT_EQ(r.src().notes.controllerHeld, 0);
}

TEST(Voices, ASecondMonoNoteSoonAfterTheFirstReusesItsVoiceWithGlide)
{
    // The limit for a glide is 12,000 samples after the release, a quarter of a second at 48 kHz,
    // and the limit itself still glides. The voice is reused on both sides of it. When it glides,
    // the new pitch is in glideTarget; otherwise frequency holds it at once.
    struct Case { int gap; bool glides; } const cases[] = { { 6000, true }, { 12000, true }, { 12001, false }, { 48000, false } };
    for (const Case& c : cases)
    {
        Rig r(SourceTone, InputComputerKeyboard);
        r.on(60);
        const int v = onlyVoice(*r.e, kSource);
        r.off(60);
        render(*r.e, c.gap, 0.0f, 1000);
        r.on(67);
        EXPECT_EQ(onlyVoice(*r.e, kSource), v) << c.gap;
        const Voice& voice = r.src().voices[v];
        EXPECT_EQ(voice.stage, EnvelopeStage::Attack) << "a new envelope either way";
        EXPECT_EQ(voice.glideSamplesLeft, c.glides ? 2400 : 0) << c.gap;
        EXPECT_NEAR(c.glides ? voice.glideTarget : voice.frequency, hz(67), 1e-9) << c.gap;
    }
}

TEST(Voices, PolyphonicVoicesStealTheOldestAndReuseTheLongestReleased)
{
    Rig r(SourceTone, InputTouchpad); // polyphonic by default
    ASSERT_EQ(r.src().notes.voiceCount, 9);
    // Notes 60 to 68 fill the nine voices exactly, so the next key has to steal.
    for (int n = 60; n < 69; ++n)
        r.on(n);
    EXPECT_EQ(activeVoices(*r.e, kSource), 9);
    // Gives the index of the active voice that plays note n, or -1 if there is none. Inactive
    // voices are passed over, so a note number left in a released voice cannot match.
    auto voiceOf = [&](int n) {
        for (int v = 0; v < kVoicesPerNode; ++v)
            if (r.src().voices[v].active && r.src().voices[v].note == n)
                return v;
        return -1;
    };
    // Both indices are taken before any steal, since afterwards notes 60 and 61 no longer have a
    // voice to look up.
    const int first = voiceOf(60), second = voiceOf(61);
    r.on(69);
    EXPECT_EQ(voiceOf(69), first) << "the oldest note is stolen";
    r.on(70);
    EXPECT_EQ(voiceOf(70), second) << "the stolen voice counts as new: the next steal takes the next oldest";
    EXPECT_EQ(r.src().voices[first].glideSamplesLeft, 0) << "no glide while several voices sound";

    const int released = voiceOf(65);
    // Note 65 is released before 63 although 63 was played earlier and is lower, so the choice
    // below can come only from the order of release.
    r.off(65);
    r.off(63);
    r.on(80);
    EXPECT_EQ(voiceOf(80), released) << "the voice released first is taken first";
}

TEST(Voices, MpeBendPressureAndSlide)
{
    Rig r(SourceTone, InputMidiController);
    r.on(60, 0.5);
    Voice& v = r.src().voices[onlyVoice(*r.e, kSource)];
    // The argument after the note selects the expression: 0 is bend in semitones, 1 is pressure
    // and 2 is slide. A bend of 2 on note 60 sounds as note 62, and larger bends stop at 96
    // semitones.
    r.e->apply(expression(kController, InputMidiController, 60, 0, 2.0));
    EXPECT_EQ(v.bend, 2.0);
    EXPECT_NEAR(v.frequency, hz(62), 1e-9);
    r.e->apply(expression(kController, InputMidiController, 60, 0, 500.0));
    EXPECT_EQ(v.bend, 96.0);

    r.e->apply(expression(kController, InputMidiController, 60, 1, 0.5));
    // Pressure moves the target from the velocity gain towards 1: 0.4 + (1 - 0.4) * 0.5 = 0.7.
    EXPECT_DOUBLE_EQ(v.targetGain, 0.7) << "between the velocity gain 0.4 and 1";
    EXPECT_DOUBLE_EQ(v.gain, 0.4) << "the renderer smooths towards the target";

    struct SlideCase { double s; double coefficient; } const slides[] = {
        { 0.0, 0.010174425337517001 }, { -5.0, 0.010174425337517001 }, { 1.0, 0.9270509391506608 },
    };
    for (const SlideCase& c : slides)
    {
        r.e->apply(expression(kController, InputMidiController, 60, 2, c.s));
        EXPECT_EQ(v.slide, c.coefficient) << c.s;
    }

    r.set(kController, 6, 0.0); // pressureTo off
    r.set(kController, 7, 0.0); // slideTo off
    r.e->apply(expression(kController, InputMidiController, 60, 1, 1.0));
    EXPECT_DOUBLE_EQ(v.targetGain, 0.4) << "pressure off: the velocity gain";
    r.e->apply(expression(kController, InputMidiController, 60, 2, 0.0));
    EXPECT_DOUBLE_EQ(v.slide, 0.9270509391506608) << "slide off: unchanged";
    // Expression is matched by note, and 61 is not sounding, so the voice of note 60 keeps its
    // bend.
    r.e->apply(expression(kController, InputMidiController, 61, 0, 5.0));
    EXPECT_EQ(v.bend, 96.0) << "another note's expression";
}

TEST(Voices, SlideMovesTheStartOfASampleVoiceOnlyInItsFirstTick)
{
    static const std::vector<float> audio(48000, 0.0f); // one second
    Rig r(SourceSample, InputMidiController);
    ASSERT_TRUE(r.e->attachSample(kSource, SampleView { audio.data(), nullptr, 48000, 48000.0 }));
    // The start position is a fraction of the sample: 0.2 * 48,000 frames puts a new voice at
    // frame 9,600. A slide of 0.5 then moves it to 0.8 * 0.5 + 0.2 = 0.6 of the length, frame
    // 28,800.
    r.set(kSource, 3, 0.2); // startPosition
    r.on(60);
    Voice& v = r.src().voices[onlyVoice(*r.e, kSource)];
    EXPECT_DOUBLE_EQ(v.samplePosition, 9600.0);
    r.e->apply(expression(kController, InputMidiController, 60, 2, 0.5));
    EXPECT_DOUBLE_EQ(v.samplePosition, (0.8 * 0.5 + 0.2) * 48000.0) << "halfway from the start to the end";
    // 400 samples are two ticks, so the voice now counts as started earlier and a slide may no
    // longer move it.
    render(*r.e, 400);
    const double later = v.samplePosition;
    r.e->apply(expression(kController, InputMidiController, 60, 2, 1.0));
    EXPECT_EQ(v.samplePosition, later) << "a voice started in an earlier tick keeps its place";

    Rig g(SourceGranular, InputMidiController);
    g.on(60);
    g.e->apply(expression(kController, InputMidiController, 60, 2, 0.25));
    EXPECT_EQ(g.src().voices[onlyVoice(*g.e, kSource)].granularSlide, 0.25);
}

TEST(Voices, PowerRefireRestartsOnlyTheBaseVoice)
{
    Rig r(SourceTone, InputComputerKeyboard);
    r.powerOn();
    Voice& v = r.src().voices[r.src().notes.powerVoice];
    // Stage and tick are set by hand to values that a new voice would not have, so that a restart
    // shows in both the stage and startTick.
    v.stage = EnvelopeStage::Sustain;
    r.e->tick = 7;
    r.e->retriggerSource(r.source);
    EXPECT_EQ(v.stage, EnvelopeStage::Attack);
    EXPECT_EQ(v.startTick, 7);

    r.on(60);
    v.stage = EnvelopeStage::Sustain;
    r.e->retriggerSource(r.source);
    EXPECT_EQ(v.stage, EnvelopeStage::Sustain) << "a held key owns the voice";
}

TEST(Voices, BecomingNoteDrivenStartsFromNothing)
{
    Rig r(SourceTone, InputComputerKeyboard);
    r.on(60);
    ASSERT_EQ(activeVoices(*r.e, kSource), 1);
    // The chord block lands next to the source while note 60 is still held. That key is not
    // carried over: its voice ends and the held list is emptied, and only the next key is played
    // through the chord.
    r.e->apply(add(3, FxChord, 0, 3));
    EXPECT_TRUE(r.e->isNoteDriven(r.source));
    EXPECT_EQ(activeVoices(*r.e, kSource), 0) << "the plain voice ends";
    EXPECT_EQ(r.src().notes.heldCount, 0);
    EXPECT_EQ(r.src().notes.powerVoice, -1);
    r.on(62);
    EXPECT_EQ(activeVoices(*r.e, kSource), 4) << "the next key plays its chord";
    r.e->apply(command(CommandType::RemoveBlock, 3));
    EXPECT_FALSE(r.e->isNoteDriven(r.source));
    EXPECT_EQ(activeVoices(*r.e, kSource), 0);
    EXPECT_EQ(r.src().notes.listCount, 0);
}

TEST(Voices, MidiChannelFilter)
{
    // The parameter counts channels from 1, with 0 for any; the command counts from 0, so
    // parameter 2 hears command channel 1. Fractions are rounded: 2.4 and 1.6 both act as 2. With
    // MPE on the filter is passed over, and a command channel of 40 reaches parameter 16 just as
    // 15 does.
    struct Case { double channel; double mpe; int commandChannel; bool plays; } const cases[] = {
        { 0, 0, 5, true }, { 2, 0, 1, true }, { 2, 0, 0, false }, { 2.4, 0, 1, true },
        { 1.6, 0, 1, true }, { 1.6, 0, 0, false }, { 2, 1, 9, true }, { 16, 0, 15, true }, { 16, 0, 40, true },
    };
    Rig r(SourceTone, InputMidiController);
    for (const Case& c : cases)
    {
        r.set(kController, 4, c.channel);
        r.set(kController, 5, c.mpe);
        r.on(60, 1.0, c.commandChannel);
        EXPECT_EQ(activeVoices(*r.e, kSource), c.plays ? 1 : 0) << c.channel << " " << c.commandChannel;
        r.off(60, c.commandChannel);
        EXPECT_EQ(activeVoices(*r.e, kSource), 0);
    }
}

TEST(Voices, AddressingByIdTypeAndAllInputs)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(add(2, InputComputerKeyboard, 3, 0));
    // The second pair stands 100 units from the first, so that neither controller connects to the
    // other's source.
    e->apply(add(3, SourceTone, 100, 0));
    e->apply(add(4, InputTouchpad, 103, 0));
    // An id of 0 leaves the choice to the type. With allInputs the type names the controllers to
    // leave out, so SourceStage, which neither controller is, reaches both. Id 9 belongs to no
    // block, and the matching type does not make up for that.
    struct Case { int32_t id; uint16_t type; bool allInputs; bool first; bool second; } const cases[] = {
        { 2, InputTouchpad, false, true, false },           // the id wins over the type
        { 0, InputComputerKeyboard, false, true, false },
        { 0, InputTouchpad, false, false, true },
        { 0, InputComputerKeyboard, true, false, true },    // every controller of another type
        { 0, SourceStage, true, true, true },
        { 9, InputComputerKeyboard, false, false, false },
    };
    for (const Case& c : cases)
    {
        Command on = noteOn(c.id, c.type, 60);
        on.allInputs = c.allInputs;
        e->apply(on);
        EXPECT_EQ(activeVoices(*e, 1), c.first ? 1 : 0) << c.id << " " << c.type;
        EXPECT_EQ(activeVoices(*e, 3), c.second ? 1 : 0) << c.id << " " << c.type;
        // The release is a copy of the press, so it reaches the same controllers by the same rule.
        Command off = on;
        off.type = CommandType::NoteOff;
        e->apply(off);
        EXPECT_EQ(activeVoices(*e, 1) + activeVoices(*e, 3), 0);
    }
}

TEST(Voices, EmittersAndLasersHoldControllerNotes)
{
    for (uint16_t type : { PowerEmitter, PowerLaser })
    {
        auto e = makeEngine();
        e->apply(add(1, type, 0, 0));
        e->apply(add(2, InputComputerKeyboard, 3, 0));
        NodeEmitter& held = node(*e, 1).emitter;
        e->apply(noteOn(2, InputComputerKeyboard, 60));
        EXPECT_EQ(held.controllerNote, 1);
        EXPECT_EQ(held.fireNow, type == PowerEmitter ? 1 : 0);
        // These 16 notes come on top of the held 60. The list has room for 16, so 60 falls out and
        // 61 moves to the front.
        for (int n = 61; n <= 76; ++n)
            e->apply(noteOn(2, InputComputerKeyboard, n));
        EXPECT_EQ(held.heldNoteCount, 16);
        EXPECT_EQ(held.heldNotes[0], 61) << "the oldest is dropped";
        // The releases include note 60, which has already dropped out of the list, and that one
        // must leave the count alone.
        for (int n = 60; n <= 76; ++n)
            e->apply(noteOff(2, InputComputerKeyboard, n));
        EXPECT_EQ(held.heldNoteCount, 0);
        EXPECT_EQ(held.controllerNote, 0);
    }
}

TEST(Voices, EnvelopeComesFromTheLastEnvelopeOfTheChain)
{
    Rig r(SourceTone, InputComputerKeyboard);
    EXPECT_EQ(r.e->envelopeOf(r.source).attack, 0.01) << "no envelope: the defaults";
    r.e->apply(add(5, FxEnvelope, -3, 0));
    r.e->apply(add(6, FxEnvelope, -6, 0));
    r.set(5, 0, 0.2);
    r.set(6, 0, 0.3);
    // Only attack and sustain are set on the block at the far end of the chain. The voice takes
    // its decay of 0.5 and release of 1.0 from that block's defaults, and nothing of the nearer
    // block's 0.2 is mixed in.
    r.set(6, 2, 0.9);
    r.on(60);
    const Voice& v = r.src().voices[onlyVoice(*r.e, kSource)];
    EXPECT_EQ(v.attack, 0.3);
    EXPECT_EQ(v.decay, 0.5);
    EXPECT_EQ(v.sustain, 0.9);
    EXPECT_EQ(v.release, 1.0);
}

TEST(Voices, MovingAControllerAwayReleasesItsNotes)
{
    Rig r(SourceTone, InputTouchpad);
    r.on(60);
    r.on(64);
    EXPECT_EQ(activeVoices(*r.e, kSource), 2);
    // The controller goes to x = 50, out of reach of the source. No key is released, so the lost
    // connection alone has to end both notes.
    Command move = command(CommandType::MoveBlock, kController, 0.0, 50.0, 0.0);
    r.e->apply(move);
    EXPECT_EQ(activeVoices(*r.e, kSource), 0);
    EXPECT_EQ(r.src().notes.voiceCount, 1) << "no polyphonic controller any more";
    EXPECT_EQ(r.src().notes.controllerHeld, 0);
}

} // namespace
