#pragma once
// The wave-shaping distortion of fx.distortion: a 4,096-point curve, evaluated on demand and read
// with linear interpolation.

namespace veskmurl::dsp {

/// Point i (0..4095) of the curve for drive k (the block's drive x 100). Points whose input
/// b = i / 2048 - 1 lies within 0.001 of 0 are 0. Any thread; no allocation.
double distortionCurveValue(double k, int i);

struct DistortionState
{
    double k = 65.0;    // drive x 100
    double dry = 0.0;   // equal-power gains of the mix
    double wet = 1.0;
};

/// One sample (-1..1 reads the curve; beyond it the end points) mixed as curve x wet + x x dry.
float distortSample(const DistortionState& state, float x);

/// Both channels in place, `frames` samples each. Audio thread; no allocation.
void renderDistortion(const DistortionState& state, float* left, float* right, int frames);

} // namespace veskmurl::dsp
