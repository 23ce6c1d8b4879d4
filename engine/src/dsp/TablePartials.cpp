/*
 * Builds the spectrum of one table at one morph position, as partials on the bins of a stored
 * period. buildTablePartials clears the spectrum and picks a builder by table number. Six builders
 * go through addPartial and the pulse adds to the bins itself, while sync and fold draw a waveform
 * into scratch.re and periodPartials reads its bins off an FFT. The cycle counts the builders pass
 * to addPartial have to match tablePeriods.
 */
#include "TablePartials.h"

#include "Fft.h"
#include "veskmurl/Maths.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kLog2E = 1.4426950408889634;

double exponential(double x) { return portableExp2(x * kLog2E); }

// r^q as 2^(q log2 r), r > 0.
double power(double r, double q) { return portableExp2(q * portableLog2(r)); }

int64_t truncated(double v) { return static_cast<int64_t>(v); }

void bellPartials(double x, TableSpectrum& spectrum)
{
    static constexpr double kPartials[15][2] = {
        { 0.5, 0.55 }, { 1.0, 0.7 },  { 1.2, 0.9 },   { 1.5, 0.4 }, { 2.0, 1.0 },
        { 2.5, 0.45 }, { 2.65, 0.5 }, { 3.0, 0.35 },  { 4.0, 0.3 }, { 4.2, 0.18 },
        { 5.35, 0.22 }, { 6.0, 0.12 }, { 6.65, 0.1 }, { 8.0, 0.08 }, { 9.35, 0.05 },
    };
    for (const auto& partial : kPartials)
    {
        const double ratio = partial[0];
        // Higher partials die away as the morph moves on: a struck bell, then its ring.
        const double amplitude = partial[1] * exponential(-2.2 * x * ratio);
        // The hash index comes from the ratio and not from x, so a partial keeps its phase over
        // the whole morph and does not cancel when two neighbouring positions are blended.
        addPartial(spectrum, 20, ratio, amplitude, hashPhase(11, static_cast<uint64_t>(truncated(ratio * 20.0))));
    }
}

void chimePartials(double x, TableSpectrum& spectrum)
{
    static constexpr double kRatios[6] = { 1.0, 2.756, 5.404, 8.933, 13.344, 18.638 };
    for (double ratio : kRatios)
        addPartial(spectrum, 8, ratio, power(ratio, -(2.4 - 2.0 * x)),
                   hashPhase(23, static_cast<uint64_t>(truncated(ratio * 8.0))));
}

void glassPartials(double x, TableSpectrum& spectrum)
{
    static constexpr double kPartials[4][2] = { { 1.0, 1.0 }, { 2.71, 0.5 }, { 5.15, 0.28 }, { 8.27, 0.14 } };
    for (int i = 0; i < 4; ++i)
    {
        const double ratio = kPartials[i][0];
        double amplitude = kPartials[i][1];
        if (i > 0)
            amplitude = amplitude * (0.85 * x + 0.15);
        const auto index = static_cast<uint64_t>(i);
        addPartial(spectrum, 48, ratio, amplitude, hashPhase(31, index));
        // A twin (i + 1) bins higher beats against its partial once per (i + 1)/48 of a period.
        addPartial(spectrum, 48, ratio + static_cast<double>(i + 1) / 48.0, amplitude * (0.7 * x + 0.3),
                   hashPhase(31, index + 8));
    }
}

void gongPartials(double x, TableSpectrum& spectrum)
{
    static constexpr double kRatios[20] = { 1.0,   1.594, 2.136, 2.296, 2.653, 2.918, 3.156,
                                            3.501, 3.6,   3.652, 4.06,  4.154, 4.601, 4.832,
                                            4.903, 5.131, 5.412, 5.977, 6.209, 6.528 };
    for (double ratio : kRatios)
        addPartial(spectrum, 24, ratio, power(ratio, -(2.6 - 2.0 * x)),
                   hashPhase(41, static_cast<uint64_t>(truncated(ratio * 24.0))));
    // A noise band from the 7th to the 13th fundamental, every third bin, rising with the morph.
    for (int k = 168; k <= 312; k += 3)
    {
        const double kd = static_cast<double>(k);
        const auto index = static_cast<uint64_t>(k);
        // Seed 43 draws the level and seed 47 the phase, so the two do not follow each other. At x
        // = 0 the amplitude is 0 and addPartial drops the band.
        const double u = hashUnit(43, index);
        const double amplitude = 0.12 * (x * x) * (0.4 + 0.6 * u) * power(kd / 168.0, -1.5);
        addPartial(spectrum, 24, kd / 24.0, amplitude, hashPhase(47, index));
    }
}

