// What the page is shown of an engine: playheads, monitors, powered blocks, particles and beams.
#include "EngineHarness.h"
#include "engine/ExportRecords.h"

#include <vector>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

// Every test starts with a fresh engine and sets node fields by hand, so the exports are checked
// against known state without running any audio.
struct ExportFixture : ::testing::Test
{
    std::unique_ptr<Engine> e = makeEngine();
    std::vector<float> audio = std::vector<float>(4800, 0.5f);

    // The returned reference points into the engine's node array at the slot found for the id. The
    // ASSERT macros need a void function, so a missing slot is reported with EXPECT here.
    Node& addBlock(int32_t id, uint16_t type, double x)
    {
        e->apply(add(id, type, x, 0.0));
        const int slot = e->findSlot(id);
        EXPECT_GE(slot, 0);
        return e->nodes[slot];
    }

    // Only the left channel is set; the other SampleView fields keep their defaults. A failed
    // ASSERT here leaves this helper, not the test that called it.
    void attach(int32_t id, double rate)
    {
        SampleView view;
        view.left = audio.data();
        view.frames = static_cast<uint32_t>(audio.size());
        view.sampleRate = rate;
        ASSERT_TRUE(e->attachSample(id, view));
    }
};

TEST_F(ExportFixture, PlayheadsOfPlayingVoicesAndActiveGrainsInActiveOrder)
{
    // Added in the order 9, 4, 7: the export follows that order, not the slot or id order.
    Node& granular = addBlock(9, SourceGranular, 0);
    Node& sample = addBlock(4, SourceSample, 50);
    Node& silent = addBlock(7, SourceRecorder, 100);
    attach(9, 24000);
    attach(4, 48000);
    attach(7, 48000);

    // A voice needs both a playing sample and an envelope stage other than Off. Voice 2 has both,
    // voice 5 lacks the stage, and the voice of block 7 lacks the playing flag.
    sample.voices[2].samplePlaying = 1;
    sample.voices[2].stage = EnvelopeStage::Sustain;
    sample.voices[2].samplePosition = 12000;
    sample.voices[5].samplePlaying = 1; // envelope off: no playhead
    sample.voices[5].stage = EnvelopeStage::Off;
    silent.voices[0].stage = EnvelopeStage::Attack; // not playing its sample
    // For a grain the active flag is enough. Grain 11 stands at frame 0 and still has to appear,
    // so a zero position does not mean "no playhead".
    granular.sample.grains[3].active = 1;
    granular.sample.grains[3].position = 6000;
    granular.sample.grains[11].active = 1;
    granular.sample.grains[11].position = 0;

    Playhead heads[8];
    ASSERT_EQ(e->exportPlayheads(heads, 8), 3);
    EXPECT_EQ(heads[0].block, 9u);
    EXPECT_EQ(heads[0].position, 0.25f) << "6,000 frames at the sample's own 24 kHz";
    EXPECT_EQ(heads[1].block, 9u);
    EXPECT_EQ(heads[1].position, 0.0f);
    EXPECT_EQ(heads[2].block, 4u);
    // Positions are in seconds: 12,000 / 48,000 = 0.25, the same as 6,000 / 24,000 for block 9.
    // Both frame numbers lie past the 4,800 frames attached, so the export does not clamp to the
    // length.
    EXPECT_EQ(heads[2].position, 0.25f);

    EXPECT_EQ(e->exportPlayheads(heads, 2), 2) << "filling stops at the capacity";
    EXPECT_EQ(e->exportPlayheads(heads, 0), 0);
    EXPECT_EQ(e->exportPlayheads(heads, -4), 0);

    // A detached sample gives no playheads even while a voice still says it plays.
    SampleView none;
    // Attaching an empty view detaches the sample and still reports success.
    ASSERT_TRUE(e->attachSample(4, none));
    // Set again after the detach, so the result cannot depend on whether detaching clears the
    // flag. The two playheads left are the grains of block 9.
    sample.voices[2].samplePlaying = 1;
    EXPECT_EQ(e->exportPlayheads(heads, 8), 2);
}

// A record is the block id and four values whose meaning depends on the type; values a type does
// not use are 0.
TEST_F(ExportFixture, MonitorValuesPerType)
{
    Node& comp = addBlock(1, FxCompressor, 0);
    Node& lfo = addBlock(2, FxLfo, 20);
    Node& chord = addBlock(3, FxChord, 40);
    Node& laser = addBlock(4, PowerSoundLaser, 60);
    Node& chance = addBlock(5, PowerChance, 80);
    Node& counter = addBlock(6, PowerCounter, 100);
    addBlock(7, PowerGate, 120);
    Node& prism = addBlock(8, PowerPrism, 140);
    addBlock(9, SourceTone, 160); // no monitor
    Node& random = addBlock(10, FxRandomNote, 180);

    comp.monitor[0] = -12.5f;
    comp.monitor[1] = -3.0f;
    // These three land in values 0 to 2, giving the row { 2, 8, 0, 45.5, 0 }.
    lfo.lfo.targetId = 8.0f;
    lfo.lfo.targetParam = 0.0f;
    lfo.lfo.targetValue = 45.5f;
    chord.monitor[0] = 7.0f;
    chord.monitor[1] = 3.0f;
    random.monitor[0] = 11.0f;
    random.monitor[1] = 1.0f;
    laser.soundLaser.levelDb = -20.0f;
    laser.soundLaser.onMonitor = 1.0f;
    // The chance block shows this as its second value, while the counter shows its position as the
    // first.
    chance.power.logicOutput = 1;
    counter.power.counterPosition = 3;
    // Looking the index up by name keeps the test independent of the parameter order. 45.5 is
    // exact in single precision, so it can be compared for equality.
    prism.params[findParamIndex(PowerPrism, "angle")] = 45.5;

    MonitorRecord records[16];
    // Ten blocks give nine records. The tone block is skipped without a gap, so block 10 follows
    // block 8 directly.
    ASSERT_EQ(e->exportMonitors(records, 16), 9);
    const std::vector<std::vector<float>> expected = {
        { 1, -12.5f, -3, 0, 0 }, { 2, 8, 0, 45.5f, 0 }, { 3, 7, 3, 0, 0 }, { 4, -20, 1, 0, 0 }, { 5, 0, 1, 0, 0 },
        { 6, 3, 0, 0, 0 },       { 7, 0, 0, 0, 0 },     { 8, 45.5f, 0, 0, 0 }, { 10, 11, 1, 0, 0 },
    };
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const MonitorRecord& r = records[i];
        // The id is cast to float so that a whole record compares as one vector; ids this small
        // convert exactly.
        EXPECT_EQ(std::vector<float>({ static_cast<float>(r.block), r.values[0], r.values[1], r.values[2], r.values[3] }), expected[i]) << i;
    }
    EXPECT_EQ(e->exportMonitors(records, 3), 3);
    EXPECT_EQ(e->exportMonitors(records, 0), 0);
}

