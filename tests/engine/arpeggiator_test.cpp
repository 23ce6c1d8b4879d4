// fx.arpeggiator: its patterns over held notes and its clock (beat slots or a free-running period).
#include "NotesHarness.h"

#include "notes/Chords.h"

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

constexpr int32_t kSource = 1;
constexpr int32_t kKeys = 2;
constexpr int32_t kArp = 3;

// Sent as raw parameter indices without a look-up by key, so the values must match the order of
// the arpeggiator's parameters in the catalogue.
enum ArpParam : uint8_t
{
    Pattern = 0,
    PerHit = 1,
    Sync = 2,
    Speed = 3,
    Division = 4,
    Octaves = 5,
};

// Keys are held on the touchpad while results are read on the tone source, so the checks see what
// the arpeggiator passes on rather than the held chord.
struct ArpRig
{
    std::unique_ptr<Engine> e = makeEngine();

    ArpRig()
    {
        e->apply(add(kSource, SourceTone, 0, 0));
        e->apply(add(kKeys, InputTouchpad, 3, 0));
        e->apply(add(kArp, FxArpeggiator, 0, 3));
    }
    void set(uint8_t p, double v) { e->apply(setParam(kArp, p, v)); }
    void hold(std::initializer_list<int> notes)
    {
        for (int n : notes)
            e->apply(noteOn(kKeys, InputTouchpad, n));
    }
    double sounding()
    {
        const std::vector<double> n = soundingNotes(*e, kSource);
        // Silence and a chord both give -1, which no expected pitch equals, so two voices sounding
        // at once fail a comparison.
        return n.size() == 1 ? n[0] : -1.0;
    }
    /// The clock steps of one tick at 120 beats per minute.
    void tick()
    {
        e->stepArpeggiators();
        // Adds 1/120 beat: 240 ticks per second at 2 beats per second. A quarter beat is therefore
        // 30 ticks, the step length several tests count on.
        e->beatAtTick += 120.0 / 60.0 / 240.0;
        ++e->tick;
    }
    /// Ticks at which the arpeggio moved to a new note, over `ticks` ticks.
    std::vector<int> stepTicks(int ticks)
    {
        std::vector<int> at;
        // Read before the first tick, so notes already started by hold are not reported as steps.
        uint64_t stamps = node(*e, kSource).notes.stampCounter;
        for (int t = 0; t < ticks; ++t)
        {
            tick();
            const uint64_t now = node(*e, kSource).notes.stampCounter;
            if (now != stamps)
                at.push_back(t);
            stamps = now;
        }
        return at;
    }
};

TEST(Arpeggiator, PatternIndices)
{
    // Pattern 2 over three notes has a cycle of 2 * (3 - 1) = 4 steps. With one note that formula
    // gives 0, so the single-note row pins the degenerate case.
    struct Case { int pattern; int count; std::vector<int> indices; } const cases[] = {
        { 0, 3, { 0, 1, 2, 0, 1 } },
        { 1, 3, { 2, 1, 0, 2, 1 } },
        { 2, 3, { 0, 1, 2, 1, 0, 1, 2 } },
        { 2, 2, { 0, 1, 0, 1 } },
        { 2, 1, { 0, 0, 0 } },
        { 0, 4, { 0, 1, 2, 3, 0 } },
    };
    for (const Case& c : cases)
    {
        std::vector<int> got;
        for (int s = 0; s < static_cast<int>(c.indices.size()); ++s)
            got.push_back(arpeggioIndex(c.pattern, s, c.count, 0));
        EXPECT_EQ(got, c.indices) << c.pattern << " over " << c.count;
    }
    EXPECT_EQ(arpeggioIndex(0, -1, 3, 0), 0) << "a step before the first counts as the first";
    // The step alone would give 5 mod 3 = 2, so a result of 7 mod 3 = 1 shows that the draw
    // decides.
    EXPECT_EQ(arpeggioIndex(3, 5, 3, 7), 1) << "random: the drawn value mod the count";
}

TEST(Arpeggiator, UpAndDownOverHeldNotes)
{
    ArpRig r;
    r.set(Pattern, 2);
    r.hold({ 67, 60, 64 });
    std::vector<double> played { r.sounding() };
    // Ticks 0 to 180 hold six steps, at 30, 60 and so on up to 180, which with the pitch before
    // the loop makes seven entries.
    for (int t = 0; t <= 6 * 30; ++t)
    {
        r.tick();
        if (r.sounding() != played.back())
            played.push_back(r.sounding());
    }
    EXPECT_EQ(played, (std::vector<double> { 60, 64, 67, 64, 60, 64, 67 })) << "sorted by pitch, ends not repeated";
}

