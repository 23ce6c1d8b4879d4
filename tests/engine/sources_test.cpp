// The chain renderer's sources: live input, stages, tones, noise, samples, grains, the shared
// envelope, pitch modulation and the compressor, convolver and distortion steps.
#include "AllocationCounter.h"
#include "EngineHarness.h"
#include "dsp/Envelope.h"
#include "dsp/sources/Sources.h"

#include <cmath>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

// Factor that every voice-driven expectation below applies after envelope and gain. The engine's
// steps are rebuilt exactly: the chain's double product is rounded to float first, then multiplied
// by the master gain of 0.25 and rounded again. Live input skips both factors.
constexpr double kLevel = 0.31498026247371824;

// Frames that take a new chain past its 5 ms fade-in at 48 kHz, in one tick-aligned call.
constexpr int kSettle = 400;

// A voice sounding at `frequency` (Hz, or playback ratio) from a zero envelope, the way a note
// start leaves it.
Voice& startVoice(Engine& e, int32_t id, int v, double frequency)
{
    // The block must already be in the engine: findSlot returns a negative slot for an unknown id,
    // and nothing here checks it. Callers therefore add the block and render kSettle first.
    const int slot = e.findSlot(id);
    Voice& voice = e.nodes[slot].voices[v];
    voice.active = 1;
    voice.controller = 99;
    voice.note = 60;
    voice.stage = EnvelopeStage::Attack;
    voice.envelopeLevel = 0.0;
    voice.frequency = frequency;
    // With gain already at its target no smoothing runs, so only the envelope shapes the first
    // frames.
    voice.gain = voice.targetGain = 1.0;
    // Set up last, since the oscillator takes its pitch from the frequency stored in the voice
    // above.
    e.setupOscillator(slot, v);
    return voice;
}

std::vector<float> ramp(size_t frames)
{
    // Values rise from 0 to just below 1: with 4 frames they are 0, 0.25, 0.5 and 0.75.
    std::vector<float> r(frames);
    for (size_t i = 0; i < frames; ++i)
        r[i] = static_cast<float>(i) / static_cast<float>(frames);
    return r;
}

TEST(Sources, AudioInputPassesBitExactlyAndEscapesTheMasterGain)
{
    auto e = makeEngine(); // master compressor on: live input never passes it
    e->apply(add(1, SourceAudioIn, 0, 0));
    // The fade-in must be over before samples are compared exactly, or its gain would still scale
    // them.
    render(*e, kSettle);
    std::vector<float> in(512), right(512), outL(512), outR(512);
    for (size_t i = 0; i < in.size(); ++i)
    {
        in[i] = std::sin(static_cast<float>(i) * 0.1f) * 0.9f;
        // The right channel is inverted and halved, so swapped or merged channels cannot pass.
        right[i] = -in[i] * 0.5f;
    }
    e->process(in.data(), right.data(), outL.data(), outR.data(), 512);
    EXPECT_EQ(outL, in);
    EXPECT_EQ(outR, right);

    // A second audio input in another chain adds to the same live bus; without a right input
    // both channels take the left one.
    e->apply(add(2, SourceAudioIn, 100, 0));
    // The second chain has a fade-in of its own to get past.
    render(*e, kSettle);
    e->process(in.data(), nullptr, outL.data(), outR.data(), 512);
    for (size_t i = 0; i < in.size(); ++i)
    {
        // Doubling a float is exact, so even the sum of two chains can be compared for equality.
        EXPECT_EQ(outL[i], in[i] + in[i]);
        EXPECT_EQ(outR[i], outL[i]);
    }
}

TEST(Sources, ToneSineHasTheSourceLevelTimesEnvelopeGainAndMasterGain)
{
    auto e = makeEngine(48000, false, nullptr, false);
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(setParam(1, 0, 0)); // sine
    render(*e, kSettle);
    Voice& voice = startVoice(*e, 1, 0, 440.0);
    // The expected sine below starts at phase 0, so the voice has to start there too.
    voice.oscillator.phase = 0.0;
    const std::vector<float> out = render(*e, 960);

    const double size = voice.oscillator.size;
    const double increment = size * 440.0 / 48000.0;
    double phase = 0.0, peak = 0.0;
    // This voice keeps its default attack, decay and sustain and relies on the engine's voice
    // having the same ones.
    Voice envelopeReference;
    envelopeReference.envelopeRate = 48000.0;
    envelopeReference.stage = EnvelopeStage::Attack;
    for (int i = 0; i < 960; ++i)
    {
        // The envelope is stepped before the sample is formed, so frame 0 already has a level
        // above zero.
        const double envelope = stepEnvelope(envelopeReference);
        const double x = portableSin(phase / size * 6.283185307179586);
        // Phase is counted in table positions, from 0 up to `size`, and wraps by subtracting whole
        // table lengths. The operations keep this order because another grouping could round
        // differently and break the exact match.
        phase = (phase + increment) - std::floor((phase + increment) / size) * size;
        const auto chain = static_cast<float>(x * envelope * kLevel * 1.0);
        ASSERT_EQ(out[static_cast<size_t>(i)], static_cast<float>(chain * 0.25)) << "frame " << i;
        peak = std::max(peak, std::fabs(static_cast<double>(out[static_cast<size_t>(i)])));
    }
    // At 440 Hz a cycle takes about 109 frames, so the 960 frames hold nearly nine and several
    // crests fall after the attack.
    EXPECT_NEAR(peak, kLevel * 0.25, kLevel * 0.25 * 0.01);
}

