// Host MIDI for input.midi-controller blocks: the per-channel tracker with its MPE zones, bend
// ranges, pressure and timbre, and the processor keeping one tracker per block across callbacks.
#include "processor_test_support.h"

#include "processor/MidiControllerTracker.h"

#include <gtest/gtest.h>

#include <vector>

using namespace veskmurl;
using namespace veskmurl::plugin;
using namespace veskmurl::plugin::test;
using WrapperType = juce::AudioProcessor::WrapperType;

namespace {

struct RecordingSink : CommandSink
{
    std::vector<dsp::Command> commands;
    void apply(const dsp::Command& command) override { commands.push_back(command); }
    std::vector<dsp::Command> take() { return std::exchange(commands, {}); }
};

// One expected command: type, channel, note, dimension (expressions only) and value.
struct Expected
{
    dsp::CommandType type;
    int channel, note, dimension;
    double value;
};

constexpr auto On = dsp::CommandType::NoteOn;
constexpr auto Off = dsp::CommandType::NoteOff;
constexpr auto Expr = dsp::CommandType::NoteExpression;
constexpr double kFullUp = 8191.0 / 8192.0; // the largest bend, 16383

void expectCommands(const std::vector<dsp::Command>& got, std::initializer_list<Expected> expected, const char* what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    size_t i = 0;
    for (const auto& e : expected)
    {
        const auto& c = got[i++];
        EXPECT_EQ(c.type, e.type) << what << " #" << i;
        EXPECT_EQ(c.id, 9) << what;
        EXPECT_EQ(c.blockType, 44) << what;
        EXPECT_EQ(c.x, e.channel) << what << " #" << i;
        EXPECT_EQ(c.param, e.note) << what << " #" << i;
        EXPECT_EQ(c.y, e.type == Expr ? e.dimension : 0) << what << " #" << i;
        EXPECT_DOUBLE_EQ(c.value, e.value) << what << " #" << i;
        EXPECT_EQ(c.atSample, -1) << what;
    }
}

struct Tracker
{
    MidiControllerTracker tracker { 9 };
    RecordingSink sink;

    explicit Tracker(bool mpe) { tracker.refresh(mpe, 48.0); }
    void send(int status, int d1, int d2) { tracker.handleMessage(static_cast<uint8_t>(status), static_cast<uint8_t>(d1), static_cast<uint8_t>(d2), -1, sink); }
    void rpn(int channel, int parameter, int value)
    {
        send(0xb0 | channel, 101, 0);
        send(0xb0 | channel, 100, parameter);
        send(0xb0 | channel, 6, value);
    }
};

} // namespace

TEST(MidiControllerTracker, MemberAndMasterBendsInTheLowerZone)
{
    Tracker t(true);
    t.send(0x93, 60, 127); // channel 4 is a member of the default lower zone
    expectCommands(t.sink.take(), { { On, 3, 60, 0, 1.0 }, { Expr, 3, 60, 0, 0.0 } }, "an MPE note starts at its bend");
    t.send(0xe3, 127, 127);
    expectCommands(t.sink.take(), { { Expr, 3, 60, 0, kFullUp * 48.0 } }, "member bend");

    t.send(0x95, 64, 64);
    t.sink.take();
    t.send(0xe0, 127, 127); // the master channel moves every held note of its zone
    expectCommands(t.sink.take(),
                   { { Expr, 3, 60, 0, kFullUp * 48.0 + kFullUp * 2.0 }, { Expr, 5, 64, 0, kFullUp * 2.0 } },
                   "master bend");
    EXPECT_DOUBLE_EQ(t.tracker.currentBend(0), kFullUp * 2.0);

    // A new note on a bent member channel starts at the sum.
    t.send(0x93, 62, 100);
    expectCommands(t.sink.take(), { { On, 3, 62, 0, 100.0 / 127.0 }, { Expr, 3, 62, 0, kFullUp * 50.0 } }, "late note");
}

TEST(MidiControllerTracker, OutsideMpeOnlyABentChannelSendsABend)
{
    Tracker t(false);
    t.send(0xe5, 0, 0); // the lowest bend: -1 on channel 6
    EXPECT_TRUE(t.sink.take().empty()) << "nothing is held";
    t.send(0x95, 60, 127);
    expectCommands(t.sink.take(), { { On, 5, 60, 0, 1.0 }, { Expr, 5, 60, 0, -2.0 } }, "bent channel");
    t.send(0x96, 60, 127);
    expectCommands(t.sink.take(), { { On, 6, 60, 0, 1.0 } }, "unbent channel");

    // Pressure and timbre are MPE's; outside it they change nothing.
    t.send(0xd5, 100, 0);
    t.send(0xa5, 60, 100);
    t.send(0xb5, 74, 100);
    EXPECT_TRUE(t.sink.take().empty());

    // A sensitivity of 12 semitones stays in force across refreshes of the block's parameters.
    t.rpn(5, 0, 12);
    t.tracker.refresh(false, 48.0);
    t.send(0xe5, 0, 0);
    expectCommands(t.sink.take(), { { Expr, 5, 60, 0, -12.0 } }, "sensitivity");
    EXPECT_EQ(MidiControllerTracker(3).getBendRange(), 2.0);

    t.send(0x85, 61, 0); // a note that is not held still gets its NoteOff
    t.send(0x95, 60, 0); // a velocity-0 note on is a note off
    expectCommands(t.sink.take(), { { Off, 5, 61, 0, 0.0 }, { Off, 5, 60, 0, 0.0 } }, "note offs");
}