TEST(Arpeggiator, OctavesRepeatTheHeldNotesHigher)
{
    ArpRig r;
    r.set(Octaves, 2);
    r.hold({ 60, 64 });
    std::vector<double> played { r.sounding() };
    for (int t = 0; t <= 5 * 30; ++t)
    {
        r.tick();
        if (t > 0 && t % 30 == 0)
            played.push_back(r.sounding());
    }
    EXPECT_EQ(played, (std::vector<double> { 60, 64, 72, 76, 60, 64 }));
}

TEST(Arpeggiator, ClockPeriods)
{
    // Free-running periods are 240 ticks divided by the steps per second: 8 gives 30, and 960 for
    // a speed of 0.1 means it was raised to 0.25. With sync a beat is 120 ticks, so 1/64 beat is
    // 1.875 ticks and its first four boundaries are first reached on ticks 2, 4, 6 and 8.
    struct Case { double sync; double speed; double division; int period; } const cases[] = {
        { 0, 8, 0.25, 30 },   // 8 steps per second
        { 0, 100, 0.25, 4 },  // clamped to 60 per second
        { 0, 0.1, 0.25, 960 },
        { 1, 8, 0.25, 30 },   // a quarter beat at 120 beats per minute
        { 1, 8, 1.0, 120 },
        { 1, 8, 0.001, 2 },   // at most 64 steps per beat
    };
    for (const Case& c : cases)
    {
        ArpRig r;
        r.set(Sync, c.sync);
        r.set(Speed, c.speed);
        r.set(Division, c.division);
        r.hold({ 60, 62 });
        const std::vector<int> at = r.stepTicks(4 * c.period + 1);
        ASSERT_EQ(at.size(), 4u) << c.sync << " " << c.speed << " " << c.division;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(at[k], (k + 1) * c.period) << c.sync << " " << c.speed << " " << c.division;
    }
}

TEST(Arpeggiator, PerHitArpeggiatorsStepOnNewNotesOnly)
{
    ArpRig r;
    r.set(PerHit, 1);
    r.hold({ 64 });
    EXPECT_EQ(r.sounding(), 64) << "the first hit plays the first step";
    r.hold({ 60 });
    EXPECT_EQ(r.sounding(), 64) << "step 1 of 60, 64";
    r.hold({ 67 });
    EXPECT_EQ(r.sounding(), 67) << "step 2 of 60, 64, 67";
    EXPECT_TRUE(r.stepTicks(200).empty()) << "the clock leaves per-hit arpeggiators alone";
    r.e->apply(noteOff(kKeys, InputTouchpad, 67));
    EXPECT_EQ(r.sounding(), 60) << "a release replays without stepping: step 2 of 60, 64 wraps";
}

TEST(Arpeggiator, EqualPitchesKeepTheOrderTheyWereHeldIn)
{
    ArpRig r;
    // The channel is what tells the three equal pitches apart. They are held as 3, 1, 2, so an
    // order sorted by channel would show up as 1, 2, 3 and fail.
    for (int channel : { 3, 1, 2 })
        r.e->apply(noteOn(kKeys, InputTouchpad, 60, 1.0, channel));
    auto channel = [&] { return node(*r.e, kSource).voices[onlyVoice(*r.e, kSource)].channel; };
    std::vector<int> channels { channel() };
    for (int t = 0; t <= 3 * 30; ++t)
    {
        r.tick();
        if (t > 0 && t % 30 == 0)
            channels.push_back(channel());
    }
    EXPECT_EQ(channels, (std::vector<int> { 3, 1, 2, 3 }));
}

TEST(Arpeggiator, ReleasingEveryNoteStopsTheMachine)
{
    ArpRig r;
    r.hold({ 60 });
    EXPECT_EQ(node(*r.e, kSource).notes.machinePlaying, 1);
    r.e->apply(noteOff(kKeys, InputTouchpad, 60));
    EXPECT_EQ(node(*r.e, kSource).notes.machinePlaying, 0);
    EXPECT_EQ(activeVoices(*r.e, kSource), 0);
    // The baseline is taken after the release, so a stamp here would mean the clock still starts
    // notes.
    EXPECT_TRUE(r.stepTicks(100).empty());
}

} // namespace
