// Parameters to the state of the filter and modulation effects.
#include "dsp/refresh/Refresh.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"
#include "veskmurl/Maths.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

// Computes filter coefficients and sweep ranges for the filter, equaliser, auto-wah, chomp,
// chopper and phaser. The first two are pure functions of their parameters, and the auto-wah
// derives its limits the same way, so repeating a call changes nothing. The chomp keeps its
// current centre frequency between calls, while the chopper and phaser only set up oscillators
// whose values the renderers read on each frame.
constexpr double kLog2Of10 = 3.321928094887362;

// Chomp seeding: a golden-ratio multiple of the patch seed plus the block id, on its own stream.
constexpr uint64_t kChompSeedMultiplier = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t kChompStream = 50187;

} // namespace

// The gain is clamped because it feeds an exponential or the resonance; frequency and Q go to the
// designer as given. An unreadable type counts as 0, the peaking filter.
void refreshFilter(FilterState& state, const double* p, double sr)
{
    enum { kFrequency = 0, kGain = 1, kType = 2, kQ = 3 };
    const int32_t t = truncParam(p[kType], 0, 3);
    const double gainDb = toCatalogueRange(FxFilter, kGain, p[kGain]);
    switch (t)
    {
    case 0: setFilterPair(state.sections, 0, kPeaking, p[kFrequency], p[kQ], gainDb, sr); break;
    // Low- and high-pass read their resonance in dB from the gain.
    case 1: setFilterPair(state.sections, 0, kLowpass, p[kFrequency], gainDb, 0.0, sr); break;
    case 2: setFilterPair(state.sections, 0, kHighpass, p[kFrequency], gainDb, 0.0, sr); break;
    default: setFilterPair(state.sections, 0, kBandpass, p[kFrequency], p[kQ], 0.0, sr); break;
    }
    // The band-pass design takes no gain, so it is applied at the output: 6 dB gives 10^(6/20),
    // about 1.995. The other types already use the gain in their design and must not get it twice.
    state.outputGain = t == 3 ? static_cast<float>(portableExp2(gainDb / 20.0 * kLog2Of10)) : 1.0f;
}

void refreshEq(EqState& state, const double* p, double sr)
{
    static constexpr int kBandTypes[4] = { kLowshelf, kPeaking, kPeaking, kHighshelf };
    for (int band = 0; band < 4; ++band)
    {
        const double* b = p + 3 * band; // frequency, Q, gain of each band
        // Band 2 reads p[6] to p[8] and fills sections 2 and 6.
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
    // The times become speeds, so 0.05 s gives 20 per second. The 1e-6 floor also catches zero,
    // negative and NaN times, which would break the division.
    const double attack = 1.0 / (p[kAttack] > 1e-6 ? p[kAttack] : 1e-6);
    const double release = 1.0 / (p[kRelease] > 1e-6 ? p[kRelease] : 1e-6);
    state.attackSpeed = attack > slowest ? attack : slowest;
    state.releaseSpeed = release > slowest ? release : slowest;
    const double top = portableExp2(p[kOctaves]) * p[kBase];
    // Base 100 Hz and 8 octaves reach 25600 Hz, which at 48 kHz is cut to the Nyquist frequency of
    // 24000 Hz.
    state.top = sr * 0.5 < top ? sr * 0.5 : top;
}

void refreshChomp(ChompState& state, const double* p, double sr, bool initialising, uint64_t seed, int32_t id)
{
    enum { kRate = 0, kQ = 1, kGain = 2 };
    state.q = p[kQ];
    state.gain = toCatalogueRange(FxChomp, kGain, p[kGain]);
    state.sampleRate = sr;
    const double rate = p[kRate];
    // Milliseconds between frequency changes, never below 4 ms.
    state.changeInterval = saturatingTrunc<int64_t>((rate > 4.0 ? rate : 4.0) * sr / 1000.0);
    if (initialising)
    {
        // Going through uint32_t keeps a negative id from sign-extending. The same patch seed and
        // id repeat the same sequence.
        state.rng.seed(static_cast<uint64_t>(static_cast<uint32_t>(id)) + seed * kChompSeedMultiplier, kChompStream);
        state.centre = std::round(101.0 - rate);
        state.frameCounter = 0;
        // The first wait has a floor of 1 ms, not 4: at 48 kHz a rate of 2 gives 96 frames here
        // but a change interval of 192.
        state.nextChange = saturatingTrunc<int64_t>((rate > 1.0 ? rate : 1.0) * sr / 1000.0);
    }
    // Designing at the stored centre applies a new Q or gain at once, without waiting for the next
    // frequency change.
    computeBiquad(state.left, kPeaking, state.centre, state.q, state.gain, sr);
    // Only the coefficients are copied; assigning the whole section would overwrite the right
    // channel's filter memory with the left's.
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
    // Dry and wet are fixed when the block is added; depth, rate, spread and waveform follow each
    // later refresh.
    if (initialising)
    {
        double gains[2];
        equalPowerGains(gains, p[kMix]);
        state.dry = gains[0];
        state.wet = gains[1];
    }
    // The spread (degrees) sets the two channels apart around a quarter cycle.
    ModOscillator* oscillators[2] = { &state.left, &state.right };
    // A spread of 180 gives offsets 0 and 0.5, opposite channels; a spread of 0 gives 0.25 for
    // both.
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
        // Base 350 Hz with depth 3 sweeps 350 to 2800 Hz, the frequencies at which renderPhaser
        // designs its all-passes.
        setModOscillator(m, p[kRate], p[kBase], p[kBase] * portableExp2(p[kDepth]));
        if (initialising)
        {
            m.rateDenominator = sr;
            m.phaseOffset = c == 0 ? 0.0 : 0.5;
            m.shape = 0;
        }
    }
}

} // namespace veskmurl::dsp
