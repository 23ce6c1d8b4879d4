// Parameters to DSP state: the derived values of each type, what an initialising refresh sets
// and what a later change keeps, and the clamps that keep every path bounded.
#include "EngineHarness.h"

#include <cmath>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

// One block added (and given its parameters) in one batch; later changes come after a render.
struct Block
{
    std::unique_ptr<Engine> e = makeEngine(48000, false, nullptr, false);
    int slot = -1;

    // The parameters follow the add with no render in between, so the node sees them as part of
    // its own initialisation. The slot is looked up by the id 1 that all commands of this helper
    // use, and stays -1 until then.
    explicit Block(uint16_t type, std::vector<std::pair<uint8_t, double>> params = {})
    {
        e->apply(add(1, type, 0, 0));
        for (auto [param, value] : params)
            e->apply(setParam(1, param, value));
        slot = e->findSlot(1);
    }
    Node& node() { return e->nodes[slot]; }
    NodeDsp& dsp() { return e->nodes[slot].dsp; }
    // The render ends the batch that added the block, so the change that follows counts as a later
    // one. It also advances the running state by 64 frames; a test that plants a phase or a glide
    // by hand has to render first and then apply the command itself.
    void later(uint8_t param, double value)
    {
        render(*e, 64);
        e->apply(setParam(1, param, value));
    }
};

// Recomputes the section with computeBiquad and compares exactly, so it checks which type,
// frequency, Q and gain the refresh chose, not the filter mathematics. The rate is fixed at 48000
// and must match the engine built by Block.
void expectCoefficients(const BiquadSection& s, int type, double f, double q, double gain, const char* what)
{
    BiquadSection r;
    computeBiquad(r, type, f, q, gain, 48000.0);
    EXPECT_EQ(s.b0, r.b0) << what;
    EXPECT_EQ(s.b1, r.b1) << what;
    EXPECT_EQ(s.b2, r.b2) << what;
    EXPECT_EQ(s.a1, r.a1) << what;
    EXPECT_EQ(s.a2, r.a2) << what;
}

TEST(Refresh, CompressorSettingsAreClamped)
{
    // The block gets 10.0, 50.0 and 0.0, while the reference gets the in-range values 0.0, 20.0
    // and 0.01 in their place. Equal derived values then show that the clamping took place before
    // the curve and release were computed.
    Block b(FxCompressor, { { 0, 10.0 }, { 4, 0.0 }, { 1, 50.0 } });
    MasterCompressor reference;
    reference.setSampleRate(48000);
    reference.setParameters(0.0, 10.0, 20.0, 0.003, 0.01);
    // The compressor state lives in a pool owned by the engine, not in the node's dsp, and
    // poolSlot is the index into it.
    const MasterCompressor& c = b.e->compressors[static_cast<size_t>(b.node().poolSlot)];
    EXPECT_EQ(c.kneeThresholdDb(), reference.kneeThresholdDb());
    EXPECT_EQ(c.kneeSteepness(), reference.kneeSteepness());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.releaseCoefficients()[i], reference.releaseCoefficients()[i]) << i;
}

