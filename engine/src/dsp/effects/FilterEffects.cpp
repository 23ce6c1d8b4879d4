// Equaliser, filter, chomp, bit crusher and volume.
#include "veskmurl/Engine.h"

#include "dsp/effects/SectionHelpers.h"

#include <cmath>

namespace veskmurl::dsp {

void renderEq(EqState& state, float* left, float* right, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
    {
        float l = left[i];
        for (int band = 0; band < 4; ++band)
            l = stepSection(state.sections[band], l);
        left[i] = l;
        float r = right[i];
        for (int band = 0; band < 4; ++band)
            r = stepSection(state.sections[4 + band], r);
        right[i] = r;
    }
}

void renderFilter(FilterState& state, float* left, float* right, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
    {
        left[i] = stepSection(state.sections[0], left[i]);
        right[i] = stepSection(state.sections[1], right[i]);
    }
    const float gain = state.outputGain;
    if (gain == 1.0f)
        return;
    for (int32_t i = 0; i < frames; ++i)
    {
        left[i] *= gain;
        right[i] *= gain;
    }
}

void renderChomp(ChompState& state, float* left, float* right, int32_t frames)
{
    // The centre may only jump on these boundaries, so the redesign costs at most one design per
    // 128 frames.
    constexpr int64_t kBoundary = 128;
    constexpr double kCentreSpan = 10000.0; // Hz above the lowest centre
    constexpr double kLowestCentre = 100.0;
    for (int32_t i = 0; i < frames; ++i)
    {
        if (state.frameCounter % kBoundary == 0 && state.frameCounter >= state.nextChange)
        {
            state.centre = std::round(static_cast<double>(state.rng.nextUnit24()) * kCentreSpan) + kLowestCentre;
            computeBiquad(state.left, kPeaking, state.centre, state.q, state.gain, state.sampleRate);
            copyCoefficients(state.right, state.left);
            state.nextChange = state.frameCounter + state.changeInterval;
        }
        left[i] = stepSection(state.left, left[i]);
        right[i] = stepSection(state.right, right[i]);
        ++state.frameCounter;
    }
}

namespace {

// The crusher's curve maps 65,536 points spread over -1..1 onto multiples of the step; the small
// offset puts the point just below 0 on the step above.
constexpr double kCrushPoints = 65535.0; // the last point's index
constexpr double kCrushOffset = 0.0001;

double crushPoint(double i, double step)
{
    return std::floor((i * (1.0 / 65536.0) * 2.0 - 1.0 + kCrushOffset) / step);
}

double crushSample(const BitCrusherState& state, float sample)
{
    const double x = sample;
    const double v = (x + 1.0) * kCrushPoints * 0.5;
    double c;
    if (v <= 0.0)
        c = crushPoint(0.0, state.step);
    else if (v >= kCrushPoints)
        c = crushPoint(kCrushPoints, state.step);
    else if (v == v)
    {
        const double j = std::trunc(v);
        const double e = v - j;
        c = crushPoint(j, state.step) * (1.0 - e) + crushPoint(j + 1.0, state.step) * e;
    }
    else
        c = 0.0; // not a number: no step
    return c * state.step * state.wet + x * state.dry;
}

} // namespace

void renderBitCrusher(const BitCrusherState& state, float* left, float* right, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
    {
        left[i] = static_cast<float>(crushSample(state, left[i]));
        right[i] = static_cast<float>(crushSample(state, right[i]));
    }
}

void renderVolume(const VolumeState& state, float* left, float* right, int32_t frames)
{
    const double gain = state.gain;
    for (int32_t i = 0; i < frames; ++i)
    {
        left[i] = static_cast<float>(static_cast<double>(left[i]) * gain);
        right[i] = static_cast<float>(static_cast<double>(right[i]) * gain);
    }
}

} // namespace veskmurl::dsp
