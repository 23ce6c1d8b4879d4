// Note-driven sources: chords with voice leading, random notes, the note list and keys that
// only set pitch.
#include "NotesHarness.h"

#include "notes/Chords.h"

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

constexpr int32_t kSource = 1;
constexpr int32_t kKeys = 2;
constexpr int32_t kModifier = 3;

/// A tone played by a polyphonic touchpad, with one note modifier in its chain.
struct ModRig
{
    std::unique_ptr<Engine> e = makeEngine();

    // The controller and the modifier each sit 3 units from the tone, close enough to join its
    // chain. Passing a keyboard instead of the default touchpad gives a monophonic rig.
    explicit ModRig(uint16_t modifierType, uint16_t controllerType = InputTouchpad)
    {
        e->apply(add(kSource, SourceTone, 0, 0));
        e->apply(add(kKeys, controllerType, 3, 0));
        e->apply(add(kModifier, modifierType, 0, 3));
    }
    Node& src() { return node(*e, kSource); }
    // The type is read from the placed block, so the note matches whichever controller the rig was
    // built with.
    void on(int n) { e->apply(noteOn(kKeys, node(*e, kKeys).type, n)); }
    void off(int n) { e->apply(noteOff(kKeys, node(*e, kKeys).type, n)); }
    void set(int32_t id, int param, double value) { e->apply(setParam(id, static_cast<uint8_t>(param), value)); }
};

using Notes = std::vector<double>;

TEST(Chords, QualityTable)
{
    // Qualities outside the table still give a chord: 9 yields the intervals of 7, and -2 yields
    // the single root of 0.
    struct Case { int quality; std::vector<int> intervals; } const cases[] = {
        { 0, { 0 } }, { 1, { 0, 2, 7 } }, { 2, { 0, 3, 7 } }, { 3, { 0, 4, 7 } }, { 4, { 0, 5, 7 } },
        { 5, { 0, 3, 7, 10 } }, { 6, { 0, 4, 7, 10 } }, { 7, { 0, 4, 7, 11 } }, { 9, { 0, 4, 7, 11 } }, { -2, { 0 } },
    };
    for (const Case& c : cases)
    {
        const ChordTones t = buildChord(c.quality, false, 60, nullptr, 0);
        EXPECT_EQ(std::vector<int>(t.intervals, t.intervals + t.count), c.intervals) << c.quality;
    }
}

TEST(Chords, VoiceLeadingStaysNearThePreviousChord)
{
    // Over root 62 the plain tones are 62, 65, 69 and 72. Only 72 gains from an octave shift: it
    // is 5 away from 67, but 60 is already in the previous chord, so interval 10 becomes -2.
    const double previous[] = { 60, 64, 67 };
    const ChordTones t = buildChord(5, true, 62, previous, 3);
    EXPECT_EQ(std::vector<int>(t.intervals, t.intervals + t.count), (std::vector<int> { 0, 3, 7, -2 }));
    const ChordTones plain = buildChord(5, true, 62, nullptr, 0);
    EXPECT_EQ(plain.intervals[3], 10) << "without a previous chord the plain intervals stand";
    struct Case { double previous; std::vector<int> intervals; } const cases[] = {
        { 61, { 0, 4, 7 } },   // 55 and 67 are both 6 away from 61: the plain fifth stays
        { 56, { 0, -8, -5 } }, // both tones move an octave down, next to 56
    };
    for (const Case& c : cases)
    {
        // The address of one double serves as a previous chord of one note, hence the count of 1.
        const ChordTones major = buildChord(3, true, 60, &c.previous, 1);
        EXPECT_EQ(std::vector<int>(major.intervals, major.intervals + major.count), c.intervals) << c.previous;
    }
}

