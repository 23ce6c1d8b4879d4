// Note handling, LFOs and the arpeggiator clock never allocate; their parameter numbers match the
// catalogue.
#include "AllocationCounter.h"
#include "NotesHarness.h"

#include "notes/NoteParams.h"

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

TEST(NoteParams, NumbersMatchTheCatalogue)
{
    // Each row ties a catalogue key to the constant used for its index. Reordering or inserting a
    // parameter in the catalogue shifts the indices, and code using the old constant would then
    // read a different parameter. The first and last of the numbered keys, such as q0 at 0 and q11
    // at 11, pin both ends of their run.
    struct Case { uint16_t type; const char* key; int index; } const cases[] = {
        { InputComputerKeyboard, "transpose", param::kControllerTranspose },
        { InputMidiController, "glide", param::kControllerGlide },
        { InputTouchpad, "isPolyphonic", param::kControllerIsPolyphonic },
        { InputMidiController, "polyphonic", param::kControllerPolyphonic },
        { InputComputerKeyboard, "keysSetPitch", param::kKeyboardKeysSetPitch },
        { InputTouchpad, "keysSetPitch", param::kTouchpadKeysSetPitch },
        { InputMidiController, "channel", param::kMidiChannel },
        { InputMidiController, "mpe", param::kMidiMpe },
        { InputMidiController, "pressureTo", param::kMidiPressureTo },
        { InputMidiController, "slideTo", param::kMidiSlideTo },
        { InputMidiController, "keysSetPitch", param::kMidiKeysSetPitch },
        { SourceTone, "transpose", param::kToneTranspose },
        { SourceTone, "fine", param::kToneFine },
        { SourceWavetable, "transpose", param::kWavetableTranspose },
        { SourceWavetable, "fine", param::kWavetableFine },
        { SourceGranular, "playbackRate", param::kPlaybackRate },
        { SourceGranular, "detune", param::kDetune },
        { SourceSampleGen, "startPosition", param::kStartPosition },
        { SourceRecorder, "endPosition", param::kEndPosition },
        { SourceSample, "endPosition", param::kEndPosition },
        { FxChord, "q0", 0 },
        { FxChord, "q11", 11 },
        { FxChord, "key", param::kChordKey },
        { FxChord, "smooth", param::kChordSmooth },
        { FxRandomNote, "w11", 11 },
        { FxRandomNote, "key", param::kRandomKey },
        { FxRandomNote, "low", param::kRandomLow },
        { FxRandomNote, "high", param::kRandomHigh },
        { FxArpeggiator, "pattern", param::kArpPattern },
        { FxArpeggiator, "perHit", param::kArpPerHit },
        { FxArpeggiator, "sync", param::kArpSync },
        { FxArpeggiator, "speed", param::kArpSpeed },
        { FxArpeggiator, "division", param::kArpDivision },
        { FxArpeggiator, "octaves", param::kArpOctaves },
        { FxEnvelope, "attack", param::kEnvelopeAttack },
        { FxEnvelope, "release", param::kEnvelopeRelease },
        { FxLfo, "targetBlock", param::kLfoTargetBlock },
        { FxLfo, "targetParam", param::kLfoTargetParam },
        { FxLfo, "shape", param::kLfoShape },
        { FxLfo, "sync", param::kLfoSync },
        { FxLfo, "rate", param::kLfoRate },
        { FxLfo, "division", param::kLfoDivision },
        { FxLfo, "depth", param::kLfoDepth },
        { FxLfo, "phase", param::kLfoPhase },
    };
    for (const Case& c : cases)
        EXPECT_EQ(findParamIndex(c.type, c.key), c.index) << blockCatalogue[c.type].id << " " << c.key;
}

TEST(NotesAllocation, NotesExpressionsModifiersStagesAndLfosNeverAllocate)
{
    auto top = makeEngine();
    auto inner = makeEngine(48000, true, top.get());
    // A chord and arpeggiator on a wavetable, a polyphonic tone, a mono sample, a stage.
    top->apply(add(1, SourceWavetable, 0, 0));
    // The groups sit around x = 0, 50 and 100, so that each controller stays close to its own
    // sources and far from the others.
    top->apply(add(2, InputMidiController, 3, 0));
    top->apply(add(3, FxChord, 0, 3));
    top->apply(add(4, FxArpeggiator, 0, -3));
    top->apply(add(5, FxRandomNote, -3, 0));
    top->apply(add(10, SourceTone, 50, 0));
    top->apply(add(11, InputTouchpad, 53, 0));
    top->apply(add(12, FxLfo, 50, 3));
    // The LFO needs both a target block and a target parameter; this one names block 10, the tone.
    top->apply(setParam(12, 1, 10));
    top->apply(setParam(12, 2, 1)); // the tone's transpose
    top->apply(add(20, SourceStage, 100, 0));
    top->apply(add(21, InputComputerKeyboard, 103, 0));
    // The keyboard at 103 lies 3 units from both the stage at 100 and this sample, so one key
    // press drives a stage and an ordinary source.
    top->apply(add(22, SourceSample, 106, 0));
    // Ids belong to an engine, so 1 and 2 here do not clash with the outer blocks of the same
    // number.
    inner->apply(add(1, InputStageIn, 0, 0));
    inner->apply(add(2, SourceTone, 3, 0));
    ASSERT_TRUE(top->attachInner(20, inner.get()));

    // Starts only after the blocks are placed and the inner engine is attached; from here on every
    // allocation counts.
    veskmurl::test::AllocationCounter counter;
    for (int round = 0; round < 4; ++round)
    {
        // Twenty notes are held at once, more than the nine voices a polyphonic tone has, so the
        // paths for running out of voices are covered too.
        for (int n = 50; n < 70; ++n)
        {
            // Id 0 names no particular block, while the next two calls address their controller
            // directly. The round number is passed again in the matching noteOff.
            top->apply(noteOn(0, InputMidiController, n, 0.7, round));
            top->apply(noteOn(11, InputTouchpad, n));
            top->apply(noteOn(21, InputComputerKeyboard, n));
            // round % 3 takes the expression kind through 0, 1, 2 and back to 0 over the four
            // rounds.
            top->apply(expression(2, InputMidiController, n, round % 3, 0.5, round));
            top->apply(expression(11, InputTouchpad, n, 2, 0.3));
            // Called directly because nothing is rendered here, so LFOs and arpeggiators run while
            // the notes are held.
            top->applyLfos();
            top->stepArpeggiators();
        }
        // Moves the keyboard 40 units from the stage and back while its keys are still down, so
        // releasing the forwarded notes and linking again both happen under the counter.
        top->apply(command(CommandType::MoveBlock, 21, 0.0, 140.0, 0.0));
        top->apply(command(CommandType::MoveBlock, 21, 0.0, 103.0, 0.0));
        // Toggles the chord's smoothing with notes held: off in rounds 0 and 2, on in rounds 1 and
        // 3.
        top->apply(setParam(3, 13, round % 2));
        for (int n = 50; n < 70; ++n)
        {
            // Releases come after the move, so the keyboard's note-offs below may meet notes that
            // the move has already ended.
            top->apply(noteOff(0, InputMidiController, n, round));
            top->apply(noteOff(11, InputTouchpad, n));
            top->apply(noteOff(21, InputComputerKeyboard, n));
        }
    }
    EXPECT_EQ(counter.count(), 0);
}

} // namespace