// Voice 0 is never started here. Its output has to be zero while its oscillator and random
// generator move on as if it sounded.
TEST(Sources, SilentVoiceZeroKeepsItsPhaseAndGeneratorRunning)
{
    auto e = makeEngine(48000, false, nullptr, false);
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(add(2, SourceNoise, 100, 0));
    render(*e, kSettle);
    Node& tone = e->nodes[e->findSlot(1)];
    Node& noise = e->nodes[e->findSlot(2)];
    tone.voices[0].frequency = 1000.0;
    e->setupOscillator(e->findSlot(1), 0);
    tone.voices[0].oscillator.phase = 0.0;
    // Both generators are copied before rendering, as the starting points for the comparison.
    const Pcg32 generator = noise.voices[0].rng;
    const Pcg32 idle = noise.voices[1].rng;

    const std::vector<float> out = render(*e, 300);
    for (float s : out)
        EXPECT_EQ(s, 0.0f);
    // Copying the oscillator after the render brings its size and increment along; only the phase
    // is put back to 0 and replayed for the same 300 frames.
    Oscillator reference = tone.voices[0].oscillator;
    reference.phase = 0.0;
    for (int i = 0; i < 300; ++i)
        reference.advanceSilent();
    EXPECT_EQ(tone.voices[0].oscillator.phase, reference.phase);
    Pcg32 stepped = generator;
    for (int i = 0; i < 600; ++i) // two draws per frame
        stepped.next();
    EXPECT_EQ(noise.voices[0].rng.state, stepped.state);
    EXPECT_EQ(noise.voices[1].rng.state, idle.state) << "voices above 0 rest while idle";
}

TEST(Sources, NoiseDependsOnTheSeedAndStaysBounded)
{
    // Each call builds a fresh engine, so two calls with one seed share no state and can match
    // only if the seed alone decides the noise.
    auto play = [](uint64_t seed, int type) {
        auto e = makeEngine(48000, false, nullptr, false, seed);
        e->apply(add(7, SourceNoise, 0, 0));
        e->apply(setParam(7, 1, type));
        render(*e, kSettle);
        Voice& voice = startVoice(*e, 7, 0, 0.0);
        // An attack of 0 and a sustain of 1 hold the envelope at full level, so the bound is
        // tested against unattenuated noise.
        voice.attack = 0.0;
        voice.sustain = 1.0;
        return render(*e, 4800);
    };
    for (int type = 0; type < 3; ++type)
    {
        const std::vector<float> a = play(1, type), b = play(1, type), c = play(2, type);
        EXPECT_EQ(a, b) << "type " << type;
        EXPECT_NE(a, c) << "type " << type;
        // Two silent buffers would also be equal and bounded; the energy check rules that out.
        double energy = 0.0;
        for (float s : a)
        {
            ASSERT_TRUE(std::isfinite(s));
            ASSERT_LT(std::fabs(s), 1.0f);
            energy += static_cast<double>(s) * s;
        }
        EXPECT_GT(energy, 0.0) << "type " << type;
    }
}

// The colour filters, written out from their published coefficients: a slip in one of them
// still gives bounded, seed-dependent noise, so only the exact samples show it.
double colouredNoise(NoiseFilter& f, int type, Pcg32& g)
{
    // One call takes one draw whatever the type, so the two filters of a voice use two draws per
    // frame. The draw is stretched from the unit range to -1..1.
    const double u = g.nextUnit();
    const double white = u + u - 1.0;
    if (type == 0)
        return white;
    if (type == 2)
    {
        // A leaky running sum: each step adds a little white noise and shrinks the total. From
        // rest, a white value of 1 gives 0.02 / 1.02 * 3.5, about 0.069.
        f.brown = (white * 0.02 + f.brown) / 1.02;
        return f.brown * 3.5;
    }
    static const double pole[6] = { 0.99886, 0.99332, 0.969, 0.8665, 0.55, -0.7616 };
    static const double feed[6] = { 0.0555179, 0.0750759, 0.153852, 0.3104856, 0.5329522, -0.016898 };
    for (int k = 0; k < 6; ++k)
        f.b[k] = f.b[k] * pole[k] + white * feed[k];
    // Six one-pole filters run side by side on the same white value. Their sum is grouped exactly
    // this way because floating-point addition depends on order.
    const double sum = ((((f.b[1] + f.b[0]) + f.b[2]) + f.b[3]) + f.b[4]) + f.b[5];
    const double out = (white * 0.5362 + (sum + f.b[6])) * 0.11;
    // Slot 6 is no filter but a one-frame delay: it is written after `out` is formed, so this
    // frame's white value enters the next frame's sum.
    f.b[6] = white * 0.115926;
    return out;
}

