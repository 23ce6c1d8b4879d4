// Notes heard end to end: what controllers, glide, velocity, pressure, stages and controller
// notes on emitters and lasers do to the rendered output, measured from the audio itself.
#include "NotesHarness.h"
#include "SimHarness.h"
#include "sim/Params.h"

#include <algorithm>
#include <cmath>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

constexpr int kRate = 48000;
constexpr int kSettle = 400; // past a new chain's 5 ms fade-in, two whole ticks

double hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

/// Frequency of a steady periodic signal from its first and last rising zero crossings
/// (interpolated between frames), so a full second resolves well below 0.01 Hz.
double measuredHz(const std::vector<float>& x, size_t from = 0, size_t to = 0)
{
    if (to == 0)
        to = x.size();
    double first = -1.0, last = -1.0;
    int rises = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++rises;
        }
    return rises < 2 ? 0.0 : (rises - 1) * kRate / (last - first);
}

float peak(const std::vector<float>& x, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

/// A sine tone (id 1) at the origin, no master compressor, so levels read directly.
std::unique_ptr<Engine> sineTone()
{
    auto e = makeEngine(kRate, false, nullptr, false);
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(setParam(1, 0, 0)); // sine
    return e;
}

TEST(NotesAudible, TonePitchesSoundAtTheirFrequencies)
{
    struct Case { const char* what; int note; double keyboardTranspose; double expected; } const cases[] = {
        { "powered, no note", -1, 0, 261.6 },
        { "note 69", 69, 0, 440.0 },
        { "note 60, keyboard an octave up", 60, 1, 523.2511306011972 },
    };
    for (const Case& c : cases)
    {
        auto e = sineTone();
        if (c.note < 0)
            e->apply(add(2, PowerPower, 3, 0));
        else
        {
            e->apply(add(2, InputComputerKeyboard, -3, 0));
            e->apply(setParam(2, 0, c.keyboardTranspose));
        }
        render(*e, kSettle);
        if (c.note >= 0)
            e->apply(noteOn(2, InputComputerKeyboard, c.note));
        const std::vector<float> out = render(*e, kRate);
        EXPECT_GT(peak(out), 0.01f) << c.what;
        EXPECT_NEAR(measuredHz(out, 4800), c.expected, 0.01) << c.what;
    }
}

TEST(NotesAudible, TheDefaultGlideTakes2400SamplesThereAndBack)
{
    auto e = sineTone();
    e->apply(add(2, InputComputerKeyboard, -3, 0));
    render(*e, kSettle);
    e->apply(noteOn(2, InputComputerKeyboard, 60));
    render(*e, 4800);
    const int v = onlyVoice(*e, 1);
    ASSERT_GE(v, 0);
    const Voice& voice = node(*e, 1).voices[v];

    // The glide advances by one step per rendered sample and lands on the target at the 2,400th.
    auto glideTo = [&](int to, int from) {
        e->apply(noteOn(2, InputComputerKeyboard, to));
        std::vector<double> track;
        std::vector<float> out;
        for (int i = 0; i < 2400; ++i)
        {
            out.push_back(render(*e, 1)[0]);
            track.push_back(voice.frequency);
        }
        EXPECT_NEAR(track[1199], (hz(from) + hz(to)) / 2.0, 1e-9) << "halfway after 1,200 samples";
        EXPECT_NE(track[2398], hz(to)) << "not there one sample early";
        EXPECT_NEAR(track[2399], hz(to), 1e-9);
        EXPECT_EQ(voice.glideSamplesLeft, 0);
        const std::vector<float> after = render(*e, kRate / 2);
        EXPECT_NEAR(measuredHz(after), hz(to), 0.01) << "heard at the new pitch";
    };
    glideTo(64, 60);

    // Releasing E while C is held glides back down to C over the same time.
    e->apply(noteOff(2, InputComputerKeyboard, 64));
    std::vector<double> track;
    for (int i = 0; i < 2400; ++i)
    {
        render(*e, 1);
        track.push_back(voice.frequency);
    }
    EXPECT_NEAR(track[1199], (hz(60) + hz(64)) / 2.0, 1e-9);
    EXPECT_NEAR(track[2399], hz(60), 1e-9);
    EXPECT_NEAR(measuredHz(render(*e, kRate / 2)), hz(60), 0.01);
}

TEST(NotesAudible, VelocityAndPressureScaleTheLevelAndStay)
{
    // Held level of a MIDI note at `velocity`, optionally with a pressure after its start.
    auto heldPeak = [](double velocity, double pressure) {
        auto e = sineTone();
        e->apply(add(2, InputMidiController, -3, 0));
        render(*e, kSettle);
        e->apply(noteOn(2, InputMidiController, 69, velocity));
        if (pressure >= 0.0)
            e->apply(expression(2, InputMidiController, 69, 1, pressure));
        const std::vector<float> out = render(*e, kRate);
        EXPECT_DOUBLE_EQ(node(*e, 1).voices[onlyVoice(*e, 1)].gain, node(*e, 1).voices[onlyVoice(*e, 1)].targetGain)
            << "smoothing reaches the target and keeps it";
        return peak(out, 36000); // past the 0.5 s decay, at the sustain level
    };
    const double full = heldPeak(1.0, -1.0);
    ASSERT_GT(full, 0.01);
    EXPECT_NEAR(heldPeak(0.5, -1.0) / full, 0.4, 1e-3) << "velocity 0.5 gives gain 0.4";
    EXPECT_NEAR(heldPeak(0.5, 0.5) / full, 0.7, 1e-3) << "pressure 0.5 halfway from 0.4 to 1";
}

TEST(NotesAudible, EveryMidiVelocityGetsItsGainToTheLastBit)
{
    auto e = sineTone();
    e->apply(add(2, InputMidiController, -3, 0));
    render(*e, kSettle);
    int ordered = 0; // velocities where 0.8 (v v) and (0.8 v) v differ
    for (int k = 1; k <= 127; ++k)
    {
        const double v = k / 127.0;
        e->apply(noteOn(2, InputMidiController, 69, v));
        const Voice& voice = node(*e, 1).voices[onlyVoice(*e, 1)];
        EXPECT_EQ(voice.velocityGain, 0.2 + 0.8 * (v * v)) << "velocity " << k;
        ordered += (0.2 + 0.8 * (v * v)) != (0.2 + (0.8 * v) * v);
        e->apply(noteOff(2, InputMidiController, 69));
        render(*e, 480);
    }
    EXPECT_GT(ordered, 0) << "the cases that tell the two orders apart are among them";
}

TEST(NotesAudible, AStageSoundsAForwardedNoteAnOctaveUpAndStopsOnItsNoteOff)
{
    auto top = makeEngine(kRate, false, nullptr, false);
    auto inner = makeEngine(kRate, true, top.get(), false);
    top->apply(add(1, SourceStage, 0, 0));
    top->apply(add(2, InputComputerKeyboard, 3, 0));
    top->apply(setParam(2, 0, 1.0)); // an octave up
    inner->apply(add(1, InputStageIn, 0, 0));
    inner->apply(add(2, SourceTone, 3, 0));
    inner->apply(setParam(2, 0, 0)); // sine
    ASSERT_TRUE(top->attachInner(1, inner.get()));
    render(*top, kSettle);
    top->apply(noteOn(2, InputComputerKeyboard, 60));
    const std::vector<float> held = render(*top, kRate);
    EXPECT_GT(peak(held), 0.01f);
    EXPECT_NEAR(measuredHz(held, 4800), hz(72), 0.01);
    top->apply(noteOff(2, InputComputerKeyboard, 60));
    const std::vector<float> released = render(*top, 2400);
    EXPECT_EQ(peak(released, 1200), 0.0f) << "the inner voice released";
}

TEST(NotesAudible, AHeldNotePowersEmittersAndLasersThatPlayATone)
{
    for (uint16_t type : { PowerEmitter, PowerLaser })
    {
        auto e = makeEngine(kRate, false, nullptr, false);
        e->apply(add(1, SourceTone, 0, -10)); // above the block, out of reach of the keyboard
        e->apply(add(3, type, 0, 0)); // points up by default
        e->apply(add(2, InputComputerKeyboard, 3, 0));
        render(*e, kRate / 2);
        EXPECT_EQ(peak(render(*e, kRate / 2)), 0.0f) << "unpowered: silence " << type;
        EXPECT_EQ(e->particleCount + e->beamCount, 0) << type;

        e->apply(noteOn(2, InputComputerKeyboard, 60));
        e->eventCount = 0;
        const std::vector<float> held = render(*e, kRate);
        EXPECT_FALSE(eventsOf(*e, EventType::Hit).empty()) << type;
        EXPECT_FALSE(eventsOf(*e, EventType::GateOn).empty()) << type;
        EXPECT_GT(peak(held), 0.01f) << "the note makes the tone sound " << type;
        if (type == PowerEmitter)
            EXPECT_FALSE(eventsOf(*e, EventType::Emit).empty());
        else
            EXPECT_EQ(e->beamCount, 1);

        e->apply(noteOff(2, InputComputerKeyboard, 60));
        e->eventCount = 0;
        render(*e, kRate); // what is in flight lands and fades
        EXPECT_TRUE(eventsOf(*e, EventType::Emit).empty()) << "the released emitter stops " << type;
        EXPECT_EQ(e->beamCount, 0) << type;
        EXPECT_EQ(peak(render(*e, kRate / 2)), 0.0f) << "silent again " << type;
    }
}

TEST(NotesAudible, AnLfoOnAVolumeMovesTheHeardLevelAndLetsGoWhenRemoved)
{
    auto e = sineTone();
    e->apply(add(2, PowerPower, -3, 0));
    e->apply(add(3, FxVolume, 3, 0));
    render(*e, kRate);
    const float plain = peak(render(*e, kRate / 4));
    ASSERT_GT(plain, 0.001f);

    // A square of depth 1 that stays high for minutes: host 0.5 + 0.5, the volume's top of 20 dB.
    e->apply(add(4, FxLfo, 3, 3));
    e->apply(setParam(4, 1, 3));     // target: the volume
    e->apply(setParam(4, 3, 1));     // square
    e->apply(setParam(4, 5, 0.001)); // Hz
    e->apply(setParam(4, 7, 1.0));   // depth
    render(*e, kRate / 4);
    ASSERT_EQ(node(*e, 3).params[0], 20.0);
    EXPECT_NEAR(peak(render(*e, kRate / 4)) / plain, std::pow(2.0, 20.0 / 6.0), 1e-4) << "20 dB louder, 6 dB per doubling";

    e->apply(command(CommandType::RemoveBlock, 4));
    render(*e, kRate / 4);
    EXPECT_NEAR(peak(render(*e, kRate / 4)) / plain, 1.0, 1e-4) << "back to the base gain";
}

} // namespace
