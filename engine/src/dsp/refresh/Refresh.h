#pragma once
// What the refresh files share: parameter reads that never let a value outside the parameter's
// safe range reach a recursive path, and the per-effect refreshes.
#include "dsp/NodeDsp.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Convert.h"

#include <cstdint>

namespace veskmurl::dsp {

/// v clamped to lo..hi, with NaN taken as lo.
inline double clampParam(double v, double lo, double hi) { return v == v ? clampValue(v, lo, hi) : lo; }

/// trunc(v) clamped to lo..hi (NaN gives 0 before clamping).
inline int32_t truncParam(double v, int32_t lo, int32_t hi)
{
    const int32_t t = saturatingTrunc<int32_t>(v);
    return t < lo ? lo : (t > hi ? hi : t);
}

/// lround(v) clamped to lo..hi (NaN gives 0 before clamping).
inline int32_t roundParam(double v, int32_t lo, int32_t hi)
{
    const int32_t t = roundToInt32(v);
    return t < lo ? lo : (t > hi ? hi : t);
}

/// v clamped to the parameter's range in the catalogue (NaN taken as its lower end). Only values
/// that would make a path unbounded or not a number are brought back this way; the rest stay.
inline double toCatalogueRange(uint16_t type, int param, double v)
{
    const ParamDef& def = blockCatalogue[type].params[param];
    return clampParam(v, def.min, def.max);
}

/// A feedback gain: kept as given while its magnitude is below 1, else (or when it is not a
/// number) clamped to the catalogue range, so no loop can grow without bound.
inline double boundedFeedback(uint16_t type, int param, double v)
{
    return (v > -1.0 && v < 1.0) ? v : toCatalogueRange(type, param, v);
}

/// Rate, low and high of a low-frequency oscillator; its phase, offset and shape stay.
void setModOscillator(ModOscillator& osc, double rate, double low, double high);

// Per-effect refreshes. `p` are the block's parameters, `sr` the engine rate in Hz; `initialising`
// is true for the AddBlock batch. None allocates.
void refreshFilter(FilterState& state, const double* p, double sr);
void refreshEq(EqState& state, const double* p, double sr);
void refreshAutoWah(AutoWahState& state, const double* p, double sr);
void refreshChomp(ChompState& state, const double* p, double sr, bool initialising, uint64_t seed, int32_t id);
void refreshChopper(ChopperState& state, const double* p, double sr, bool initialising);
void refreshPhaser(PhaserState& state, const double* p, double sr, bool initialising);
void refreshChorus(ChorusState& state, const double* p, double sr, bool initialising);
void refreshPitchShifter(PitchShifterState& state, const double* p, double sr, bool initialising);
/// Room size and damping change only in the AddBlock batch or when that very parameter changed.
void refreshReverb(ReverbState& state, const double* p, double sr, bool addedNow, uint8_t changedParam);
void refreshStereoDelay(StereoDelayState& state, const double* p, double sr, double tempo, bool initialising);

} // namespace veskmurl::dsp