TEST(Chords, ChordOnATone)
{
    ModRig r(FxChord);
    ASSERT_TRUE(r.src().notes.noteDriven);
    r.set(kModifier, 13, 0.0); // smooth off
    r.on(60);
    EXPECT_EQ(soundingNotes(*r.e, kSource), (Notes { 60, 64, 67 }));
    r.off(60);
    EXPECT_EQ(activeVoices(*r.e, kSource), 0);
    r.on(62);
    EXPECT_EQ(soundingNotes(*r.e, kSource), (Notes { 62, 65, 69, 72 })) << "degree 2 is a minor seventh";
    EXPECT_EQ(node(*r.e, kModifier).monitor[0], 2.0f) << "pitch class of the chord";
    // Two note-ons built two chords; the release of 60 between them built none.
    EXPECT_EQ(node(*r.e, kModifier).monitor[1], 2.0f) << "chords built so far";
    r.off(62);

    r.set(kModifier, 13, 1.0);
    r.on(60);
    EXPECT_EQ(soundingNotes(*r.e, kSource), (Notes { 60, 64, 67 }));
    r.off(60);
    r.on(62);
    // The plain chord on 62 has 72 on top, which moves down to 60. The chord on 60 was released
    // before this press, so the last chord has to be remembered past its note-off.
    EXPECT_EQ(soundingNotes(*r.e, kSource), (Notes { 60, 62, 65, 69 })) << "voice-led after the chord on 60";
}

TEST(Chords, KeyAndTransposeWrapIntoTheTwelveQualities)
{
    // The degree is note plus transpose minus key, modulo 12: 64 in key 0 gives 4, and 62 in key
    // 2, 14 or -10 gives 0.
    struct Case { double key; double transpose; int note; Notes expected; } const cases[] = {
        { 0, 0, 64, { 64, 67, 71 } },   // degree 4, quality 2 (minor)
        { 2, 0, 62, { 62, 66, 69 } },   // degree 0 in D: major
        { 14, 0, 62, { 62, 66, 69 } },  // a key above 11 wraps
        { -10, 0, 62, { 62, 66, 69 } }, // and so does a negative one
        { 0, 2, 60, { 60, 63, 67, 70 } }, // the tone sounds D: degree 2, a minor seventh
    };
    for (const Case& c : cases)
    {
        ModRig r(FxChord);
        r.set(kModifier, 13, 0.0);
        r.set(kModifier, 12, c.key);
        // The tone's transpose takes part in choosing the quality but not in the voice notes: in
        // the last case 60 + 2 picks degree 2, yet the voices are still numbered from 60.
        r.set(kSource, 1, c.transpose);
        r.on(c.note);
        EXPECT_EQ(soundingNotes(*r.e, kSource), c.expected) << c.key << " " << c.transpose << " " << c.note;
    }
}

TEST(Chords, ChordsBeyondNineVoicesSoundTheirFirstNineTones)
{
    ModRig r(FxChord);
    r.set(kModifier, 13, 0.0);
    r.on(60); // 3 tones
    r.on(62); // 4 more
    r.on(65); // degree 5, a major seventh: 4 more, but only 9 voices
    // The third chord is 65, 69, 72, 76, but seven voices are taken, so only 65 and 69 fit. Both
    // notes already sound in the chord on 62 and still get voices of their own, which is why they
    // appear twice.
    EXPECT_EQ(soundingNotes(*r.e, kSource), (Notes { 60, 62, 64, 65, 65, 67, 69, 69, 72 }));
    r.off(60);
    r.off(62);
    r.off(65);
    // The chord that was cut short must also release cleanly, leaving no voice behind.
    EXPECT_EQ(activeVoices(*r.e, kSource), 0);
}

TEST(RandomNote, PicksFollowTheGeneratorOfTheBlock)
{
    auto e = makeEngine();
    e->apply(add(1, FxRandomNote, 0, 0));
    const int slot = e->findSlot(1);
    std::vector<int> picks;
    for (int i = 0; i < 5; ++i)
        picks.push_back(e->pickRandomNote(slot, 60));
    // An exact sequence: changing the generator's start state, the draws made per pick or the way
    // a draw maps to a note breaks it.
    EXPECT_EQ(picks, (std::vector<int> { 65, 69, 60, 64, 69 }));

    // Parameters 0 to 11 are the weights of the twelve pitch classes.
    for (int w = 0; w < 12; ++w)
        e->apply(setParam(1, static_cast<uint8_t>(w), 0.0));
    EXPECT_EQ(e->pickRandomNote(slot, 61), 61) << "no weights: the note stays";

    e->apply(setParam(1, 3, 1.0)); // only pitch class 3
    // Extreme values for parameters 13 and 14 must still leave picks within 24 to 107. That span
    // is seven whole octaves, so pitch class 3 is available in it.
    e->apply(setParam(1, 13, 200.0));
    e->apply(setParam(1, 14, -20.0));
    for (int i = 0; i < 20; ++i)
    {
        const int n = e->pickRandomNote(slot, 60);
        EXPECT_GE(n, 24);
        EXPECT_LE(n, 107);
        EXPECT_EQ(n % 12, 3);
    }
    e->apply(setParam(1, 12, 13.0)); // key 13 is key 1: weight 3 now sits on pitch class 4
    EXPECT_EQ(e->pickRandomNote(slot, 60) % 12, 4);
}

