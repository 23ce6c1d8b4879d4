// Effect parameters to effect state. Phases, delay positions, generators and filter memories are
// set only while the block initialises; afterwards a change moves targets and coefficients only.
#include "dsp/refresh/Refresh.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"
#include "veskmurl/Maths.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

constexpr double kLog2Of10 = 3.321928094887362;
constexpr double kLog2OfE = 1.4426950408889634;

// The stereo delay's time glides with a 50 ms time constant.
constexpr double kDelayGlideSeconds = 0.05;
// A synced delay never exceeds its line (one second); an unsynced one stays within half a second.
constexpr double kLongestSyncedDelay = 1.0;
constexpr double kLongestDelay = 0.5;

// The pitch shifter's window is fixed at 0.1 s; its taps sweep it 12 times per unit of factor.
constexpr double kShifterWindow = 0.1;
constexpr double kShifterRatePerFactor = 11.999999999999998;

// Chomp seeding: a golden-ratio multiple of the patch seed plus the block id, on its own stream.
constexpr uint64_t kChompSeedMultiplier = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t kChompStream = 50187;

// The sound-laser's listening bands, Hz.
constexpr double kBandLow = 250.0;
constexpr double kBandHigh = 2500.0;

void setModOscillator(ModOscillator& osc, double rate, double low, double high)
{
    osc.rate = rate;
    osc.low = low;
    osc.high = high;
}

void refreshVibrato(NodeDsp& dsp, double rate, double depth, double waveform, double sr)
{
    dsp.vibrato.depth = depth;
    dsp.vibrato.rate = rate;
    ModOscillator& m = dsp.modulation;
    setModOscillator(m, rate, -depth, depth);
    m.phaseOffset = 0.0;
    m.rateDenominator = sr;
    m.shape = static_cast<uint8_t>(truncParam(waveform, 0, 3));
}

void refreshFilter(FilterState& state, const double* p, double sr)
{
    enum { kFrequency = 0, kGain = 1, kType = 2, kQ = 3 };
    const int32_t t = truncParam(p[kType], 0, 3);
    switch (t)
    {
    case 0: setFilterPair(state.sections, 0, kPeaking, p[kFrequency], p[kQ], p[kGain], sr); break;
    // Low- and high-pass read their resonance in dB from the gain.
    case 1: setFilterPair(state.sections, 0, kLowpass, p[kFrequency], p[kGain], 0.0, sr); break;
    case 2: setFilterPair(state.sections, 0, kHighpass, p[kFrequency], p[kGain], 0.0, sr); break;
    default: setFilterPair(state.sections, 0, kBandpass, p[kFrequency], p[kQ], 0.0, sr); break;
    }
    state.outputGain = t == 3 ? static_cast<float>(portableExp2(p[kGain] / 20.0 * kLog2Of10)) : 1.0f;
}

void refreshEq(EqState& state, const double* p, double sr)
{
    static constexpr int kBandTypes[4] = { kLowshelf, kPeaking, kPeaking, kHighshelf };
    for (int band = 0; band < 4; ++band)
    {
        const double* b = p + 3 * band; // frequency, Q, gain of each band
        setEqualiserPair(state.sections, band, kBandTypes[band], b[0], b[1], b[2], sr);
    }
}

void refreshAutoWah(AutoWahState& state, const double* p, double sr)
{
    enum { kOctaves = 0, kBase = 1, kMix = 2, kAttack = 3, kRelease = 4 };
    double gains[2];
    equalPowerGains(gains, p[kMix]);
    state.sampleRate = sr;
    state.dry = gains[0];
    state.wet = gains[1];
    // Undoes the sources' level of 2^(-5/3), so the follower sees a full-scale signal.
    state.inputBoost = 1.0 / portableExp2(-1.6666666666666667);
    state.base = p[kBase];
    // The follower compares with itself 128 frames back: no speed below one cycle per 128 frames.
    const double slowest = 128.0 / sr;
    const double attack = 1.0 / (p[kAttack] > 1e-6 ? p[kAttack] : 1e-6);
    const double release = 1.0 / (p[kRelease] > 1e-6 ? p[kRelease] : 1e-6);
    state.attackSpeed = attack > slowest ? attack : slowest;
    state.releaseSpeed = release > slowest ? release : slowest;
    const double top = portableExp2(p[kOctaves]) * p[kBase];
    state.top = sr * 0.5 < top ? sr * 0.5 : top;
}

