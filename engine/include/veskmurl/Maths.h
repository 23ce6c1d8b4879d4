#pragma once
// Deterministic maths shared by the native and WebAssembly engines.
// The engine never calls libm's exp, log, pow, sin, cos or asin: these routines give the same
// bits on every platform (IEEE double, no fused multiply-add, evaluated in the written order).
#include <cstdint>

namespace veskmurl::dsp {

/// 2^x. Any finite x; exact for integers in -1022..1023. Allocation-free, any thread.
double portableExp2(double x);
/// log2(x) for x > 0 (callers test x > 0 first).
double portableLog2(double x);
/// Sine and cosine of x radians; callers keep phases wrapped (no reduction for huge x).
double portableSin(double x);
double portableCos(double x);
/// Both at once from one argument reduction: exactly portableSin(x) and portableCos(x).
void portableSinCos(double x, double& sine, double& cosine);
/// Arcsine in [-pi/2, pi/2]; arguments beyond +-1 give +-pi/2.
double portableAsin(double x);

/// e^x through portableExp2.
inline double portableExp(double x) { return portableExp2(x * 1.4426950408889634); }
/// Decibels to gain: 10^(d/20).
inline double dbToGain(double d) { return portableExp2(d * 0.05 * 3.321928094887362); }
/// Gain to decibels: 20 log10(a), a > 0.
inline double gainToDb(double a) { return portableLog2(a) * 0.3010299956639812 * 20.0; }

/// Twiddle factors of the engine's FFT: entry i holds cos and sin of i*2pi/2048, as floats.
extern const float* const cosTable;
extern const float* const sinTable;
constexpr int kTwiddleTableSize = 1024;

/// PCG32 (XSH-RR, 64-bit state). Lives inline in the record that owns it; never shared.
struct Pcg32
{
    uint64_t state = 0;
    uint64_t inc = 1;

    static constexpr uint64_t kMultiplier = 6364136223846793005ULL;

    /// Reference seeding: state 0, inc = (stream << 1) | 1, step, add initState, step.
    void seed(uint64_t initState, uint64_t stream)
    {
        state = 0;
        inc = (stream << 1u) | 1u;
        next();
        state += initState;
        next();
    }

    uint32_t next()
    {
        const uint64_t old = state;
        state = old * kMultiplier + inc;
        const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    /// next() * 2^-32, in [0, 1).
    double nextUnit() { return static_cast<double>(next()) * (1.0 / 4294967296.0); }
    /// (next() >> 8) * 2^-24, in [0, 1); exact in single precision.
    float nextUnit24() { return static_cast<float>(next() >> 8u) * (1.0f / 16777216.0f); }
};

/// The reference generator's default stream (inc 0xb47c73972972b7b7).
constexpr uint64_t kPcgDefaultStream = 15726070495360670683ULL;

} // namespace veskmurl::dsp
