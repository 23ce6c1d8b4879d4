#pragma once
// Small helpers the refresh shares: parameter reads that never let a value outside the parameter's
// safe range reach a recursive path.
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

} // namespace veskmurl::dsp