void refreshChomp(ChompState& state, const double* p, double sr, bool initialising, uint64_t seed, int32_t id)
{
    enum { kRate = 0, kQ = 1, kGain = 2 };
    state.q = p[kQ];
    state.gain = p[kGain];
    state.sampleRate = sr;
    const double rate = p[kRate];
    // Milliseconds between frequency changes, never below 4 ms.
    state.changeInterval = saturatingTrunc<int64_t>((rate > 4.0 ? rate : 4.0) * sr / 1000.0);
    if (initialising)
    {
        state.rng.seed(static_cast<uint64_t>(static_cast<uint32_t>(id)) + seed * kChompSeedMultiplier, kChompStream);
        state.centre = std::round(101.0 - rate);
        state.frameCounter = 0;
        state.nextChange = saturatingTrunc<int64_t>((rate > 1.0 ? rate : 1.0) * sr / 1000.0);
    }
    computeBiquad(state.left, kPeaking, state.centre, state.q, state.gain, sr);
    state.right.b0 = state.left.b0;
    state.right.b1 = state.left.b1;
    state.right.b2 = state.left.b2;
    state.right.a1 = state.left.a1;
    state.right.a2 = state.left.a2;
}

void refreshChopper(ChopperState& state, const double* p, double sr, bool initialising)
{
    enum { kRate = 0, kDepth = 1, kSpread = 2, kWaveform = 3, kMix = 4 };
    state.depth = p[kDepth];
    const auto shape = static_cast<uint8_t>(truncParam(p[kWaveform], 0, 3));
    if (initialising)
    {
        double gains[2];
        equalPowerGains(gains, p[kMix]);
        state.dry = gains[0];
        state.wet = gains[1];
    }
    // The spread (degrees) sets the two channels apart around a quarter cycle.
    ModOscillator* oscillators[2] = { &state.left, &state.right };
    const double offsets[2] = { (90.0 - p[kSpread] * 0.5) / 360.0, (p[kSpread] * 0.5 + 90.0) / 360.0 };
    for (int c = 0; c < 2; ++c)
    {
        ModOscillator& m = *oscillators[c];
        setModOscillator(m, p[kRate], -1.0, 1.0);
        m.phaseOffset = offsets[c];
        m.rateDenominator = sr;
        m.shape = shape;
    }
}

void refreshChorus(ChorusState& state, const double* p, double sr, bool initialising)
{
    enum { kRate = 0, kDelayTime = 1, kDepth = 2, kFeedback = 3 };
    state.feedback = boundedFeedback(p[kFeedback], 0.0, 0.496);
    state.sampleRate = sr;
    double gains[2];
    equalPowerGains(gains, 1.0);
    state.dry = gains[0];
    state.wet = gains[1];
    const double d = p[kDelayTime] / 1000.0; // ms to seconds
    const double w = d * p[kDepth];
    for (int k = 0; k < 2; ++k)
    {
        ModOscillator& m = state.oscillators[k];
        setModOscillator(m, p[kRate], d - w > 0.0 ? d - w : 0.0, d + w);
        if (initialising)
        {
            m.rateDenominator = sr;
            m.phaseOffset = k == 0 ? 0.0 : 0.5;
            m.shape = 0;
        }
    }
}

