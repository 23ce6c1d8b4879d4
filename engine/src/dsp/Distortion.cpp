#include "Distortion.h"

#include <cmath>
#include <cstdint>

namespace veskmurl::dsp {

double distortionCurveValue(double k, int i)
{
    // The curve's input runs over -1..1 in 4,096 points; i / 4096 * 2 - 1 is exact.
    const double b = static_cast<double>(i) * 0x1p-12 * 2.0 - 1.0;
    if (std::fabs(b) < 0.001)
        return 0.0;
    // The usual shaper (3 + k) x 20 degrees x b / (pi + k |b|), degrees in radians.
    return (k + 3.0) * b * 20.0 * 0.017453292519943295 / (k * std::fabs(b) + 3.141592653589793);
}

float distortSample(const DistortionState& state, float sample)
{
    constexpr int kLast = 4095;
    const double x = static_cast<double>(sample);
    // -1..1 spans the curve's points 0..4095, the way a 4,096-point shaper reads its curve.
    const double v = (x + 1.0) * 4095.0 * 0.5;
    double c;
    if (!(v > 0.0)) // NaN reads the first point too, never an undefined index
        c = distortionCurveValue(state.k, 0);
    else if (v >= static_cast<double>(kLast))
        c = distortionCurveValue(state.k, kLast);
    else
    {
        const auto j = static_cast<int32_t>(v);
        const double d = v - static_cast<double>(j);
        c = distortionCurveValue(state.k, j + 1) * d + distortionCurveValue(state.k, j) * (1.0 - d);
    }
    return static_cast<float>(c * state.wet + x * state.dry);
}

void renderDistortion(const DistortionState& state, float* left, float* right, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        left[i] = distortSample(state, left[i]);
        right[i] = distortSample(state, right[i]);
    }
}

} // namespace veskmurl::dsp