TEST(MidiControllerTracker, PressureAndTimbreFollowTheChannelInMpe)
{
    Tracker t(true);
    t.send(0xd2, 64, 0);
    t.send(0xb2, 74, 32);
    EXPECT_TRUE(t.sink.take().empty());
    t.send(0x92, 60, 127);
    expectCommands(t.sink.take(),
                   { { On, 2, 60, 0, 1.0 }, { Expr, 2, 60, 0, 0.0 }, { Expr, 2, 60, 1, 64.0 / 127.0 }, { Expr, 2, 60, 2, 32.0 / 127.0 } },
                   "a note starts with the channel's pressure and timbre");
    t.send(0x92, 67, 127);
    t.sink.take();
    t.send(0xd2, 10, 0);
    expectCommands(t.sink.take(), { { Expr, 2, 60, 1, 10.0 / 127.0 }, { Expr, 2, 67, 1, 10.0 / 127.0 } }, "channel pressure");
    t.send(0xa2, 67, 127);
    t.send(0xa2, 68, 127); // not held: nothing
    expectCommands(t.sink.take(), { { Expr, 2, 67, 1, 1.0 } }, "polyphonic pressure");

    // After the channel's last note ends, a new note waits for pressure to arrive again.
    t.send(0x82, 60, 0);
    t.send(0x82, 67, 0);
    t.sink.take();
    t.send(0x92, 62, 127);
    expectCommands(t.sink.take(), { { On, 2, 62, 0, 1.0 }, { Expr, 2, 62, 0, 0.0 }, { Expr, 2, 62, 2, 32.0 / 127.0 } },
                   "no stale pressure");
}

TEST(MidiControllerTracker, ZoneConfigurationAndSensitivities)
{
    Tracker t(false); // configuration is honoured with MPE off
    t.rpn(15, 6, 10);
    EXPECT_EQ(t.tracker.getUpperMembers(), 10);
    EXPECT_EQ(t.tracker.getLowerMembers(), 5);
    t.rpn(0, 6, 7);
    EXPECT_EQ(t.tracker.getLowerMembers(), 7);
    EXPECT_EQ(t.tracker.getUpperMembers(), 8);
    t.rpn(4, 6, 1); // only a master channel configures
    EXPECT_EQ(t.tracker.getLowerMembers(), 7);
    t.rpn(0, 6, 99);
    EXPECT_EQ(t.tracker.getLowerMembers(), 15);
    EXPECT_EQ(t.tracker.getUpperMembers(), 0);
    t.rpn(0, 6, 7);
    t.rpn(15, 6, 8);

    t.tracker.refresh(true, 48.0);
    t.rpn(0, 0, 12);  // lower master range
    t.rpn(15, 0, 3);  // upper master range
    t.rpn(3, 0, 24);  // every member channel
    t.send(0xe0, 127, 127);
    t.send(0xef, 127, 127);
    t.send(0xe3, 127, 127);
    t.send(0xea, 127, 127);
    EXPECT_DOUBLE_EQ(t.tracker.currentBend(0), kFullUp * 12.0);
    EXPECT_DOUBLE_EQ(t.tracker.currentBend(15), kFullUp * 3.0);
    EXPECT_DOUBLE_EQ(t.tracker.currentBend(3), kFullUp * 24.0 + kFullUp * 12.0);  // lower member
    EXPECT_DOUBLE_EQ(t.tracker.currentBend(10), kFullUp * 24.0 + kFullUp * 3.0);  // upper member (7 to 14)
    EXPECT_DOUBLE_EQ(t.tracker.currentBend(6), kFullUp * 12.0) << "channel 7 holds no bend of its own";

    t.rpn(0, 6, 7); // a new configuration resets the zone's master and the member ranges
    EXPECT_DOUBLE_EQ(t.tracker.currentBend(0), kFullUp * 2.0);
    EXPECT_DOUBLE_EQ(t.tracker.currentBend(3), kFullUp * 48.0 + kFullUp * 2.0);

    // Data entry without RPN 0 selected (or with another RPN) changes nothing.
    t.send(0xb0, 101, 127);
    t.send(0xb0, 6, 3);
    t.rpn(0, 5, 3);
    EXPECT_EQ(t.tracker.getLowerMembers(), 7);
    EXPECT_TRUE(t.sink.take().empty());
}

