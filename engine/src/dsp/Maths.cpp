/*
 * Computes base-2 exponential and logarithm, sine, cosine and arcsine from basic arithmetic plus
 * floor, frexp, ldexp and sqrt, without the standard library's transcendental functions. The
 * exponential, logarithm, sine and cosine reduce the argument to a small interval and evaluate a
 * polynomial there; the trigonometric ones share one quarter-turn reduction and two kernels.
 * Arcsine iterates on that sine and cosine, which also fill the single-precision tables behind
 * cosTable and sinTable.
 */
#include "veskmurl/Maths.h"

#include "veskmurl/Convert.h"

#include <cmath>

namespace veskmurl::dsp {

double portableExp2(double x)
{
    // Rounding to nearest keeps f within -0.5..0.5, so y stays below about 0.35 in magnitude and
    // the short series suffices: 3.7 splits into n = 4 and f = -0.3, giving e^-0.208 * 16, about
    // 13.
    const double n = std::floor(x + 0.5);
    const double f = x - n;
    const double y = f * 0.6931471805599453;
    // Taylor series of e^y to degree 13, Horner's rule; coefficients are the doubles nearest 1/k!.
    static constexpr double kCoefficients[13] = {
        2.08767569878681e-09,  2.505210838544172e-08, 2.755731922398589e-07, 2.7557319223985893e-06,
        2.48015873015873e-05,  0.0001984126984126984, 0.001388888888888889,  0.008333333333333333,
        0.041666666666666664,  0.16666666666666666,   0.5,                   1.0,
        1.0,
    };
    double a = 1.6059043836821613e-10;
    for (double c : kCoefficients)
        a = a * y + c;
    // Saturating, as a plain conversion of an exponent beyond int is undefined behaviour (x86 gives
    // INT_MIN, so 2^1e300 came out as 0); ldexp then overflows to infinity or underflows to 0.
    return std::ldexp(a, saturatingTrunc<int>(n));
}

// Expects a positive, finite x; zero yields a finite number here, not minus infinity.
double portableLog2(double x)
{
    int e = 0;
    double m = std::frexp(x, &e);
    // Recentres the mantissa on 1 (about 0.707..1.414), which keeps s within about 0.172 of zero.
    // For x = 8, frexp gives 0.5 and 4, which become 1 and 3, so the result is exactly 3.
    if (m < 0.7071067811865476)
    {
        m = m + m;
        e = e - 1;
    }
    // ln m = 2 (s + s^3/3 + s^5/5 + ...), summed in z up to s^21/21; the last factor converts to
    // base 2.
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    static constexpr double kOdd[10] = {
        1.0 / 19.0, 1.0 / 17.0, 1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0,
        1.0 / 9.0,  1.0 / 7.0,  1.0 / 5.0,  1.0 / 3.0,  1.0,
    };
    double d = 1.0 / 21.0;
    for (double c : kOdd)
        d = d * z + c;
    return static_cast<double>(e) + ((s + s) * d) * 1.4426950408889634;
}

namespace {

struct Reduced
{
    double r;
    int quadrant;
};

Reduced reduceHalfPi(double x)
{
    const double n = std::floor(x * 0.6366197723675814 + 0.5);
    // Low two bits of the two's complement quadrant number; the saturating conversion keeps huge
    // or NaN arguments (meaningless results either way) free of undefined behaviour.
    const auto q = static_cast<int>(static_cast<uint64_t>(saturatingTrunc<int64_t>(n)) & 3u);
    // Subtracting pi/2 in two parts limits the cancellation error: the first constant has spare
    // low bits, so its product with a moderate n is exact. For x = -1.5, n is -1, the quadrant 3
    // and r about 0.071.
    const double r = (x - n * 1.5707963267341256) - n * 6.077100506506192e-11;
    return { r, q };
}

double sineKernel(double r)
{
    const double z = r * r;
    const double p = ((((1.58969099521155e-10 * z - 2.5050760253406863e-08) * z + 2.7557313707070068e-06) * z
                       - 0.0001984126982985795) * z + 0.00833333333332249) * z - 0.16666666666666632;
    return r + (z * r) * p;
}

double cosineKernel(double r)
{
    const double z = r * r;
    const double p = ((((2.087572321298175e-09 - z * 1.1359647557788195e-11) * z - 2.7557314351390663e-07) * z
                       + 2.480158728947673e-05) * z - 0.001388888888887411) * z + 0.0416666666666666;
    return (z * z) * p + (1.0 - z * 0.5);
}

} // namespace

double portableSin(double x)
{
    const Reduced red = reduceHalfPi(x);
    switch (red.quadrant)
    {
        case 0: return sineKernel(red.r);
        case 1: return cosineKernel(red.r);
        case 2: return -sineKernel(red.r);
        default: return -cosineKernel(red.r);
    }
}

double portableCos(double x)
{
    const Reduced red = reduceHalfPi(x);
    switch (red.quadrant)
    {
        case 0: return cosineKernel(red.r);
        case 1: return -sineKernel(red.r);
        case 2: return -cosineKernel(red.r);
        default: return sineKernel(red.r);
    }
}

void portableSinCos(double x, double& sine, double& cosine)
{
    const Reduced red = reduceHalfPi(x);
    const double s = sineKernel(red.r);
    const double c = cosineKernel(red.r);
    switch (red.quadrant)
    {
        case 0: sine = s; cosine = c; break;
        case 1: sine = c; cosine = -s; break;
        case 2: sine = -s; cosine = -c; break;
        default: sine = -c; cosine = s; break;
    }
}

double portableAsin(double x)
{
    if (x < 0.0)
        return -portableAsin(-x);
    if (x >= 1.0)
        return 1.5707963267948966;
    // Near 1 the cosine divisor below would approach zero. The half-angle identity maps x to at
    // most 0.5, so this recurses only once: 0.98 becomes 0.1.
    if (x > 0.5)
        return 1.5707963267948966 - 2.0 * portableAsin(std::sqrt((1.0 - x) * 0.5));
    // Two Taylor terms start six Newton steps on sin(y) = x.
    double y = (x * x * x) / 6.0 + x;
    for (int i = 0; i < 6; ++i)
        y = y - (portableSin(y) - x) / portableCos(y);
    return y;
}

namespace {

struct TwiddleTables
{
    float cosValues[kTwiddleTableSize];
    float sinValues[kTwiddleTableSize];

    TwiddleTables()
    {
        for (int i = 0; i < kTwiddleTableSize; ++i)
        {
            // Entry i lies i/2048 of a turn round the circle; scaling by a power of two adds no
            // rounding.
            const double angle = std::ldexp(static_cast<double>(i) * 6.283185307179586, -11);
            cosValues[i] = static_cast<float>(portableCos(angle));
            sinValues[i] = static_cast<float>(portableSin(angle));
        }
    }
};

// Filled by the static initialiser, before any engine exists; read-only afterwards.
const TwiddleTables& initFftTables()
{
    static const TwiddleTables tables;
    return tables;
}

} // namespace

// Both pointers refer to the same function-local static, so the tables are built once and outlive
// their users' calls.
const float* const cosTable = initFftTables().cosValues;
const float* const sinTable = initFftTables().sinValues;

} // namespace veskmurl::dsp