TEST(Sources, NoiseVoiceAveragesTwoColouredDrawsAndSmoothsThem)
{
    for (int type = 0; type < 3; ++type)
    {
        auto e = makeEngine(48000, false, nullptr, false);
        e->apply(add(7, SourceNoise, 0, 0));
        e->apply(setParam(7, 1, type));
        render(*e, kSettle); // voice 0 runs its generator and filters in silence too
        Voice& voice = startVoice(*e, 7, 0, 0.0);
        // Generator and filter state are copied after the silent run and before the render. Both
        // have moved on since the block was added, so a fresh reference would not match.
        Pcg32 generator = voice.rng;
        NoiseVoice noise = voice.dsp.noise;
        ASSERT_EQ(noise.type, type);
        Voice envelope;
        envelope.envelopeRate = 48000.0;
        envelope.stage = EnvelopeStage::Attack;

        const std::vector<float> out = render(*e, 960);
        for (int i = 0; i < 960; ++i)
        {
            const double s = (colouredNoise(noise.filters[0], type, generator) +
                              colouredNoise(noise.filters[1], type, generator)) * 0.5;
            // `previous` keeps the unsmoothed average, not y, so the smoothing reaches back one
            // frame only. A step from 0 to 1 gives 0.82 and then 1.
            const double y = s * 0.82 + noise.previous * 0.18;
            noise.previous = s;
            const auto chain = static_cast<float>(y * stepEnvelope(envelope) * kLevel * 1.0);
            ASSERT_EQ(out[static_cast<size_t>(i)], static_cast<float>(chain * 0.25)) << "type " << type << " frame " << i;
        }
    }
}

TEST(Sources, VibratoModulatesInCentsAndAChainWithoutOneLeavesModulationAlone)
{
    auto e = makeEngine(48000, false, nullptr, false);
    e->apply(add(1, SourceTone, 0, 0));
    render(*e, kSettle);
    // 123 is a marker outside the default vibrato range of -20 to 20 cents, so a write by the
    // engine would show.
    for (double& m : e->modulation)
        m = 123.0;
    render(*e, 200);
    for (double m : e->modulation)
        ASSERT_EQ(m, 123.0) << "no modulator, no write";

    e->apply(add(2, FxVibrato, 3, 0));
    e->apply(setParam(2, 2, 0)); // sine
    render(*e, 2 * kSettle);
    // The oscillator is copied before the render that is checked, so its phase is the one used for
    // frame 0.
    const ModOscillator before = e->nodes[e->findSlot(2)].dsp.modulation;
    render(*e, 200); // one slice: a tick falls every 200 frames
    const double low = -20.0, high = 20.0; // the default depth of 20 cents
    double phase = before.phase;
    for (int i = 0; i < 200; ++i)
    {
        const double f = phase - std::floor(phase);
        // The sine's range of -1..1 is mapped onto low..high: a sine of 0 gives 0 cents and a sine
        // of 1 gives 20.
        const double expected = (high - low) * (portableSin(f * 6.283185307179586) + 1.0) * 0.5 + low;
        ASSERT_EQ(e->modulation[i], expected) << i;
        // Here phase is counted in cycles, so 2 Hz adds 2 / 48000 per frame and one cycle takes
        // 24000 frames.
        phase = (2.0 / 48000.0 + phase) - std::floor(2.0 / 48000.0 + phase);
    }
}

TEST(Sources, EnvelopeStages)
{
    Voice v;
    // At 1000 frames per second one frame is 1 ms, which turns the times below into small frame
    // counts.
    v.envelopeRate = 1000.0;
    v.attack = 0.0;
    v.stage = EnvelopeStage::Attack;
    EXPECT_EQ(stepEnvelope(v), 1.0) << "an attack of 0 reaches 1 in the first frame";
    EXPECT_EQ(v.stage, EnvelopeStage::Decay);

    v.decay = 0.01; // 10 frames from 1 to the sustain of 0.5
    double level = 1.0;
    // Each frame falls by 0.5 / 10 = 0.05, so nine frames reach 0.55 and the tenth must land on
    // 0.5 exactly, whatever rounding has built up.
    for (int i = 0; i < 9; ++i)
        level = stepEnvelope(v);
    EXPECT_EQ(v.stage, EnvelopeStage::Decay);
    EXPECT_NEAR(level, 0.55, 1e-12);
    EXPECT_EQ(stepEnvelope(v), 0.5);
    EXPECT_EQ(v.stage, EnvelopeStage::Sustain);
    EXPECT_EQ(stepEnvelope(v), 0.5);

    v.stage = EnvelopeStage::Release;
    // Release falls in a straight line from the level held at note-off: 0.5 / 4 = 0.125 per frame,
    // giving 0.375, 0.25, 0.125 and 0. Once Off, further steps keep returning 0.
    v.releaseLevel = 0.5;
    v.release = 0.004; // 4 frames
    EXPECT_EQ(stepEnvelope(v), 0.375);
    stepEnvelope(v);
    stepEnvelope(v);
    EXPECT_EQ(stepEnvelope(v), 0.0);
    EXPECT_EQ(v.stage, EnvelopeStage::Off);
    EXPECT_EQ(stepEnvelope(v), 0.0);
}

