// Notes passed into a stage's inner engine through input.stage-in.
#include "NotesHarness.h"

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

// Ids are separate for each engine, so the stage and the inner stage-in can both be 1.
constexpr int32_t kStage = 1;
constexpr int32_t kKeys = 2;
constexpr int32_t kStageIn = 1;
constexpr int32_t kInnerTone = 2;

struct StageRig
{
    std::unique_ptr<Engine> top = makeEngine();
    // Declared after top because its initialiser uses top, which also means inner is destroyed
    // first.
    std::unique_ptr<Engine> inner = makeEngine(48000, true, top.get());

    explicit StageRig(uint16_t controllerType = InputComputerKeyboard)
    {
        top->apply(add(kStage, SourceStage, 0, 0));
        top->apply(add(kKeys, controllerType, 3, 0));
        inner->apply(add(kStageIn, InputStageIn, 0, 0));
        inner->apply(add(kInnerTone, SourceTone, 3, 0));
        // EXPECT rather than ASSERT, since a fatal assertion returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(top->attachInner(kStage, inner.get()));
    }
    // The count is indexed by the stage's pool slot, not by its node slot.
    int32_t forwarded() const { return top->stageNoteCounts[top->nodes[top->findSlot(kStage)].poolSlot]; }
};

TEST(StageNotes, ATransposedNoteArrivesTransposedAndItsNoteOffFindsIt)
{
    // The same notes must work when addressed to the controller's id and when sent with id 0.
    for (int32_t id : { kKeys, 0 })
    {
        StageRig r;
        r.top->apply(setParam(kKeys, 0, 1.0)); // transpose one octave
        r.top->apply(noteOn(id, InputComputerKeyboard, 60));
        EXPECT_EQ(soundingNotes(*r.inner, kInnerTone), (std::vector<double> { 72 })) << id;
        EXPECT_EQ(r.forwarded(), 1);
        r.top->apply(setParam(kKeys, 0, 0.0)); // a later transpose does not change the sent note
        // The release names 60 while the inner voice plays 72. Working it out again with the
        // transpose now at 0 would give 60 and leave 72 sounding, so the sent note has to be
        // remembered.
        r.top->apply(noteOff(id, InputComputerKeyboard, 60));
        EXPECT_EQ(activeVoices(*r.inner, kInnerTone), 0) << id;
        EXPECT_EQ(r.forwarded(), 0);
    }
}

TEST(StageNotes, StageInTakesTheOuterControllersSettings)
{
    StageRig r;
    EXPECT_EQ(r.inner->nodes[r.inner->findSlot(kInnerTone)].notes.voiceCount, 9) << "stage-in starts polyphonic";
    r.top->apply(setParam(kKeys, 1, 0.2)); // glide
    // The inner values are checked after this note-on, which must carry the controller's settings
    // in with it.
    r.top->apply(noteOn(kKeys, InputComputerKeyboard, 60));
    EXPECT_EQ(r.inner->stageInPolyphonic, 0);
    EXPECT_EQ(r.inner->stageInGlide, 0.2);
    EXPECT_EQ(r.inner->nodes[r.inner->findSlot(kInnerTone)].notes.voiceCount, 1) << "re-resolved as monophonic";
    r.top->apply(noteOn(kKeys, InputComputerKeyboard, 64));
    const Node& tone = node(*r.inner, kInnerTone);
    const Voice& v = tone.voices[onlyVoice(*r.inner, kInnerTone)];
    EXPECT_EQ(v.note, 64);
    // 0.2 s x 48000 samples per second = 9600, the full glide, as nothing has been rendered yet.
    EXPECT_EQ(v.glideSamplesLeft, 9600) << "0.2 s of glide inside the stage";

    r.top->apply(setParam(kKeys, 4, 1.0)); // keys only set pitch
    r.top->apply(noteOn(kKeys, InputComputerKeyboard, 67));
    EXPECT_EQ(r.inner->stageInKeysSetPitch, 1);
    EXPECT_TRUE(r.inner->isNoteDriven(r.inner->findSlot(kInnerTone))) << "re-resolved as note-driven";
}

TEST(StageNotes, ExpressionsAndUnknownNotes)
{
    StageRig r(InputMidiController);
    r.top->apply(noteOn(kKeys, InputMidiController, 60));
    r.top->apply(expression(kKeys, InputMidiController, 60, 0, 3.0));
    const Node& tone = node(*r.inner, kInnerTone);
    EXPECT_EQ(tone.voices[onlyVoice(*r.inner, kInnerTone)].bend, 3.0);
    // Only 60 was sent. A release or bend for 61 must not fall through to the one sounding voice.
    r.top->apply(noteOff(kKeys, InputMidiController, 61));
    r.top->apply(expression(kKeys, InputMidiController, 61, 0, 5.0));
    EXPECT_EQ(activeVoices(*r.inner, kInnerTone), 1) << "a note never sent is dropped";
    EXPECT_EQ(tone.voices[onlyVoice(*r.inner, kInnerTone)].bend, 3.0);
}

TEST(StageNotes, AtMost32NotesAreHeldPerStage)
{
    StageRig r(InputTouchpad);
    // 40 to 72 is 33 notes, one more than the stage holds.
    for (int n = 40; n < 73; ++n)
        r.top->apply(noteOn(kKeys, InputTouchpad, n));
    EXPECT_EQ(r.forwarded(), 32);
    r.top->apply(noteOff(kKeys, InputTouchpad, 72));
    EXPECT_EQ(r.forwarded(), 32) << "the 33rd NoteOn was dropped, so its NoteOff is too";
}

TEST(StageNotes, MovingTheControllerAwayReleasesWhatItSent)
{
    StageRig r;
    r.top->apply(noteOn(kKeys, InputComputerKeyboard, 60));
    ASSERT_EQ(activeVoices(*r.inner, kInnerTone), 1);
    // The keyboard goes from 3 to 40 units away while its key is down. No note-off follows, so the
    // move itself has to end the inner note.
    r.top->apply(command(CommandType::MoveBlock, kKeys, 0.0, 40.0, 0.0));
    EXPECT_EQ(r.forwarded(), 0);
    EXPECT_EQ(activeVoices(*r.inner, kInnerTone), 0);
}

} // namespace