TEST(Refresh, StereoDelayTime)
{
    // Synced targets are beats * 60 / tempo: 0.5 beats at 120 is 0.25 s, and 4 beats would be 2 s
    // but stops at 1. The seconds column has no effect on those rows; it counts only when sync is
    // 0.
    struct Case { double sync, beats, seconds, tempo, target; } const cases[] = {
        { 1, 0.5, 0.25, 120, 0.25 }, // half a beat at 120 bpm
        { 1, 4.0, 0.25, 120, 1.0 },  // capped at the one-second line
        { 1, 0.5, 0.25, 60, 0.5 },
        { 0, 0.5, 0.8, 120, 0.5 },   // unsynced times stay within half a second
        { 0, 0.5, -1.0, 120, 0.0 },
    };
    for (const Case& c : cases)
    {
        auto e = makeEngine(48000, false, nullptr, false);
        // The tempo is set before the block is added, so the initialising refresh already derives
        // the delay from it and currentDelay starts on the target instead of gliding there.
        e->apply(command(CommandType::Tempo, 0, c.tempo));
        e->apply(add(1, FxStereoDelay, 0, 0));
        e->apply(setParam(1, 3, c.sync));
        e->apply(setParam(1, 4, c.beats));
        e->apply(setParam(1, 0, c.seconds));
        const StereoDelayState& s = e->nodes[e->findSlot(1)].dsp.stereoDelay;
        EXPECT_EQ(s.targetDelay, c.target) << c.sync << " " << c.beats << " " << c.seconds << " " << c.tempo;
        EXPECT_EQ(s.currentDelay, c.target) << "initialised with the block";
    }

    // A later change moves the target; the delay glides there at 50 ms.
    Block b(FxStereoDelay);
    // The change is applied after the render and nothing is rendered afterwards, so currentDelay
    // still holds the initial 0.25 while the target has already moved.
    b.later(0, 0.5);
    const StereoDelayState& s = b.dsp().stereoDelay;
    EXPECT_EQ(s.targetDelay, 0.5);
    EXPECT_EQ(s.currentDelay, 0.25);
    // This is 1 - exp(-1 / 2400), about 0.000417 per sample: 48000 * 0.05 gives 2400 samples, and
    // the factor 1.4426950408889634 is 1 / ln 2, which turns the base-2 exponential into a natural
    // one.
    EXPECT_EQ(s.smoothing, 1.0 - portableExp2(-1.0 / (48000.0 * 0.05) * 1.4426950408889634));

    // A tempo change re-derives a synced delay.
    Block synced(FxStereoDelay, { { 3, 1.0 } });
    // No parameter is sent here. The tempo command alone has to refresh the synced block, and half
    // a beat at 60 bpm gives 0.5 s.
    render(*synced.e, 64);
    synced.e->apply(command(CommandType::Tempo, 0, 60));
    EXPECT_EQ(synced.dsp().stereoDelay.targetDelay, 0.5);
}

TEST(Refresh, FilterTypesAndOutputGain)
{
    // A band-pass section takes no gain of its own, so the 6 dB become a separate output factor,
    // 10^(6/20) = 1.9952623, and the coefficients are computed with gain 0.
    Block bandpass(FxFilter, { { 2, 3.0 }, { 1, 6.0 } });
    EXPECT_EQ(bandpass.dsp().filter.outputGain, 1.9952623f);
    expectCoefficients(bandpass.dsp().filter.sections[0], kBandpass, 440.0, 1.0, 0.0, "band-pass left");
    expectCoefficients(bandpass.dsp().filter.sections[1], kBandpass, 440.0, 1.0, 0.0, "band-pass right");

    // The type is limited to 0 to 3, so 9 behaves as band-pass and -3 as peaking. The same
    // parameter 1 feeds the gain of a peaking section, the Q argument of low-pass and high-pass,
    // and the output gain of band-pass.
    struct Case { double type; int biquad; double q, gain; } const cases[] = {
        { 0, kPeaking, 1.0, 6.0 },
        { 1, kLowpass, 6.0, 0.0 }, // the gain is the resonance in dB
        { 2, kHighpass, 6.0, 0.0 },
        { 9, kBandpass, 1.0, 0.0 },
        { -3, kPeaking, 1.0, 6.0 },
    };
    for (const Case& c : cases)
    {
        Block b(FxFilter, { { 2, c.type }, { 1, 6.0 } });
        expectCoefficients(b.dsp().filter.sections[1], c.biquad, 440.0, c.q, c.gain, "filter");
        EXPECT_EQ(b.dsp().filter.outputGain, c.biquad == kBandpass ? 1.9952623f : 1.0f) << c.type;
    }
}