TEST(Sources, GlideLandsOnItsTargetAndGainSnaps)
{
    Voice v;
    v.frequency = 100.0;
    v.glideTarget = 200.0;
    v.glideSamplesLeft = 3;
    // A third of 100 has no exact binary form, so three additions may miss 200. The equality below
    // holds because the last step settles on the target itself; after that stepGlide reports that
    // nothing moved.
    v.glideStep = 100.0 / 3.0;
    EXPECT_TRUE(stepGlide(v));
    EXPECT_TRUE(stepGlide(v));
    EXPECT_TRUE(stepGlide(v));
    EXPECT_EQ(v.frequency, 200.0);
    EXPECT_FALSE(stepGlide(v));

    v.gain = 0.0;
    v.targetGain = 1.0;
    int frames = 0;
    // The frame limit ends the test if the gain never arrives. Closing a tenth of the gap per
    // frame would still leave about 7e-10 after 200 frames, so reaching exactly 1 sooner shows the
    // snap.
    while (v.gain != 1.0 && frames < 100000)
    {
        smoothGain(v, 0.1);
        ++frames;
    }
    EXPECT_EQ(v.gain, 1.0);
    EXPECT_LT(frames, 200);
}

// A sample block fed a ramp at 1 kHz so that positions in frames read as values.
struct SampleFixture
{
    std::unique_ptr<Engine> e = makeEngine(48000, false, nullptr, false);
    // The engine reads this buffer through the view instead of copying it: the one-frame test
    // changes audio[0] after attaching and expects to hear it. It must therefore stay alive and
    // must not be resized once attached.
    std::vector<float> audio;

    SampleFixture(uint16_t type, size_t frames)
    {
        audio.resize(frames);
        // Dividing by a power of two keeps every value exact in float, so frame 249 reads as
        // exactly 249 / 1024.
        for (size_t i = 0; i < frames; ++i)
            audio[i] = static_cast<float>(i) / 1024.0f;
        e->apply(add(1, type, 0, 0));
        render(*e, kSettle);
        SampleView view;
        view.left = audio.data();
        view.frames = static_cast<uint32_t>(frames);
        view.sampleRate = 1000.0;
        EXPECT_TRUE(e->attachSample(1, view));
    }

    Voice& play(double position)
    {
        Voice& v = startVoice(*e, 1, 0, 1.0);
        v.samplePlaying = 1;
        v.samplePosition = position;
        // Skipping attack and decay holds the level at 1, so expected samples need no envelope
        // term. This has to follow startVoice, which sets the attack stage and level 0.
        v.stage = EnvelopeStage::Sustain;
        v.envelopeLevel = 1.0;
        v.sustain = 1.0;
        return v;
    }
};

TEST(Sources, SampleLoopsBetweenItsLoopPointsOrStopsAtItsEnd)
{
    SampleFixture f(SourceSample, 300);
    // attachSample filled the region: end 0.3 s, loop 0.15..0.3 s; set the loop to 100..200 frames.
    f.e->apply(setParam(1, 6, 0.1));
    f.e->apply(setParam(1, 7, 0.2));
    // Frame 249 is read first, then the position moves to 250. That lies past the loop end of 200,
    // so it goes back by the loop length of 100, to 150.
    Voice& v = f.play(249.0);
    std::vector<float> out = render(*f.e, 1);
    EXPECT_EQ(v.samplePosition, 150.0);
    EXPECT_EQ(out[0], static_cast<float>(static_cast<float>(249.0 / 1024.0 * kLevel) * 0.25));

    f.e->apply(setParam(1, 5, 0)); // no loop: the voice stops at its end
    f.e->apply(setParam(1, 4, 0.25));
    v.frequency = 1.0; // one frame per frame (the refresh re-pitched the voice to the sample's rate)
    // The end of 0.25 s is frame 250. The first render moves 248 to 249 and the voice goes on; the
    // second reaches 250 and stops it.
    v.samplePosition = 248.0;
    render(*f.e, 1);
    EXPECT_EQ(v.samplePlaying, 1);
    render(*f.e, 1);
    EXPECT_EQ(v.samplePlaying, 0);
    out = render(*f.e, 4);
    for (float s : out)
        EXPECT_EQ(s, 0.0f);

    // Reversed, the voice reads from the far end.
    f.e->apply(setParam(1, 2, 1));
    // Reversed, the position still counts upward, from 10 to 11, and only the read is mirrored. It
    // is mirrored over the whole sample, 300 - 1 - 10 = 289, and not over the end point at frame
    // 250. Starting the voice after the parameter change also restores the ratio of 1, which the
    // refresh would have altered.
    Voice& r = f.play(10.0);
    out = render(*f.e, 1);
    EXPECT_EQ(r.samplePosition, 11.0);
    EXPECT_EQ(out[0], static_cast<float>(static_cast<float>(289.0 / 1024.0 * kLevel) * 0.25));
}