void voicePartials(double x, TableSpectrum& spectrum)
{
    // Formants of five vowels, morphed in turn.
    static constexpr double kF1[5] = { 300, 570, 730, 530, 270 };
    static constexpr double kF2[5] = { 870, 840, 1090, 1840, 2290 };
    static constexpr double kF3[5] = { 2240, 2410, 2440, 2480, 3010 };
    const double f1 = morphCurve(kF1, x);
    const double f2 = morphCurve(kF2, x);
    const double f3 = morphCurve(kF3, x);
    for (int i = 1; i <= 60; ++i)
    {
        // The formants are placed for a 110 Hz fundamental. At x = 0.5 f1 is 730, so harmonic 7 at
        // 770 Hz has d1 = 0.5 and gets 0.8 from the first term.
        const double f = 110.0 * static_cast<double>(i);
        const double d1 = (f - f1) / 80.0;
        const double d2 = (f - f2) / 100.0;
        const double d3 = (f - f3) / 150.0;
        const double d4 = (f - 3400.0) / 250.0;
        const double envelope = 1.0 / (d1 * d1 + 1.0) + 0.7 / (d2 * d2 + 1.0) + 0.35 / (d3 * d3 + 1.0)
                                + 0.15 / (d4 * d4 + 1.0);
        addPartial(spectrum, 1, static_cast<double>(i), power(static_cast<double>(i), -0.6) * envelope, 0.0);
    }
}

void sweepPartials(double x, TableSpectrum& spectrum)
{
    for (int i = 1; i <= 64; ++i)
    {
        const double id = static_cast<double>(i);
        // The bump is centred on harmonic 2^(4x + 1), from 2 up to 32, over a faint 1/i sawtooth.
        // At x = 0.5 harmonic 8 gets about 1.04 and harmonic 9 about 0.17.
        const double d = (portableLog2(id) - (4.0 * x + 1.0)) / 0.12;
        addPartial(spectrum, 1, id, 0.3 / id + exponential(-(d * d)), 0.0);
    }
}

// Bins 1..512 of one real period of kPartialScratchSize samples held in scratch.re: i X[k] 2^-11.
void periodPartials(TableSpectrum& spectrum, PartialScratch& scratch)
{
    for (double& v : scratch.im)
        v = 0.0;
    forwardFft(scratch.re, scratch.im, kPartialScratchSize);
    for (int k = 1; k < kSpectrumBins; ++k)
    {
        // Multiplying by i turns the FFT's value for a partial A sin(w + phi) into A (cos phi, sin
        // phi), and 2^-11 is 2 / 4096, the scale of one real partial.
        spectrum.re[k] = -scratch.im[k] * 0x1p-11;
        spectrum.im[k] = scratch.re[k] * 0x1p-11;
    }
}

void syncPartials(double x, TableSpectrum& spectrum, PartialScratch& scratch)
{
    // A sawtooth restarted every period after 1 to 8 of its own cycles: hard sync.
    const double p = portableExp2(3.0 * x);
    for (int n = 0; n < kPartialScratchSize; ++n)
    {
        // At x = 0.5 t runs up to about 2.83, so the third cycle is cut off at the restart.
        const double t = static_cast<double>(n) / 4096.0 * p;
        scratch.re[n] = 2.0 * (t - std::floor(t)) - 1.0;
    }
    periodPartials(spectrum, scratch);
}