TEST(Refresh, EqualiserBandsSetBothChannels)
{
    // Parameters 2, 5 and 11 land as the gains of bands 0, 1 and 3; band 2 is left alone and must
    // keep gain 0. Sections 0 to 3 are the left channel and 4 to 7 repeat the same bands for the
    // right.
    Block b(FxEq, { { 2, 3.0 }, { 5, -4.0 }, { 11, 2.0 } });
    const BiquadSection* s = b.dsp().eq.sections;
    const struct { int type; double f, q, g; } bands[] = {
        { kLowshelf, 50, 1, 3 }, { kPeaking, 440, 1, -4 }, { kPeaking, 2000, 2.5, 0 }, { kHighshelf, 10000, 1, 2 },
    };
    for (int k = 0; k < 4; ++k)
    {
        expectCoefficients(s[k], bands[k].type, bands[k].f, bands[k].q, bands[k].g, "left band");
        expectCoefficients(s[k + 4], bands[k].type, bands[k].f, bands[k].q, bands[k].g, "right band");
    }
}

TEST(Refresh, ReverbInitialisesRoomAndDampingOnlyWhenAdded)
{
    Block b(FxReverb, { { 0, 1.0 }, { 1, 0.5 } });
    const ReverbState& r = b.dsp().reverb;
    for (int k = 0; k < 8; ++k)
        expectCoefficients(r.damping[k], kLowpass, 8000.0, 0.0, 0.0, "damping at dampening 1");
    for (int k = 0; k < 4; ++k)
    {
        expectCoefficients(r.allpass[k], kAllpass, reverbAllpassFrequencies[k], 1.0, 0.0, "all-pass left");
        expectCoefficients(r.allpass[k + 4], kAllpass, reverbAllpassFrequencies[k], 1.0, 0.0, "all-pass right");
    }
    EXPECT_EQ(r.roomSize, 0.5);

    // Writing the parameter directly plants a value that no refresh has seen. If a mix or
    // dampening change re-read the room size, 0.9 would show up in place of 0.5.
    b.node().params[1] = 0.9; // moved without a command: only a roomSize change applies it
    b.later(2, 0.2);
    EXPECT_EQ(r.roomSize, 0.5) << "mix leaves the room size";
    expectCoefficients(r.damping[3], kLowpass, 8000.0, 0.0, 0.0, "mix leaves the damping");
    // The wet gain is the sine of mix times a quarter turn, so a mix of 0.2 gives about 0.309 and
    // not 0.2. Unlike the room size, it follows a later mix change.
    EXPECT_EQ(r.wet, portableSin(0.2 * 1.5707963267948966));

    b.later(0, 0.0);
    expectCoefficients(r.damping[7], kLowpass, 100.0, 0.0, 0.0, "damping at dampening 0");
    EXPECT_EQ(r.roomSize, 0.5);
    b.later(1, 0.8);
    EXPECT_EQ(r.roomSize, 0.8);
}

TEST(Refresh, PitchShifterRates)
{
    // Low may lie above high: the delay range runs from 0.1 to 0 for offsets 0 and 12 and from 0
    // to 0.1 for -12, which turns the direction of the sweep around. All three oscillators must
    // share one rate, or their phase relation would drift.
    struct Case { double offset, rate, low, high; } const cases[] = {
        { 0, 0.0, 0.1, 0.0 }, // its taps stand still
        { 12, 11.999999999999998, 0.1, 0.0 },
        { -12, (portableExp2(-13.0 / 12.0) + 1.0) * 11.999999999999998, 0.0, 0.1 },
    };
    for (const Case& c : cases)
    {
        Block b(FxPitchShifter, { { 1, c.offset } });
        const PitchShifterState& s = b.dsp().pitchShifter;
        for (const ModOscillator* m : { &s.a, &s.b, &s.crossfade })
            EXPECT_EQ(m->rate, c.rate) << c.offset;
        EXPECT_EQ(s.a.low, c.low);
        EXPECT_EQ(s.b.high, c.high);
        EXPECT_EQ(s.crossfade.low, 0.0);
        EXPECT_EQ(s.crossfade.high, 1.0);
        // Offsets are fractions of a cycle. Half a cycle on b and a quarter on the crossfade keep
        // the fade in a fixed relation to the sweeps.
        EXPECT_EQ(s.b.phaseOffset, 0.5);
        EXPECT_EQ(s.crossfade.phaseOffset, 0.25);
        EXPECT_EQ(s.a.shape, 3);
        EXPECT_EQ(s.crossfade.shape, 2);
    }
}