TEST(Sources, OnlyTheRecorderAppliesItsVolume)
{
    // All three types get the same volume setting and read the same frame, so any difference in
    // level comes from the type.
    auto level = [](uint16_t type) {
        SampleFixture f(type, 1000);
        f.e->apply(setParam(1, 8, 20)); // volume
        f.play(500.0);
        return render(*f.e, 1)[0];
    };
    const float sample = level(SourceSample), generated = level(SourceSampleGen), recorder = level(SourceRecorder);
    EXPECT_EQ(sample, generated);
    // The ratio cancels the sample value, the source level and the master gain, leaving only the
    // recorder's volume factor.
    EXPECT_NEAR(recorder / sample, 10.079368399158986, 1e-5);
}

TEST(Sources, OneFrameSamplesAndMissingSamplesAreSafe)
{
    // With a single frame there is no neighbour to read and no span to loop over; the frame must
    // still sound at its full value.
    SampleFixture one(SourceSample, 1);
    one.audio[0] = 0.5f;
    one.play(0.0);
    EXPECT_EQ(render(*one.e, 1)[0], static_cast<float>(static_cast<float>(0.5 * kLevel) * 0.25));

    auto e = makeEngine(48000, false, nullptr, false);
    e->apply(add(1, SourceSample, 0, 0));
    e->apply(add(2, SourceGranular, 100, 0));
    render(*e, kSettle);
    Voice& a = startVoice(*e, 1, 0, 1.0);
    a.samplePlaying = 1;
    Voice& b = startVoice(*e, 2, 0, 1.0);
    // 600 frames are 12.5 ms, longer than the attack but well short of the end of the decay, so
    // both voices should be found in Decay.
    for (float s : render(*e, 600))
        EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(a.stage, EnvelopeStage::Decay) << "envelopes still step without a sample";
    EXPECT_EQ(b.stage, EnvelopeStage::Decay);
}

TEST(Sources, GranularStartsGrainsAtItsIntervalAndLength)
{
    // In these rows the interval is three grain lengths divided by the number of grains: 3 * 12000
    // / 10 = 3600, 3 * 12000 / 1 = 36000 and 3 * 96000 / 1 = 288000. `slots` is the number of
    // grain slots in rotation; with one, the second grain reuses slot 0.
    struct Case { double density, grainLength; int32_t interval, length; int slots; } const cases[] = {
        { 10, 0.25, 3600, 12000, 10 }, // the defaults at 48 kHz
        { 0, 0.25, 36000, 12000, 1 },  // density 0 uses one grain
        { 1, 5, 288000, 96000, 1 },    // grain length capped at 2 s
    };
    for (const Case& c : cases)
    {
        auto e = makeEngine(48000, false, nullptr, false);
        e->apply(add(1, SourceGranular, 0, 0));
        e->apply(setParam(1, 2, c.density));
        e->apply(setParam(1, 5, c.grainLength));
        std::vector<float> audio = ramp(48000 * 8);
        SampleView view;
        view.left = audio.data();
        view.frames = static_cast<uint32_t>(audio.size());
        ASSERT_TRUE(e->attachSample(1, view));
        render(*e, kSettle);
        startVoice(*e, 1, 0, 1.0);
        const NodeSample& sample = e->nodes[e->findSlot(1)].sample;

        // The first grain starts in the note's very first frame, without waiting for an interval.
        render(*e, 1);
        EXPECT_EQ(sample.grains[0].active, 1);
        EXPECT_EQ(sample.grains[0].length, c.length);
        // This makes `interval` frames in all, so the next grain is due in the following frame.
        // With one slot the old grain ended long ago and its age rests at its length; with ten,
        // slot 1 is still untouched.
        render(*e, c.interval - 1);
        const int second = c.slots > 1 ? 1 : 0;
        EXPECT_EQ(sample.grains[second].age, c.slots > 1 ? 0 : c.length) << "not started yet";
        render(*e, 1);
        // Age 1 means the grain started in this frame. For a single slot it also proves a restart,
        // since the age was the full length one frame earlier.
        EXPECT_EQ(sample.grains[second].age, 1) << "density " << c.density;
        EXPECT_EQ(sample.grains[second].active, 1);
    }
}