void foldPartials(double x, TableSpectrum& spectrum, PartialScratch& scratch)
{
    // A sine driven into a sine shaper, folding over 0 to 4.5 more times.
    const double p = 9.0 * x + 1.0;
    const double drive = p * kPi / 2.0;
    // The sine sits in its own array because periodPartials overwrites re and im on every call.
    if (!scratch.sineReady)
    {
        for (int n = 0; n < kPartialScratchSize; ++n)
            scratch.sine[n] = portableSin(kTwoPi * static_cast<double>(n) / 4096.0);
        scratch.sineReady = true;
    }
    for (int n = 0; n < kPartialScratchSize; ++n)
        scratch.re[n] = portableSin(drive * scratch.sine[n]);
    periodPartials(spectrum, scratch);
}

void pulsePartials(double x, TableSpectrum& spectrum)
{
    // Pulse width 0.5 down to 0.02.
    const double width = 0.5 - 0.48 * x;
    // A phase of pi / 2 turns each harmonic into a cosine, so the pulse is symmetric about the
    // start of the period. At width 0.5 the even harmonics all but vanish.
    const double c = portableCos(kPi / 2.0);
    const double s = portableSin(kPi / 2.0);
    for (int i = 1; i <= 512; ++i)
    {
        const double ipi = static_cast<double>(i) * kPi;
        const double d = 2.0 / ipi * portableSin(ipi * width);
        if (d != 0.0)
        {
            spectrum.re[i] += d * c;
            spectrum.im[i] += d * s;
        }
    }
}

} // namespace

double hashUnit(uint64_t seed, uint64_t index)
{
    // Unsigned arithmetic wraps, as the mix needs; the final shift by 11 leaves 53 bits, which a
    // double holds exactly, so the result stays below 1.
    uint64_t z = seed + index * 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30u)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27u)) * 0x94d049bb133111ebULL;
    return static_cast<double>((z ^ (z >> 31u)) >> 11u) * 0x1p-53;
}

double hashPhase(uint64_t seed, uint64_t index) { return kTwoPi * hashUnit(seed, index); }

void addPartial(TableSpectrum& spectrum, int periods, double ratio, double amplitude, double phase)
{
    // Ratio 2.71 at 48 cycles gives 130.08 and lands on bin 130. Bin 0 would be a constant offset
    // and bins past 512 lie outside the arrays; partials that meet in one bin add up.
    const long k = std::lround(static_cast<double>(periods) * ratio);
    if (k < 1 || k > 512 || amplitude == 0.0)
        return;
    spectrum.re[k] += amplitude * portableCos(phase);
    spectrum.im[k] += amplitude * portableSin(phase);
}

double morphCurve(const double (&values)[5], double x)
{
    const double c = !(x > 0.0) ? 0.0 : (x > 1.0 ? 1.0 : x); // NaN reads the first value
    // For kF1, x = 0.3 gives i = 1 and weight 0.2, so 602. At x = 1 i is held at 3 with weight 1,
    // which reads the fifth value without passing the end.
    int i = static_cast<int>(std::floor(4.0 * c));
    if (i > 3)
        i = 3;
    return values[i] + (values[i + 1] - values[i]) * (4.0 * c - static_cast<double>(i));
}

void buildTablePartials(int table, double position, TableSpectrum& spectrum, PartialScratch& scratch)
{
    // Needed because the addPartial builders and the pulse add to what the bins already hold.
    for (int k = 0; k < kSpectrumBins; ++k)
    {
        spectrum.re[k] = 0.0;
        spectrum.im[k] = 0.0;
    }
    const double x = position;
    switch (table)
    {
        case 0: bellPartials(x, spectrum); break;
        case 1: chimePartials(x, spectrum); break;
        case 2: glassPartials(x, spectrum); break;
        case 3: gongPartials(x, spectrum); break;
        case 4: voicePartials(x, spectrum); break;
        case 5: sweepPartials(x, spectrum); break;
        case 6: syncPartials(x, spectrum, scratch); break;
        case 7: foldPartials(x, spectrum, scratch); break;
        case 8: pulsePartials(x, spectrum); break;
        default: break;
    }
}

} // namespace veskmurl::dsp