TEST(Refresh, LaterChangesKeepPhasesGeneratorsAndOneTimeGains)
{
    Block chorus(FxChorus);
    ModOscillator& first = chorus.dsp().chorus.oscillators[1];
    EXPECT_EQ(first.phaseOffset, 0.5);
    render(*chorus.e, 64);
    // These values are planted after the render and before the command, so any difference
    // afterwards can only come from the refresh. Using later() here would render once more and
    // move the phase.
    first.phaseOffset = 0.3;
    first.phase = 0.7;
    chorus.e->apply(setParam(1, 1, 3.0)); // delayTime 3 ms
    EXPECT_EQ(first.phaseOffset, 0.3);
    EXPECT_EQ(first.phase, 0.7);
    // The upper end is the delay plus depth times the delay: 0.003 + 0.003 * 0.75 = 0.00525 s.
    // This shows that the refresh did run while leaving the phases alone.
    EXPECT_EQ(first.high, 0.003 + 0.003 * 0.75);
    EXPECT_EQ(chorus.dsp().chorus.wet, 1.0);
    EXPECT_EQ(chorus.dsp().chorus.dry, 0.0);

    Block chomp(FxChomp);
    // Held as a copy, not a reference, so the state after the change can be compared with the one
    // before. The 64 frames rendered by later() are far fewer than the 624-sample interval.
    const Pcg32 generator = chomp.dsp().chomp.rng;
    EXPECT_EQ(chomp.dsp().chomp.changeInterval, 624); // 13 ms at 48 kHz
    EXPECT_EQ(chomp.dsp().chomp.centre, 88.0);
    chomp.later(0, 20.0);
    EXPECT_EQ(chomp.dsp().chomp.rng.state, generator.state);
    EXPECT_EQ(chomp.dsp().chomp.changeInterval, 960);
    EXPECT_EQ(chomp.dsp().chomp.centre, 88.0) << "the centre moves only when rendering";

    Block chopper(FxChopper, { { 4, 0.5 } });
    // Copied before the change, since a reference would compare the field with itself. A mix of
    // 0.5 gives sin(pi / 4), about 0.707, and 1.0 would give 1 if it were taken again.
    const double wet = chopper.dsp().chopper.wet;
    EXPECT_EQ(wet, portableSin(0.5 * 1.5707963267948966));
    chopper.later(4, 1.0);
    EXPECT_EQ(chopper.dsp().chopper.wet, wet) << "the chopper's mix is taken when it is added";
    chopper.later(2, 90.0); // spread
    // The two sides lie 90 degrees apart around 90: 90 - 45 = 45 and 90 + 45 = 135, stored as
    // 0.125 and 0.375 of a cycle.
    EXPECT_EQ(chopper.dsp().chopper.left.phaseOffset, 45.0 / 360.0);
    EXPECT_EQ(chopper.dsp().chopper.right.phaseOffset, 135.0 / 360.0);

    // A depth of 50 becomes the symmetric range -50 to 50, and shape 7 is limited to 3.
    Block vibrato(FxVibrato, { { 1, 50.0 }, { 2, 7.0 } });
    const ModOscillator& m = vibrato.dsp().modulation;
    EXPECT_EQ(m.low, -50.0);
    EXPECT_EQ(m.high, 50.0);
    EXPECT_EQ(m.shape, 3);
    render(*vibrato.e, 64);
    // Taken between the render and the command, so the comparison covers the refresh alone.
    const double phase = m.phase;
    vibrato.e->apply(setParam(1, 0, 4.0));
    EXPECT_EQ(m.rate, 4.0);
    EXPECT_EQ(m.phase, phase);
}