TEST(Sources, StageOutputIsScaledByItsClampedGain)
{
    auto top = makeEngine(48000, false, nullptr, false);
    auto inner = makeEngine(48000, true, top.get());
    top->apply(add(1, SourceStage, 0, 0));
    ASSERT_TRUE(top->attachInner(1, inner.get()));
    // The inner engine hears the input given to the top engine, so its live input gives the stage
    // a known constant.
    inner->apply(add(1, SourceAudioIn, 0, 0));
    for (double gain : { 2.0, 10.0 })
    {
        top->apply(setParam(1, 0, gain));
        render(*top, 2 * kSettle, 0.25f);
        const std::vector<float> out = render(*top, 200, 0.25f);
        // Gain is capped at 4: an input of 0.25 gives 0.5 at gain 2 but 1.0, not 2.5, at gain 10.
        // Unlike direct live input, the stage's output then takes the master gain of 0.25.
        const auto g = static_cast<float>(std::min(gain, 4.0));
        for (float s : out)
            ASSERT_EQ(s, static_cast<float>(static_cast<double>(g * 0.25f) * 0.25)) << gain;
    }
}

TEST(Sources, MicrophoneFollowsTheInputOrOpensAGateForItsVoices)
{
    EngineConfig config;
    config.masterCompressor = false;
    // In this mode the microphone acts like live input: it passes with no voice playing and
    // without the source level or master gain.
    config.microphoneFollowsInput = true;
    auto follows = Engine::create(config);
    follows->apply(add(1, SourceMicrophone, 0, 0));
    render(*follows, kSettle, 0.5f);
    for (float s : render(*follows, 100, 0.5f))
        ASSERT_EQ(s, 0.5f);

    auto played = makeEngine(48000, false, nullptr, false);
    played->apply(add(1, SourceMicrophone, 0, 0));
    render(*played, kSettle, 0.5f);
    for (float s : render(*played, 100, 0.5f))
        ASSERT_EQ(s, 0.0f) << "closed without a voice";
    startVoice(*played, 1, 0, 0.0);
    const std::vector<float> out = render(*played, 480, 0.5f);
    // The gate rises over 240 frames: frame 200 is still below full level and frame 300 is past
    // it. Frame 300 equals the full level exactly, so the gate does not decay after opening as a
    // note does.
    EXPECT_GT(out[1], out[0]);
    const auto open = static_cast<float>(static_cast<float>(0.5 * 1.0 * kLevel * 1.0) * 0.25);
    EXPECT_LT(out[200], open);
    EXPECT_EQ(out[300], open) << "fully open after 5 ms";
}

// An audio input followed by one effect, past its fade-in, fed a constant.
std::vector<float> throughEffect(uint16_t type, float input, std::vector<std::pair<uint8_t, double>> params = {},
                                 Engine** engineOut = nullptr, std::unique_ptr<Engine>* keep = nullptr)
{
    auto e = makeEngine(48000, false, nullptr, false);
    e->apply(add(1, SourceAudioIn, 0, 0));
    // Placed 3 units to the right, the effect joins the source's chain; blocks 100 apart form
    // separate chains.
    e->apply(add(2, type, 3, 0));
    for (auto [param, value] : params)
        e->apply(setParam(2, param, value));
    render(*e, kSettle, input);
    std::vector<float> out = render(*e, 200, input);
    // A caller that wants to inspect the engine must pass both pointers. `keep` takes ownership
    // and `engineOut` stays valid as long as it does, because moving the unique_ptr leaves the
    // engine where it is. Otherwise the engine is destroyed on return.
    if (engineOut != nullptr && keep != nullptr)
    {
        *engineOut = e.get();
        *keep = std::move(e);
    }
    return out;
}

TEST(Sources, DistortionReadsTheCurveAndMixesTheDryInput)
{
    EXPECT_NEAR(distortionCurveValue(65, 0), -0.34834, 5e-6);
    double gains[2];
    equalPowerGains(gains, 0.75);
    const double k = 65.0;
    // The curve's first entry, for an input of -1, worked out independently: -68 * 20 degrees in
    // radians / 68.14 is about -0.34834.
    const double curve0 = -(k + 3.0) * 20.0 * 0.017453292519943295 / (k + 3.141592653589793);
    // An input of -1 selects that first entry. gains[1] weights the distorted signal and gains[0]
    // the dry one, at a mix of 0.75.
    EXPECT_EQ(throughEffect(FxDistortion, -1.0f)[10], static_cast<float>(curve0 * gains[1] + -1.0 * gains[0]));
    EXPECT_EQ(throughEffect(FxDistortion, 0.0f)[10], 0.0f) << "silence stays silent";
}

TEST(Sources, CompressorBlockMetersItsInput)
{
    Engine* e = nullptr;
    std::unique_ptr<Engine> keep;
    throughEffect(FxCompressor, 0.5f, {}, &e, &keep);
    const Node& node = e->nodes[e->findSlot(2)];
    EXPECT_NEAR(node.monitor[0], 20.0 * std::log10(0.5), 1e-4);
    EXPECT_LT(node.monitor[1], 0.0f) << "0.5 lies above the -24 dB threshold";

    render(*e, 200, 0.0f); // silence: the reading falls 20 dB per second
    // 200 frames at 20 dB per second lower the reading by only 0.083 dB, from about -6.02 dB.
    EXPECT_NEAR(node.monitor[0], 20.0 * std::log10(0.5) - 200 * 20.0 / 48000.0, 1e-4);
    render(*e, 48000, 0.0f);
    EXPECT_NEAR(node.monitor[0], 20.0 * std::log10(0.5) - 48200 * 20.0 / 48000.0, 1e-3);
    // After 240200 silent frames in all, the fall alone would give about -106 dB, so the exact
    // -100 shows the clamp.
    render(*e, 4 * 48000, 0.0f);
    EXPECT_EQ(node.monitor[0], -100.0f) << "down to the floor of silence";
}

