#pragma once
// Small helpers the refresh shares: parameter reads that never let a value outside the parameter's
// safe range reach a recursive path.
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

/// A feedback gain: kept as given while its magnitude is below 1 (and it is a number), else
/// clamped into lo..hi, so no loop can grow without bound.
inline double boundedFeedback(double v, double lo, double hi)
{
    return (v > -1.0 && v < 1.0) ? v : clampParam(v, lo, hi);
}

} // namespace veskmurl::dsp