TEST(Refresh, ValuesThatWouldRunAwayAreClampedToTheirRange)
{
    // An out-of-range value is not simply cut at the limit but replaced by a fixed fallback, which
    // can lie below values that pass: stereo delay feedback 0.95 is kept while 1.0 becomes 0.9.
    // Distortion is 100 times the parameter, so -0.05 would be -5 and turns into 10. The bit
    // crusher step is 2^(1 - bits): 12 bits give 1/2048, and 5000 falls back to the step for 8
    // bits. The lambdas capture nothing and so convert to plain function pointers.
    struct Case { uint16_t type; uint8_t param; double value; double (*read)(NodeDsp&); double expected; } const cases[] = {
        { FxDistortion, 0, -0.05, [](NodeDsp& d) { return d.distortion.k; }, 10.0 },
        { FxDistortion, 0, -0.02, [](NodeDsp& d) { return d.distortion.k; }, -2.0 }, // still bounded: kept
        { FxDistortion, 0, 3.0, [](NodeDsp& d) { return d.distortion.k; }, 300.0 },
        { FxBitCrusher, 0, 5000.0, [](NodeDsp& d) { return d.bitCrusher.step; }, 1.0 / 128.0 },
        { FxBitCrusher, 0, 12.0, [](NodeDsp& d) { return d.bitCrusher.step; }, 1.0 / 2048.0 },
        { FxChorus, 3, 1.5, [](NodeDsp& d) { return d.chorus.feedback; }, 0.496 },
        { FxChorus, 3, 0.7, [](NodeDsp& d) { return d.chorus.feedback; }, 0.7 },
        { FxStereoDelay, 1, 1.0, [](NodeDsp& d) { return d.stereoDelay.feedback; }, 0.9 },
        { FxStereoDelay, 1, 0.95, [](NodeDsp& d) { return d.stereoDelay.feedback; }, 0.95 },
        { FxReverb, 1, 1.0, [](NodeDsp& d) { return d.reverb.roomSize; }, 0.95 },
        { FxReverb, 1, 0.97, [](NodeDsp& d) { return d.reverb.roomSize; }, 0.97 },
    };
    for (const Case& c : cases)
    {
        Block b(c.type, { { c.param, c.value } });
        EXPECT_EQ(c.read(b.dsp()), c.expected) << b.node().type << " param " << int(c.param) << " = " << c.value;
        EXPECT_EQ(b.node().params[c.param], c.value) << "the parameter itself stays as given";
    }
}

TEST(Refresh, OtherEffectState)
{
    Block volume(FxVolume, { { 0, 6.0 } });
    // Volume doubles for each 6 units, 2^(6/6) = 2 exactly, whereas the filter's output gain uses
    // true decibels and gives 1.9953 for the same 6.
    EXPECT_EQ(volume.dsp().volume.gain, 2.0);

    Block wah(FxAutoWah);
    const AutoWahState& w = wah.dsp().autoWah;
    EXPECT_EQ(w.top, 3200.0); // 2^5 octaves above 100 Hz
    EXPECT_EQ(w.attackSpeed, 1.0 / 0.75);
    EXPECT_EQ(w.inputBoost, 1.0 / portableExp2(-1.6666666666666667));
    // Ten octaves above 100 Hz would be 102400 Hz, so the top is held at half of the 48000 Hz
    // sample rate.
    wah.later(0, 10.0);
    EXPECT_EQ(w.top, 24000.0) << "never above the Nyquist frequency";

    Block phaser(FxPhaser);
    EXPECT_EQ(phaser.dsp().phaser.right.high, 400.0 * portableExp2(3.2));
    EXPECT_EQ(phaser.dsp().phaser.right.phaseOffset, 0.5);

    // Band 2 is a high-pass at 250 Hz followed by a low-pass at 2500 Hz, leaving the range between
    // them. The outer bands instead use two equal sections in series, for a steeper slope.
    Block laser(PowerSoundLaser, { { 2, 2.0 } });
    expectCoefficients(laser.node().soundLaser.band[0], kHighpass, 250.0, 0.0, 0.0, "band 2 first section");
    expectCoefficients(laser.node().soundLaser.band[1], kLowpass, 2500.0, 0.0, 0.0, "band 2 second section");

    struct Band { double band; int first, second; double firstHz, secondHz; } const bands[] = {
        { 1.0, kLowpass, kLowpass, 250.0, 250.0 },
        { 3.4, kHighpass, kHighpass, 2500.0, 2500.0 },
        { 9.0, kHighpass, kHighpass, 2500.0, 2500.0 }, // beyond the last band: the last band
    };
    for (const Band& b : bands)
    {
        Block l(PowerSoundLaser, { { 2, b.band } });
        expectCoefficients(l.node().soundLaser.band[0], b.first, b.firstHz, 0.0, 0.0, "first section");
        expectCoefficients(l.node().soundLaser.band[1], b.second, b.secondHz, 0.0, 0.0, "second section");
    }
    // Band 0 leaves the sections as they were.
    laser.later(2, 0.0);
    expectCoefficients(laser.node().soundLaser.band[0], kHighpass, 250.0, 0.0, 0.0, "band 0 keeps the first section");
    expectCoefficients(laser.node().soundLaser.band[1], kLowpass, 2500.0, 0.0, 0.0, "band 0 keeps the second section");
}

