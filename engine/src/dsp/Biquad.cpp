/*
 * Turns a filter type, frequency, Q and gain into the five normalised coefficients of a
 * BiquadSection. computeBiquad converts the frequency to a fraction of Nyquist and the gain to an
 * amplitude, then picks the designer for the filter family. The designers settle the band edges
 * with plain limits (pass, stop or a fixed gain) before they reach the trigonometry. They write
 * through setCoefficients, which leaves the section's memory alone, so a running filter can be
 * redesigned between samples.
 */
#include "Biquad.h"

#include "veskmurl/Maths.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

constexpr double kPi = 3.141592653589793;
// log2(10): 10^x is computed as 2^(x * log2(10)), so the dB conversions need no pow.
constexpr double kLog2Of10 = 3.321928094887362;

void setCoefficients(BiquadSection& s, double b0, double b1, double b2, double a1, double a2)
{
    s.b0 = b0;
    s.b1 = b1;
    s.b2 = b2;
    s.a1 = a1;
    s.a2 = a2;
}

// With b0 as the sole non-zero coefficient the step reduces to y = b0 * x, so in these three the
// stored samples have no effect.
void pass(BiquadSection& s) { setCoefficients(s, 1.0, 0.0, 0.0, 0.0, 0.0); }
void stop(BiquadSection& s) { setCoefficients(s, 0.0, 0.0, 0.0, 0.0, 0.0); }
void scale(BiquadSection& s, double x) { setCoefficients(s, x, 0.0, 0.0, 0.0, 0.0); }

// 0..1; NaN counts as 0.
double clampUnit(double a)
{
    // Negated because comparisons with NaN are false: a plain a <= 0.0 would let NaN through.
    if (!(a > 0.0))
        return 0.0;
    return a > 1.0 ? 1.0 : a;
}

void lowOrHighpass(BiquadSection& s, bool lowpass, double a, double resonanceDb)
{
    a = clampUnit(a);
    if (a == 1.0)
        return lowpass ? pass(s) : stop(s);
    if (a <= 0.0)
        return lowpass ? stop(s) : pass(s);
    // r = 10^(dB/20) is positive for negative dB too, so a resonance of 0 needs no special case:
    // it gives r = 1 and alpha = sn / 2.
    const double r = portableExp2(resonanceDb / 20.0 * kLog2Of10);
    const double theta = kPi * a;
    double sn = 0.0, c = 0.0;
    portableSinCos(theta, sn, c);
    const double alpha = sn / (r + r);
    const double o = 1.0 / (1.0 + alpha);
    // Sets unity gain at DC for the lowpass and at Nyquist for the highpass. For a = 0.5 and 0 dB:
    // c = 0, beta = 0.5, alpha = 0.5, o = 2/3, so the lowpass gets b = 1/3, 2/3, 1/3, a1 = 0 and
    // a2 = 1/3.
    const double beta = lowpass ? (1.0 - c) * 0.5 : (1.0 + c) * 0.5;
    const double b1 = 2.0 * beta * o;
    setCoefficients(s, o * beta, lowpass ? b1 : -b1, o * beta, -2.0 * c * o, (1.0 - alpha) * o);
}

void bandpass(BiquadSection& s, double a, double q)
{
    if (!(a > 0.0))
        a = 0.0; // no upper clamp: above Nyquist it stops
    if (!(q > 0.0))
        q = 0.0;
    // Tested before q, so a band at or beyond the edges is silent even when q is 0.
    if (!(a > 0.0 && a < 1.0))
        return stop(s);
    // The limit as q falls to 0: alpha grows without bound and numerator and denominator become
    // equal. It also keeps the division by q below from seeing 0.
    if (q <= 0.0)
        return pass(s);
    const double theta = kPi * a;
    double sn = 0.0, cs = 0.0;
    portableSinCos(theta, sn, cs);
    const double alpha = sn / (2.0 * q);
    const double k = -2.0 * cs;
    const double o = 1.0 / (1.0 + alpha);
    setCoefficients(s, alpha * o, 0.0, -alpha * o, k * o, (1.0 - alpha) * o);
}