TEST_F(ExportFixture, GateOpennessAtExportTime)
{
    Node& gate = addBlock(7, PowerGate, 0);
    const int invert = findParamIndex(PowerGate, "invert");
    struct Case
    {
        bool playing;
        int inputs, deadlines;
        double invert;
        bool open;
    };
    // The gate is open when (playing and (inputs or deadlines above 0)) differs from invert. In {
    // true, 1, 0, 1 } the power is there but inverted, so it is closed; in { false, 1, 1, 0 } the
    // counts are ignored because the world is stopped.
    const Case cases[] = {
        { true, 0, 0, 0, false }, { true, 1, 0, 0, true },  { true, 0, 2, 0, true },
        { true, 1, 0, 1, false }, { true, 0, 0, 1, true },  { false, 1, 1, 0, false },
        { false, 0, 0, 1, true }, // with the world stopped an inverted gate is open
    };
    for (const Case& c : cases)
    {
        // No tick runs between these writes and the export, so openness must be worked out during
        // the export. Each case rewrites all four inputs, because the gate is shared.
        e->playing = c.playing;
        gate.power.inputCount = c.inputs;
        gate.power.deadlineCount = c.deadlines;
        gate.params[invert] = c.invert;
        MonitorRecord r;
        ASSERT_EQ(e->exportMonitors(&r, 1), 1);
        EXPECT_EQ(r.values[0], c.open ? 1.0f : 0.0f) << c.playing << c.inputs << c.deadlines << c.invert;
    }
}

TEST_F(ExportFixture, PoweredBlocksInSlotOrderFromEverySourceOfPower)
{
    Node& a = addBlock(1, SourceTone, 0);
    Node& b = addBlock(2, SourceTone, 50);
    Node& c = addBlock(3, PowerEmitter, 100);
    Node& d = addBlock(4, PowerLaser, 150);
    Node& f = addBlock(5, SourceTone, 200);
    Node& g = addBlock(6, SourceTone, 250);
    addBlock(7, SourceTone, 300); // unpowered
    // Each block gets exactly one source of power, so a source that the export ignored would drop
    // its own id from the list.
    a.power.inputCount = 1;
    b.power.deadlineCount = 1;
    c.power.beamHitCount = 2;
    d.power.pressed = 1;
    f.emitter.controllerNote = 1;
    g.emitter.heldNoteCount = 2;
    uint32_t ids[16];
    const int n = exportPowered(*e, ids, 16);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + n), (std::vector<uint32_t> { 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ(exportPowered(*e, ids, 2), 2);
    // The sum counts how much power there is, not just whether there is some: two held notes give
    // 2, as do two beam hits.
    EXPECT_EQ(shownPowerSum(g), 2);
    EXPECT_EQ(shownPowerSum(c), 2);
    g.emitter.heldNoteCount = 0;
    EXPECT_EQ(exportPowered(*e, ids, 16), 5);
}

TEST_F(ExportFixture, ParticlesAndBeamsAsSinglePrecisionRecords)
{
    e->particleCount = 2;
    e->particles[0].x = 1.25;
    e->particles[0].y = -2.5;
    e->particles[0].size = 2.75;
    e->particles[1].x = 0.1;
    e->beamCount = 1;
    e->beams[0] = { 33, 1.0, 2.0, 3.0, 4.5 };
    // Each particle takes three floats: x, y and size. The capacity passed below counts particles
    // and exceeds this array, which suffices only because particleCount is 2.
    float particles[6];
    ASSERT_EQ(exportParticles(*e, particles, 4096), 2);
    EXPECT_EQ(particles[0], 1.25f);
    EXPECT_EQ(particles[1], -2.5f);
    EXPECT_EQ(particles[2], 2.75f);
    EXPECT_EQ(particles[3], 0.1f);
    EXPECT_EQ(exportParticles(*e, particles, 1), 1);
    float beams[4];
    uint32_t lasers[1];
    // Coordinates and laser ids go to separate arrays under the same index: four floats and one id
    // per beam.
    ASSERT_EQ(exportBeams(*e, beams, lasers, 1024), 1);
    EXPECT_EQ(std::vector<float>(beams, beams + 4), (std::vector<float> { 1, 2, 3, 4.5f }));
    EXPECT_EQ(lasers[0], 33u);
}

} // namespace