TEST(Refresh, SourcesTakeDefaultEnvelopesOnlyWhenAdded)
{
    // Waveform 7 is limited to 3, and the one parameter has to reach all voices of the node.
    Block tone(SourceTone, { { 0, 7.0 } });
    for (const Voice& v : tone.node().voices)
    {
        EXPECT_EQ(v.attack, 0.01);
        EXPECT_EQ(v.release, 0.01);
        EXPECT_EQ(v.envelopeRate, 48000.0);
        EXPECT_EQ(v.oscillator.waveform, 3);
    }
    // A planted marker: if the later refresh applied the default envelope again, the attack would
    // return to 0.01. The waveform check after it confirms that the refresh still reached this
    // voice.
    tone.node().voices[4].attack = 2.0;
    tone.later(0, 1.0);
    EXPECT_EQ(tone.node().voices[4].attack, 2.0) << "a later change keeps the envelope";
    EXPECT_EQ(tone.node().voices[4].oscillator.waveform, 1);

    // The table number is rounded, 7.6 to 8. On initialisation the position is set at once, with
    // no glide from another value.
    Block table(SourceWavetable, { { 0, 7.6 }, { 1, 0.25 } });
    EXPECT_EQ(table.node().voices[0].wavetable.table, 8);
    EXPECT_EQ(table.node().voices[0].wavetable.position, 0.25);
    EXPECT_EQ(table.node().voices[0].wavetable.smoothing, table.e->positionSmoothing);
    // Position 2.0 is limited to 1.0 and goes into the target only; position itself stays at 0.25
    // because nothing is rendered after the change.
    table.later(1, 2.0);
    EXPECT_EQ(table.node().voices[8].wavetable.targetPosition, 1.0);
    EXPECT_EQ(table.node().voices[8].wavetable.position, 0.25) << "the morph glides to a later position";

    // Here 1.9 ends as type 1, not 2, although the table number above is rounded up.
    Block noise(SourceNoise, { { 1, 1.9 } });
    EXPECT_EQ(noise.node().voices[2].dsp.noise.type, 1);
}

TEST(Refresh, MorphPositionAloneLeavesAGlidingPitchRunning)
{
    Block table(SourceWavetable);
    render(*table.e, 64);
    Voice& v = table.node().voices[3];
    // Puts the voice in the middle of a glide with consistent numbers: 500 steps of 0.4 cover the
    // 200 between frequency and target. It is done after the render, which could otherwise move
    // the values.
    v.frequency = 200.0;
    v.glideTarget = 400.0;
    v.glideStep = 0.4;
    v.glideSamplesLeft = 500;

    table.e->apply(setParam(1, 1, 0.8)); // position
    EXPECT_EQ(v.frequency, 200.0);
    EXPECT_EQ(v.glideSamplesLeft, 500);
    EXPECT_EQ(v.wavetable.targetPosition, 0.8);

    table.e->apply(setParam(1, 0, 3.0)); // table: the pitch is derived again, without glide
    EXPECT_EQ(v.glideSamplesLeft, 0);
    EXPECT_NE(v.frequency, 200.0);
    EXPECT_EQ(v.wavetable.table, 3);
}

