#pragma once
// The engine's one set of double-to-integer conversions. Every conversion of a value that can come
// from outside (commands, patches, parameters) goes through these, so no conversion is undefined
// behaviour and the native and WebAssembly builds agree bit for bit.
#include <cmath>
#include <cstdint>
#include <limits>

namespace veskmurl::dsp {

/// Truncates towards zero; NaN gives 0; saturates at the range of T.
template <typename T>
constexpr T saturatingTrunc(double v)
{
    static_assert(std::numeric_limits<T>::is_integer, "integer target");
    if (!(v == v))
        return T(0);
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    // max() may not be representable as a double (int64); compare against the power of two above it.
    constexpr double hiExclusive = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    if (v <= lo)
        return std::numeric_limits<T>::min();
    if (v >= hiExclusive)
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

/// floor(v) as T, NaN 0, saturating.
template <typename T>
inline T saturatingFloor(double v) { return saturatingTrunc<T>(std::floor(v)); }

/// Round half away from zero to a 64-bit integer (std::round semantics), NaN 0, saturating.
inline int64_t roundToInt64(double v) { return saturatingTrunc<int64_t>(std::round(v)); }

/// Round half away from zero to int32, NaN 0, saturating.
inline int32_t roundToInt32(double v) { return saturatingTrunc<int32_t>(std::round(v)); }

/// Floor-mod for integers: the result has the sign of m (m > 0 gives 0..m-1). A divisor of 0, and
/// -1 (whose quotient of the most negative value overflows), give 0 instead of trapping.
template <typename T>
constexpr T floorMod(T a, T m)
{
    if (m == T(0) || (std::numeric_limits<T>::is_signed && m == T(-1)))
        return T(0);
    const T r = a % m;
    return (r != 0 && ((r < 0) != (m < 0))) ? r + m : r;
}

/// Floor-mod for doubles: a - m * floor(a / m), in [0, m) for m > 0 (in (m, 0] for m < 0).
inline double floorModDouble(double a, double m)
{
    const double r = std::fmod(a, m);
    if (r == 0.0 || ((r < 0.0) == (m < 0.0)))
        return r;
    // A tiny remainder of the other sign rounds r + m to m itself, which wraps to 0.
    const double wrapped = r + m;
    return wrapped == m ? 0.0 : wrapped;
}

/// Replaces a non-finite value by 0 (recursive states, compressor envelopes).
inline double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }
inline float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

/// Flushes magnitudes below 1e-30 to 0 (the WebAssembly build cannot flush denormals itself).
inline double flushTiny(double v) { return std::fabs(v) < 1e-30 ? 0.0 : v; }
inline float flushTiny(float v) { return std::fabs(v) < 1e-30f ? 0.0f : v; }

inline double clampValue(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace veskmurl::dsp