TEST(RandomNote, AHeldNoteKeepsItsPickUntilItIsPlayedAgain)
{
    ModRig r(FxRandomNote);
    r.on(60);
    const Notes first = soundingNotes(*r.e, kSource);
    ASSERT_EQ(first.size(), 1u);
    r.set(kModifier, 1, 0.0); // a parameter change replays without a new pick
    EXPECT_EQ(soundingNotes(*r.e, kSource), first);
    // The second monitor value counts picks, so staying at 1 shows that the replay reused the
    // stored one.
    EXPECT_EQ(node(*r.e, kModifier).monitor[1], 1.0f);
    // The note-off carries the played note 60, not the picked one, so the release has to go
    // through the list to find the voice.
    r.off(60);
    EXPECT_EQ(activeVoices(*r.e, kSource), 0);

    for (int w = 0; w < 12; ++w)
        r.set(kModifier, w, 0.0);
    r.on(61);
    EXPECT_EQ(soundingNotes(*r.e, kSource), (Notes { 61 })) << "all weights 0 leave the note unchanged";
}

TEST(NoteList, MonophonicControllerSoundsOnlyItsNewestNote)
{
    ModRig r(FxChord, InputComputerKeyboard);
    r.set(kModifier, 13, 0.0);
    r.on(60);
    r.on(62);
    EXPECT_EQ(soundingNotes(*r.e, kSource), (Notes { 62, 65, 69, 72 }));
    r.off(62);
    // Key 60 is still held, so releasing the newest note brings its chord back.
    EXPECT_EQ(soundingNotes(*r.e, kSource), (Notes { 60, 64, 67 }));
}

TEST(NoteList, KeysThatSetPitchSoundOnlyWhilePowered)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(add(2, InputComputerKeyboard, 3, 0));
    e->apply(setParam(2, 4, 1.0)); // keysSetPitch
    ASSERT_TRUE(node(*e, 1).notes.noteDriven) << "a pitch-setting controller makes the source note-driven";
    e->apply(noteOn(2, InputComputerKeyboard, 64));
    EXPECT_EQ(activeVoices(*e, 1), 0) << "the key alone does not sound";
    // No audio is rendered in this test, so the flag is set by hand and retriggerNotes is called
    // to act on it; changing the flag alone would leave the voices as they were.
    node(*e, 1).power.sounding = 1; // what power does through the tick
    e->retriggerNotes(e->findSlot(1), true, false);
    EXPECT_EQ(soundingNotes(*e, 1), (Notes { 64 }));
    node(*e, 1).power.sounding = 0;
    e->retriggerNotes(e->findSlot(1), false, false);
    EXPECT_EQ(activeVoices(*e, 1), 0);
    EXPECT_EQ(node(*e, 1).notes.machinePlaying, 0);
}

TEST(NoteList, BendOfANoteDrivenVoiceFollowsTheList)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(add(2, InputMidiController, 3, 0));
    e->apply(add(3, FxChord, 0, 3));
    e->apply(noteOn(2, InputMidiController, 60, 0.5));
    for (const Voice& v : node(*e, 1).voices)
    {
        if (v.active)
        {
            // 0.2 + 0.8 x 0.5 x 0.5 = 0.4.
            EXPECT_DOUBLE_EQ(v.gain, 0.4) << "velocity reaches every tone of the chord";
        }
    }
    e->apply(expression(2, InputMidiController, 60, 0, 1.0));
    int bent = 0;
    for (const Voice& v : node(*e, 1).voices)
        bent += v.active && v.bend == 1.0;
    // The chord on 60 has three tones, and each of their voices must take the bend.
    EXPECT_EQ(bent, 3);
}

} // namespace