TEST(MidiControllerTracker, AllNotesOffReleasesOnlyItsChannel)
{
    Tracker t(false);
    t.send(0x90, 60, 100);
    t.send(0x90, 64, 100);
    t.send(0x91, 60, 100);
    t.sink.take();
    t.send(0xb0, 123, 0);
    expectCommands(t.sink.take(), { { Off, 0, 60, 0, 0.0 }, { Off, 0, 64, 0, 0.0 } }, "channel 1 released");
    t.send(0xb0, 123, 0);
    EXPECT_TRUE(t.sink.take().empty());
    EXPECT_EQ(t.tracker.channel(1).held[60], 1);
    t.send(0xc0, 5, 0); // program change: nothing
    EXPECT_TRUE(t.sink.take().empty());
}

TEST(MidiControllerInputs, TrackersFollowTheEnginesControllerBlocks)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->prepareToPlay(48000.0, 256);
    setState(*processor, R"({"blocks":[{"id":"m","type":"input.midi-controller","x":0,"y":0,"params":{"mpe":true,"bendRange":24}}]})");
    const int id = processor->resolveBlockKey("m").blockId;
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(2, 60, 1.0f), 0);
    midi.addEvent(juce::MidiMessage::pitchWheel(2, 16383), 1);
    processor->processBlock(buffer, midi);
    ASSERT_EQ(processor->getMidiControllerCount(), 1);
    EXPECT_EQ(processor->getMidiController(0).getBlockId(), id);
    EXPECT_EQ(processor->getMidiController(0).channel(1).held[60], 1);
    EXPECT_DOUBLE_EQ(processor->getMidiController(0).currentBend(1), kFullUp * 24.0) << "the block's MPE and range";

    midi.clear();
    processor->processBlock(buffer, midi);
    EXPECT_EQ(processor->getMidiController(0).channel(1).held[60], 1) << "state carries over";

    // Removed with a note held: no tracker is left; a new block starts with nothing held.
    // (A callback refreshes the list before it renders, which applies the queued page commands.)
    processor->applyUiCommands(Json::parse(R"([{"type":1,"id":)" + std::to_string(id) + "}]"));
    processor->processBlock(buffer, midi);
    processor->processBlock(buffer, midi);
    EXPECT_EQ(processor->getMidiControllerCount(), 0);
    processor->applyUiCommands(Json::parse(R"([{"type":0,"id":50,"blockType":44}])"));
    processor->processBlock(buffer, midi);
    processor->processBlock(buffer, midi);
    ASSERT_EQ(processor->getMidiControllerCount(), 1);
    EXPECT_EQ(processor->getMidiController(0).getBlockId(), 50);
    EXPECT_EQ(processor->getMidiController(0).channel(1).held[60], 0);

    // At most eight blocks hear host MIDI.
    Json adds = Json::array();
    for (int i = 51; i < 60; ++i)
        adds.push_back({ { "type", 0 }, { "id", i }, { "blockType", 44 }, { "x", 20 * i } });
    processor->applyUiCommands(adds);
    processor->processBlock(buffer, midi);
    processor->processBlock(buffer, midi);
    EXPECT_EQ(processor->getMidiControllerCount(), 8);
}

// A host note through a controller block sounds its tone; an MPE bend of +12 semitones on the
// note's channel doubles the pitch, seen as twice the zero crossings.
TEST(MidiControllerInputs, HostNotesPlayThroughTheBlockWithMpeBend)
{
    const auto crossings = [](bool bend) {
        auto processor = makeProcessor(WrapperType::wrapperType_VST3);
        processor->prepareToPlay(48000.0, 4800);
        setState(*processor, R"({"blocks":[{"id":"m","type":"input.midi-controller","x":0,"y":0,"params":{"mpe":true}},)"
                             R"({"id":"t","type":"source.tone","x":3,"y":0}]})");
        juce::AudioBuffer<float> buffer(2, 4800);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(2, 57, 1.0f), 0);
        if (bend)
            midi.addEvent(juce::MidiMessage::pitchWheel(2, 8192 + 2048), 0); // a quarter of 48 semitones
        processor->processBlock(buffer, midi);
        midi.clear();
        int count = 0;
        for (int block = 0; block < 4; ++block)
        {
            processor->processBlock(buffer, midi);
            for (int i = 1; i < buffer.getNumSamples(); ++i)
                count += (buffer.getSample(0, i - 1) < 0.0f) != (buffer.getSample(0, i) < 0.0f) ? 1 : 0;
        }
        return count;
    };
    const int plain = crossings(false);
    const int bent = crossings(true);
    EXPECT_NEAR(plain, 176, 4) << "A3 (220 Hz) sounds for 0.4 s";
    EXPECT_NEAR(static_cast<double>(bent) / plain, 2.0, 0.05);
}

TEST(MidiControllerInputs, WithoutAnEngineAReleaseOnlyEmptiesTheHeldNotes)
{
    auto processor = makeProcessor(WrapperType::wrapperType_VST3);
    processor->releaseKeyboardNotes(); // no engine yet: the set is only emptied
    processor->applyUiCommands(Json::parse(R"([{"type":4,"blockType":43,"param":61}])"));
    processor->releaseKeyboardNotes();
    EXPECT_EQ(processor->getHeldKeyboardNotes(), (std::array<uint64_t, 2> {}));
}