void refreshPhaser(PhaserState& state, const double* p, double sr, bool initialising)
{
    enum { kRate = 0, kDepth = 1, kBase = 2, kMix = 3 };
    state.sampleRate = sr;
    double gains[2];
    equalPowerGains(gains, p[kMix]);
    state.dry = gains[0];
    state.wet = gains[1];
    ModOscillator* oscillators[2] = { &state.left, &state.right };
    for (int c = 0; c < 2; ++c)
    {
        ModOscillator& m = *oscillators[c];
        setModOscillator(m, p[kRate], p[kBase], p[kBase] * portableExp2(p[kDepth]));
        if (initialising)
        {
            m.rateDenominator = sr;
            m.phaseOffset = c == 0 ? 0.0 : 0.5;
            m.shape = 0;
        }
    }
}

void refreshPitchShifter(PitchShifterState& state, const double* p, double sr, bool initialising)
{
    enum { kMix = 0, kPitchOffset = 1 };
    state.sampleRate = sr;
    double gains[2];
    equalPowerGains(gains, p[kMix]);
    state.dry = gains[0];
    state.wet = gains[1];
    const double v = p[kPitchOffset];
    double factor, low, high;
    if (v < 0.0)
    {
        factor = portableExp2((v - 1.0) / 12.0) + 1.0;
        low = 0.0;
        high = kShifterWindow;
    }
    else
    {
        factor = portableExp2(v / 12.0) - 1.0;
        low = kShifterWindow;
        high = 0.0;
    }
    const double rate = factor * kShifterRatePerFactor;
    setModOscillator(state.a, rate, low, high);
    setModOscillator(state.b, rate, low, high);
    state.crossfade.rate = rate;
    if (initialising)
    {
        state.a.phaseOffset = 0.0;
        state.b.phaseOffset = 0.5;
        state.crossfade.phaseOffset = 0.25;
        state.a.rateDenominator = state.b.rateDenominator = state.crossfade.rateDenominator = sr;
        state.a.shape = state.b.shape = 3;  // sawtooth sweeps
        state.crossfade.shape = 2;          // triangle crossfade
        state.crossfade.low = 0.0;
        state.crossfade.high = 1.0;
    }
}

void refreshReverb(ReverbState& state, const double* p, double sr, bool addedNow, uint8_t changedParam)
{
    enum { kDampening = 0, kRoomSize = 1, kMix = 2 };
    state.sampleRate = sr;
    double gains[2];
    equalPowerGains(gains, p[kMix]);
    state.dry = gains[0];
    state.wet = gains[1];
    for (int k = 0; k < 4; ++k)
        setEqualiserPair(state.allpass, k, kAllpass, reverbAllpassFrequencies[k], 1.0, 0.0, sr);
    const double roomSize = boundedFeedback(p[kRoomSize], 0.1, 0.95);
    if (addedNow)
    {
        state.roomSize = roomSize;
        setDampingFilters(state, p[kDampening], sr);
    }
    else if (changedParam == kRoomSize)
        state.roomSize = roomSize;
    else if (changedParam == kDampening)
        setDampingFilters(state, p[kDampening], sr);
}

void refreshStereoDelay(StereoDelayState& state, const double* p, double sr, double tempo, bool initialising)
{
    enum { kDelayTime = 0, kFeedback = 1, kMix = 2, kSync = 3, kDelayBeats = 4 };
    double target;
    if (p[kSync] != 0.0)
    {
        const double synced = p[kDelayBeats] * 60.0 / tempo;
        target = synced < kLongestSyncedDelay ? synced : kLongestSyncedDelay;
        if (!(target == target))
            target = 0.0;
    }
    else
    {
        target = clampParam(p[kDelayTime], 0.0, kLongestDelay);
    }
    state.targetDelay = target;
    state.feedback = boundedFeedback(p[kFeedback], 0.0, 0.9);
    state.sampleRate = sr;
    double gains[2];
    equalPowerGains(gains, p[kMix]);
    state.dry = gains[0];
    state.wet = gains[1];
    if (initialising)
        state.currentDelay = target;
    state.smoothing = 1.0 - portableExp2(-1.0 / (sr * kDelayGlideSeconds) * kLog2OfE);
}

