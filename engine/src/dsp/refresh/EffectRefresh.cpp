// Effect parameters to effect state. Phases, delay positions, generators and filter memories are
// set only while the block initialises; afterwards a change moves targets and coefficients only.
#include "dsp/refresh/Refresh.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"
#include "veskmurl/Maths.h"

#include <cmath>

namespace veskmurl::dsp {

// Routes a block's parameters to the state of its effect type. Engine::refreshEffect switches on
// the node type and either computes the few values in place or hands the array to a per-effect
// refresh. The meaning of each index depends on the type, so the same slot can be a mix in one
// case and a rate in another. The oscillator setter here is shared by the modulated effects and
// leaves phase, offset and shape alone, which lets a sweep continue through a change.
void setModOscillator(ModOscillator& osc, double rate, double low, double high)
{
    osc.rate = rate;
    osc.low = low;
    osc.high = high;
}

namespace {

// The sound-laser's listening bands, Hz.
constexpr double kBandLow = 250.0;
constexpr double kBandHigh = 2500.0;

// Needs no initialising flag: the offset, denominator and shape are rewritten on each call, but
// the running phase is not touched. The waveform is truncated, so 2.9 selects shape 2 and 7 is
// held at 3.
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

// The band is rounded, so 1.6 selects band 2, which pairs a high-pass at 250 Hz with a low-pass at
// 2500 Hz. Bands 1 and 3 use the same design twice. Band 0 leaves both sections' coefficients as
// they were.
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
        // The step halves with each added bit: 8 gives 1/128 and 4 gives 1/8. Fractional bits are
        // kept.
        double step = 1.0 / portableExp2(p[0] - 1.0);
        // A step of 0 or one beyond every number would turn the staircase into NaN.
        if (!(step > 0.0) || !std::isfinite(step))
            step = 1.0 / portableExp2(toCatalogueRange(FxBitCrusher, 0, p[0]) - 1.0);
        dsp.bitCrusher.step = step;
        break;
    }
    case FxChomp: refreshChomp(dsp.chomp, p, sr, initialising, seed, node.id); break;
    case FxChopper: refreshChopper(dsp.chopper, p, sr, initialising); break;
    case FxChorus: refreshChorus(dsp.chorus, p, sr, initialising); break;
    case FxCompressor:
        // A negative slot means the node holds no compressor, and casting it to size_t would index
        // far outside the pool. Note that p[2] is passed before p[1], each with its own range.
        if (node.poolSlot >= 0)
            compressors[static_cast<size_t>(node.poolSlot)].setParameters(
                clampParam(p[0], -100.0, 0.0), clampParam(p[2], 0.0, 40.0), clampParam(p[1], 1.0, 20.0),
                clampParam(p[3], 0.0, 1.0), clampParam(p[4], 0.01, 1.0));
        break;
    case FxDistortion:
    {
        // At drive -pi/100 and below the curve's denominator reaches 0 somewhere in -1..1.
        const bool safe = p[0] > -0.031415926535897934 && std::isfinite(p[0]);
        // A drive of 0.5 gives k = 50. Finite drives above the threshold stay as given, even
        // beyond the catalogue range; others, NaN included, are clamped first.
        dsp.distortion.k = (safe ? p[0] : toCatalogueRange(FxDistortion, 0, p[0])) * 100.0;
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
    // The reverb gets the changed parameter's index as well, so that a mix change does not
    // redesign the damping filters.
    case FxReverb: refreshReverb(dsp.reverb, p, sr, node.addedAt == now, node.changedParam); break;
    // Shares the vibrato's refresh, but here depth comes first and rate second in the parameters.
    case FxScuzz: refreshVibrato(dsp, p[1], p[0], p[2], sr); break;
    case FxStereoDelay: refreshStereoDelay(dsp.stereoDelay, p, sr, tempo, initialising); break;
    case FxVibrato: refreshVibrato(dsp, p[0], p[1], p[2], sr); break;
    case FxVolume:
        // 6 dB per doubling, within the catalogue range.
        dsp.volume.gain = portableExp2(toCatalogueRange(FxVolume, 0, p[0]) / 6.0);
        break;
    case PowerSoundLaser: refreshSoundLaser(node.soundLaser, p, sr); break;
    default: break;
    }
}

} // namespace veskmurl::dsp