TEST(Sources, ConvolverMixesDryAndWetAndPassesWithoutAnInstance)
{
    for (float s : throughEffect(FxConvolver, 0.5f, { { 0, 0.0 } }))
        ASSERT_EQ(s, 0.5f) << "mix 0 is the dry input";
    const std::vector<float> wet = throughEffect(FxConvolver, 0.5f, { { 0, 1.0 } });
    bool differs = false;
    for (float s : wet)
    {
        ASSERT_TRUE(std::isfinite(s));
        // One differing frame is enough: the test asks only that the wet path changes the signal,
        // not what it sounds like.
        differs = differs || s != 0.5f;
    }
    EXPECT_TRUE(differs);

    // The fifth convolver of a top engine holds no instance and passes its input.
    auto e = makeEngine(48000, false, nullptr, false);
    // Sources get the even ids 10 to 18 and convolvers the odd ids 11 to 19, one pair per chain.
    // Id 19 is added last, after the other four have taken the instances.
    for (int i = 0; i < 5; ++i)
    {
        e->apply(add(10 + 2 * i, SourceAudioIn, i * 100.0, 0));
        e->apply(add(11 + 2 * i, FxConvolver, i * 100.0 + 3.0, 0));
    }
    ASSERT_LT(e->nodes[e->findSlot(19)].poolSlot, 0);
    // Removing the first four sources leaves only the fifth chain with input, so the output shows
    // that convolver alone and not a sum of five chains.
    for (int i = 0; i < 4; ++i)
        e->apply(command(CommandType::RemoveBlock, 10 + 2 * i));
    render(*e, 2 * kSettle, 0.5f);
    for (float s : render(*e, 200, 0.5f))
        ASSERT_EQ(s, 0.5f);
}

} // namespace

namespace {

TEST(Sources, EveryTypeRendersAndRefreshesWithoutAllocatingAndStaysFinite)
{
    auto top = makeEngine();
    auto inner = makeEngine(48000, true, top.get());
    std::vector<float> audio = ramp(48000);
    std::vector<float> in(2048), outL(2048), outR(2048);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(static_cast<float>(i) * 0.05f) * 0.8f;

    // Counting starts after the engines and buffers are built. From here on the test calls process
    // directly, because render returns a new vector and would itself allocate.
    veskmurl::test::AllocationCounter counter;
    // Every type, each source followed by the effect after it in type order, so every effect
    // runs in a chain with a sounding source.
    int32_t id = 1;
    for (int type = 0; type < kBlockTypeCount; ++type)
    {
        const double x = (type % 8) * 30.0, y = (type / 8) * 30.0;
        top->apply(add(id, static_cast<uint16_t>(type), x, y));
        const BlockDef& def = blockCatalogue[type];
        // Parameters go to their maximum, the far end of each range, and those without a transform
        // are left alone.
        for (int p = 0; p < def.paramCount; ++p)
            if (def.params[p].transform != ParamTransform::None)
                top->apply(setParam(id, static_cast<uint8_t>(p), def.params[p].max));
        // Effects get ids from 1001 up so they cannot collide with the main run, where a block's
        // id is its type plus 1.
        if (def.kind == BlockKind::AudioSource)
            top->apply(add(id + 1000, static_cast<uint16_t>(FxAutoWah + type % 21), x + 3.0, y));
        ++id;
    }
    SampleView view;
    view.left = audio.data();
    view.frames = static_cast<uint32_t>(audio.size());
    // The sample is offered to every block, whatever its type, and the result is ignored: the call
    // must not allocate in either case.
    for (int32_t block = 1; block < id; ++block)
        top->attachSample(block, view);
    top->attachInner(1 + SourceStage, inner.get());
    inner->apply(add(1, SourceTone, 0, 0));
    top->process(in.data(), in.data(), outL.data(), outR.data(), 512);
    for (int32_t block = 1; block <= SourceWavetable + 1; ++block)
        if (top->findSlot(block) >= 0)
        {
            // Tone and wavetable voices take a pitch in Hz, the others a playback ratio of 1.
            Voice& v = startVoice(*top, block, 0, block == SourceTone + 1 || block == SourceWavetable + 1 ? 330.0 : 1.0);
            v.samplePlaying = 1;
            v.glideTarget = v.frequency * 2.0;
            v.glideSamplesLeft = 500;
            // The glide covers one octave: 500 steps of frequency / 500 add the starting frequency
            // once.
            v.glideStep = v.frequency / 500.0;
        }
    // Results are gathered in a flag and checked after the count is read, since a failing test
    // assertion allocates for its message.
    bool finite = true;
    for (int call = 0; call < 20; ++call)
    {
        top->process(in.data(), in.data(), outL.data(), outR.data(), 2048);
        for (size_t i = 0; i < outL.size(); ++i)
            finite = finite && std::isfinite(outL[i]) && std::isfinite(outR[i]);
    }
    // Changing parameters and tempo while voices sound makes the next call refresh running blocks,
    // still within the counted span.
    for (int32_t block = 1; block < id; ++block)
        top->apply(setParam(block, 0, 0.5));
    top->apply(command(CommandType::Tempo, 0, 90));
    top->process(in.data(), nullptr, outL.data(), outR.data(), 2048);
    const long allocations = counter.count();

    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(finite);
}

} // namespace