TEST(Refresh, EnvelopeOfTakesTheLastEnvelopeOfTheChain)
{
    auto e = makeEngine();
    e->apply(add(1, SourceTone, 0, 0));
    // Placed 200 away so that it stays outside the chain built around block 1 and shows the
    // default envelope of a source without an envelope block.
    e->apply(add(9, SourceTone, 200, 0));
    EnvelopeTimes alone = e->envelopeOf(e->findSlot(9));
    EXPECT_EQ(alone.attack, 0.01);
    EXPECT_EQ(alone.decay, 0.5);
    EXPECT_EQ(alone.sustain, 0.5);
    EXPECT_EQ(alone.release, 0.01);

    e->apply(add(2, FxEnvelope, 3, 0));
    e->apply(add(3, FxEnvelope, -3, 0));
    e->apply(setParam(2, 0, 0.2));
    e->apply(setParam(3, 0, 0.3));
    e->apply(setParam(3, 3, 0.4));
    const int slot = e->findSlot(1);
    // Nothing is rendered in this test, so the chains are read from the pending table that the
    // commands have just built.
    const ChainTable& t = e->pendingChains;
    const ChainRange range = t.chains[t.chainOf[slot]];
    // Both envelope blocks lie 3 away from the source, on opposite sides, so the test follows the
    // chain order to find the last one instead of assuming an id. Their attacks differ, 0.2 and
    // 0.3, so picking the wrong block would show.
    int last = -1;
    for (int k = 0; k < range.length; ++k)
        if (e->nodes[t.order[range.start + k]].type == FxEnvelope)
            last = t.order[range.start + k];
    // Stops the test here when no envelope is in the chain, as last would still be -1 and index
    // the nodes out of range below.
    ASSERT_GE(last, 0);
    const EnvelopeTimes times = e->envelopeOf(slot);
    EXPECT_EQ(times.attack, e->nodes[last].params[0]);
    EXPECT_EQ(times.sustain, e->nodes[last].params[2]);
    EXPECT_EQ(times.release, e->nodes[last].params[3]);
}

TEST(Refresh, ControllerHeldFollowsTheVoices)
{
    Block tone(SourceTone);
    Node& node = tone.node();
    // The voices are edited directly, so the flag has to be recomputed by hand after each edit. It
    // is derived from the voices on each call and therefore drops back to 0 once the voice with a
    // controller is inactive.
    tone.e->updateControllerHeld(tone.slot);
    EXPECT_EQ(node.notes.controllerHeld, 0);
    node.voices[3].active = 1; // a power voice carries no controller
    tone.e->updateControllerHeld(tone.slot);
    EXPECT_EQ(node.notes.controllerHeld, 0);
    node.voices[5].active = 1;
    node.voices[5].controller = 12;
    tone.e->updateControllerHeld(tone.slot);
    EXPECT_EQ(node.notes.controllerHeld, 1);
    node.voices[5].active = 0;
    tone.e->updateControllerHeld(tone.slot);
    EXPECT_EQ(node.notes.controllerHeld, 0);
}

} // namespace

namespace {

TEST(Refresh, GainsBeyondEveryNumberComeBackToTheirRange)
{
    // Unclamped, 2^(100000 / 6) would overflow a double to infinity. The value is held at 20,
    // which gives 2^(20/6), about 10.08.
    Block volume(FxVolume, { { 0, 1e5 } });
    EXPECT_EQ(volume.dsp().volume.gain, portableExp2(20.0 / 6.0));
    Block filter(FxFilter, { { 2, 3.0 }, { 1, 1e5 } });
    // The filter stops at 35 dB: 10^(35/20), about 56.2, written as a power of two through
    // log2(10) = 3.3219.
    EXPECT_EQ(filter.dsp().filter.outputGain, static_cast<float>(portableExp2(35.0 / 20.0 * 3.321928094887362)));
    Block nan(FxDistortion); // commands refuse NaN; a value that got in anyway still reads as bounded
    // NaN fails ordered comparisons, so a range check has to be phrased so that NaN lands on the
    // fallback. The expected 10.0 is the same fallback that -0.05 gets above.
    nan.node().params[0] = std::nan("");
    nan.e->refreshNode(nan.slot);
    EXPECT_EQ(nan.dsp().distortion.k, 10.0);
}

} // namespace