void refreshSoundLaser(NodeSoundLaser& laser, const double* p, double sr)
{
    constexpr int kBand = 2;
    BiquadSection* s = laser.band;
    switch (roundParam(p[kBand], 0, 3))
    {
    case 1:
        computeBiquad(s[0], kLowpass, kBandLow, 0.0, 0.0, sr);
        computeBiquad(s[1], kLowpass, kBandLow, 0.0, 0.0, sr);
        break;
    case 2:
        computeBiquad(s[0], kHighpass, kBandLow, 0.0, 0.0, sr);
        computeBiquad(s[1], kLowpass, kBandHigh, 0.0, 0.0, sr);
        break;
    case 3:
        computeBiquad(s[0], kHighpass, kBandHigh, 0.0, 0.0, sr);
        computeBiquad(s[1], kHighpass, kBandHigh, 0.0, 0.0, sr);
        break;
    default: break; // band 0 listens unfiltered
    }
}

} // namespace

void Engine::refreshEffect(Node& node, bool initialising)
{
    const double sr = static_cast<double>(sampleRate);
    const double* p = node.params;
    NodeDsp& dsp = node.dsp;
    switch (node.type)
    {
    case FxAutoWah: refreshAutoWah(dsp.autoWah, p, sr); break;
    case FxBitCrusher:
    {
        double gains[2];
        equalPowerGains(gains, p[1]);
        dsp.bitCrusher.dry = gains[0];
        dsp.bitCrusher.wet = gains[1];
        double step = 1.0 / portableExp2(p[0] - 1.0);
        // A step of 0 or one beyond every number would turn the staircase into NaN.
        if (!(step > 0.0) || !std::isfinite(step))
            step = 1.0 / portableExp2(clampParam(p[0], 1.0, 8.0) - 1.0);
        dsp.bitCrusher.step = step;
        break;
    }
    case FxChomp: refreshChomp(dsp.chomp, p, sr, initialising, seed, node.id); break;
    case FxChopper: refreshChopper(dsp.chopper, p, sr, initialising); break;
    case FxChorus: refreshChorus(dsp.chorus, p, sr, initialising); break;
    case FxCompressor:
        if (node.poolSlot >= 0)
            compressors[static_cast<size_t>(node.poolSlot)].setParameters(
                clampParam(p[0], -100.0, 0.0), clampParam(p[2], 0.0, 40.0), clampParam(p[1], 1.0, 20.0),
                clampParam(p[3], 0.0, 1.0), clampParam(p[4], 0.01, 1.0));
        break;
    case FxDistortion:
    {
        // At drive -pi/100 and below the curve's denominator reaches 0 somewhere in -1..1.
        const bool safe = p[0] > -0.031415926535897934 && std::isfinite(p[0]);
        dsp.distortion.k = (safe ? p[0] : clampParam(p[0], 0.1, 1.0)) * 100.0;
        double gains[2];
        equalPowerGains(gains, p[1]);
        dsp.distortion.dry = gains[0];
        dsp.distortion.wet = gains[1];
        break;
    }
    case FxEq: refreshEq(dsp.eq, p, sr); break;
    case FxFilter: refreshFilter(dsp.filter, p, sr); break;
    case FxPhaser: refreshPhaser(dsp.phaser, p, sr, initialising); break;
    case FxPitchShifter: refreshPitchShifter(dsp.pitchShifter, p, sr, initialising); break;
    case FxReverb: refreshReverb(dsp.reverb, p, sr, node.addedAt == now, node.changedParam); break;
    case FxScuzz: refreshVibrato(dsp, p[1], p[0], p[2], sr); break;
    case FxStereoDelay: refreshStereoDelay(dsp.stereoDelay, p, sr, tempo, initialising); break;
    case FxVibrato: refreshVibrato(dsp, p[0], p[1], p[2], sr); break;
    case FxVolume: dsp.volume.gain = portableExp2(p[0] / 6.0); break;
    case PowerSoundLaser: refreshSoundLaser(node.soundLaser, p, sr); break;
    default: break;
    }
}

} // namespace veskmurl::dsp