namespace {

int crossings(const std::vector<float>& x, size_t from)
{
    int n = 0;
    // Zero counts as positive, so touching zero from above adds nothing. A sine changes sign twice
    // per cycle, so half a second at 440 Hz gives 440.
    for (size_t i = from + 1; i < x.size(); ++i)
        n += (x[i - 1] < 0.0f) != (x[i] < 0.0f);
    return n;
}

TEST(Sources, AKeyboardNotePlaysTheToneAtItsPitchAndReleasesToSilence)
{
    auto e = makeEngine(48000, false, nullptr, false);
    e->apply(add(1, SourceTone, 0, 0));
    e->apply(setParam(1, 0, 0)); // sine
    e->apply(add(2, InputComputerKeyboard, -3, 0));
    render(*e, kSettle);
    Command on;
    on.type = CommandType::NoteOn;
    on.id = 2;
    on.blockType = InputComputerKeyboard;
    // Note number 69 is A4, which must set the voice to exactly 440 Hz.
    on.param = 69;
    on.value = 1.0;
    e->apply(on);
    const std::vector<float> held = render(*e, 48000);
    EXPECT_EQ(e->nodes[e->findSlot(1)].voices[0].frequency, 440.0);
    EXPECT_NEAR(crossings(held, 24000), 440, 2) << "440 Hz over the last half second";
    float peak = 0.0f;
    for (size_t i = 30000; i < held.size(); ++i) // past the 0.5 s decay
        peak = std::max(peak, std::fabs(held[i]));
    EXPECT_NEAR(peak, kLevel * 0.5 * 0.25, 1e-4) << "at the sustain level of 0.5";

    // Copying the note-on keeps the same keyboard id and note number, so the release refers to the
    // held note.
    Command off = on;
    off.type = CommandType::NoteOff;
    e->apply(off);
    const std::vector<float> released = render(*e, 1200);
    // The check starts at 12.5 ms, past the release, and requires true zeros, not just a faint
    // tail.
    for (size_t i = 600; i < released.size(); ++i)
        ASSERT_EQ(released[i], 0.0f) << "released within 10 ms, frame " << i;
}

} // namespace

namespace {

// RMS of a keyboard note A4 on `type`, with the voice's slide coefficient and an optional vibrato.
double noteRms(uint16_t type, double slide, bool vibrato)
{
    auto e = makeEngine(48000, false, nullptr, false);
    e->apply(add(1, type, 0, 0));
    e->apply(add(2, InputComputerKeyboard, -3, 0));
    if (vibrato)
    {
        e->apply(add(3, FxVibrato, 3, 0));
        e->apply(setParam(3, 1, 100.0)); // a semitone each way
        e->apply(setParam(3, 0, 20.0));
    }
    render(*e, kSettle);
    Command on;
    on.type = CommandType::NoteOn;
    on.id = 2;
    on.blockType = InputComputerKeyboard;
    on.param = 69;
    on.value = 1.0;
    e->apply(on);
    // Set after the note has started, and on all voices, so it reaches whichever one took the note
    // and the start cannot overwrite it.
    for (Voice& v : e->nodes[e->findSlot(1)].voices)
        v.slide = slide;
    const std::vector<float> out = render(*e, 9600);
    double sum = 0.0;
    // The first 100 ms are skipped to leave out the attack; the remaining 4800 frames match the
    // divisor below.
    for (size_t i = 4800; i < out.size(); ++i)
    {
        EXPECT_TRUE(std::isfinite(out[i]));
        sum += static_cast<double>(out[i]) * out[i];
    }
    return std::sqrt(sum / 4800.0);
}

TEST(Sources, SlideLowPassAndVibratoShapeToneAndWavetableVoices)
{
    for (uint16_t type : { SourceTone, SourceWavetable })
    {
        const double plain = noteRms(type, 1.0, false);
        // A clearly audible reference comes first, since the halving check and the vibrato
        // comparison mean little against near silence.
        EXPECT_GT(plain, 0.01) << type;
        EXPECT_LT(noteRms(type, 0.005, false), plain * 0.5) << "a closed slide filter darkens " << type;
        EXPECT_NE(noteRms(type, 1.0, true), plain) << "the vibrato moves the pitch of " << type;
    }
}

} // namespace