void peakingNotchOrAllpass(BiquadSection& s, int type, double a, double q, double A)
{
    a = clampUnit(a);
    if (!(a > 0.0 && a < 1.0))
        return pass(s);
    // Limits for alpha going to infinity: (1 + alpha * A) / (1 + alpha / A) tends to A * A, o
    // tends to 0, and (1 - alpha) / (1 + alpha) tends to -1.
    if (!(q > 0.0))
    {
        if (type == kPeaking)
            return scale(s, A * A);
        if (type == kNotch)
            return stop(s);
        return scale(s, -1.0);
    }
    const double theta = kPi * a;
    double sn = 0.0, cs = 0.0;
    portableSinCos(theta, sn, cs);
    const double alpha = sn / (2.0 * q);
    const double k = -2.0 * cs;
    if (type == kPeaking)
    {
        const double o = 1.0 / (1.0 + alpha / A);
        // At the centre frequency the gain is (alpha * A) / (alpha / A) = A * A = 10^(G/20). At 0
        // dB, A = 1 makes both coefficient sets equal and the signal passes.
        setCoefficients(s, (1.0 + alpha * A) * o, k * o, (1.0 - alpha * A) * o, k * o, (1.0 - alpha / A) * o);
    }
    else if (type == kNotch)
    {
        const double o = 1.0 / (1.0 + alpha);
        setCoefficients(s, o, k * o, o, k * o, (1.0 - alpha) * o);
    }
    else
    {
        const double o = 1.0 / (1.0 + alpha);
        // The numerator is the denominator reversed (b0 = a2, b1 = a1, b2 = 1), which keeps the
        // magnitude at 1 and changes the phase alone.
        setCoefficients(s, (1.0 - alpha) * o, k * o, (1.0 + alpha) * o, k * o, (1.0 - alpha) * o);
    }
}

// Shelves with shelf slope 1.
void shelf(BiquadSection& s, bool low, double a, double A)
{
    a = clampUnit(a);
    // A low shelf reaching Nyquist covers the whole band, so it becomes a flat gain of A * A; at 6
    // dB that is about 1.995.
    if (a == 1.0)
        return low ? scale(s, A * A) : pass(s);
    if (a <= 0.0)
        return low ? pass(s) : scale(s, A * A);
    const double theta = kPi * a;
    double sn = 0.0, c = 0.0;
    portableSinCos(theta, sn, c);
    const double t = A - 1.0;
    const double u = A + 1.0;
    const double v = u * c;
    const double p = sn * 0.5 * std::sqrt(2.0) * (2.0 * std::sqrt(A));
    if (low)
    {
        const double B = 1.0 / (t * c + u + p);
        setCoefficients(s, (u - t * c + p) * A * B, 2.0 * A * (t - v) * B, (u - t * c - p) * A * B,
                        -2.0 * (v + t) * B, (t * c + u - p) * B);
    }
    else
    {
        const double B = 1.0 / (u - t * c + p);
        setCoefficients(s, (t * c + u + p) * A * B, -2.0 * A * (v + t) * B, (t * c + u - p) * A * B,
                        2.0 * (t - v) * B, (u - t * c - p) * B);
    }
}

} // namespace

void computeBiquad(BiquadSection& section, int type, double frequency, double q, double gainDb, double sampleRate)
{
    if (type < kLowpass || type > kAllpass)
        return;
    // Frequency as a fraction of Nyquist; shelf and peak amplitude A = 10^(G/40), which only
    // they read (the swept effects redesign every frame, so the others skip the exponential).
    const double a = frequency / (sampleRate * 0.5);
    const bool readsGain = type == kLowshelf || type == kHighshelf || type == kPeaking;
    const double A = readsGain ? portableExp2(gainDb / 40.0 * kLog2Of10) : 1.0;
    switch (type)
    {
    case kLowpass: lowOrHighpass(section, true, a, q); break;
    case kHighpass: lowOrHighpass(section, false, a, q); break;
    case kBandpass: bandpass(section, a, q); break;
    case kLowshelf: shelf(section, true, a, A); break;
    case kHighshelf: shelf(section, false, a, A); break;
    // The range test above leaves peaking, notch and allpass for this case.
    default: peakingNotchOrAllpass(section, type, a, q, A); break;
    }
}

} // namespace veskmurl::dsp
