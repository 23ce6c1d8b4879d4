#pragma once
// The biquad record every filter of the engine uses, its designer and its direct-form-I step.
#include <cmath>
#include <cstdint>

namespace veskmurl::dsp {

/// Coefficients normalised so that a0 = 1, and the direct-form-I memory. A default section
/// passes its input unchanged until it is designed.
struct BiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

/// Filter types in the order of the browser's biquad filter node.
enum BiquadType : int
{
    kLowpass = 0,
    kHighpass = 1,
    kBandpass = 2,
    kLowshelf = 3,
    kHighshelf = 4,
    kPeaking = 5,
    kNotch = 6,
    kAllpass = 7,
};

/// Designs `section`'s five coefficients (its memory is untouched). frequency in Hz, q as the
/// type reads it (a resonance in dB for low- and highpass), gainDb for peaking and shelves,
/// sampleRate in Hz. Types outside 0..7 leave the section unchanged. Any thread; no allocation.
void computeBiquad(BiquadSection& section, int type, double frequency, double q, double gainDb, double sampleRate);

/// One direct-form-I step on a float sample; returns the output in double (callers round it
/// into their float buffer). Outputs below 1e-30 in magnitude are stored and returned as 0,
/// and a non-finite input or output is replaced by 0, so neither denormals nor one bad sample
/// keep circulating. Audio thread; no allocation. Inline: every filter calls it per sample.
inline double biquadStep(BiquadSection& s, float input)
{
    const double x = std::isfinite(input) ? static_cast<double>(input) : 0.0;
    double y = ((s.x1 * s.b1 + x * s.b0) + s.b2 * s.x2 - s.y1 * s.a1) - s.a2 * s.y2;
    const double previous = s.y1;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = previous;
    if (!(std::fabs(y) >= 1e-30)) // tiny, or not a number
        y = 0.0;
    else if (!std::isfinite(y))
        y = 0.0;
    s.y1 = y;
    if (std::fabs(previous) < 1e-30)
        s.y2 = 0.0;
    return y;
}

/// Clears the memory and keeps the coefficients.
inline void clearBiquadState(BiquadSection& section)
{
    section.x1 = section.x2 = section.y1 = section.y2 = 0.0;
}

} // namespace veskmurl::dsp
