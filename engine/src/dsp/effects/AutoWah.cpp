// The auto-wah: an envelope follower whose speed depends on whether the level rises or falls,
// sweeping three resonant low-passes and a peak between the base and top frequencies.
#include "veskmurl/Engine.h"

#include "dsp/effects/SectionHelpers.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

// The follower's speed is read from a 1,024-point curve whose first half is the attack speed and
// second half the release speed; the level difference is scaled so that a difference of 1e-4
// already reaches an end.
constexpr double kSpeedPoints = 1023.0;
constexpr double kSpeedSensitivity = 10000.0;
// The follower's output sweeps the filters through an 8,192-point square-root curve.
constexpr double kSweepPoints = 8191.0;
constexpr double kFollowerResonanceDb = -100.0; // a follower low-pass without a peak
constexpr double kSweepResonanceDb = 2.0;
constexpr double kPeakQ = 1.0;
constexpr double kPeakGainDb = 30.0;

double speedPoint(double k, const AutoWahState& s)
{
    return k * 2.0 / kSpeedPoints - 1.0 <= 0.0 ? s.attackSpeed : s.releaseSpeed;
}

// The follower speed for a level change d against the level 128 frames earlier.
double followerSpeed(double d, const AutoWahState& s)
{
    const double c = (d * kSpeedSensitivity + 1.0) * kSpeedPoints * 0.5;
    if (c <= 0.0)
        return s.attackSpeed;
    if (c >= kSpeedPoints)
        return s.releaseSpeed;
    if (c != c)
        return s.attackSpeed;
    const double j = std::trunc(c);
    const double e = c - j;
    return e * speedPoint(j + 1.0, s) + (1.0 - e) * speedPoint(j, s);
}

double sweepPosition(float follower)
{
    const double z = (static_cast<double>(follower) + 1.0) * kSweepPoints * 0.5;
    if (z <= 0.0 || z >= kSweepPoints || z != z)
        return 1.0;
    const double j = std::trunc(z);
    const double e = z - j;
    return std::sqrt(std::fabs(j * 2.0 / kSweepPoints - 1.0)) * (1.0 - e)
        + std::sqrt(std::fabs((j + 1.0) * 2.0 / kSweepPoints - 1.0)) * e;
}

double clampUnitRange(double v) { return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v); }

float wahChannel(BiquadSection* sweep, BiquadSection& peak, float x)
{
    for (int k = 0; k < 3; ++k)
        x = static_cast<float>(biquadStep(sweep[k], x));
    return static_cast<float>(biquadStep(peak, x));
}

} // namespace

void renderAutoWah(AutoWahState& s, float* left, float* right, int32_t frames)
{
    constexpr int32_t kRingMask = AutoWahState::kRingLength - 1;
    const double span = s.top - s.base;
    for (int32_t i = 0; i < frames; ++i)
    {
        const float l = left[i], r = right[i];
        const double bL = clampUnitRange(static_cast<double>(l) * s.inputBoost);
        const double bR = clampUnitRange(static_cast<double>(r) * s.inputBoost);

        const double vL = followerSpeed(std::fabs(bL) - s.ringLeft[s.ringIndexLeft], s);
        const double vR = followerSpeed(std::fabs(bR) - s.ringRight[s.ringIndexRight], s);
        computeBiquad(s.follower, kLowpass, (vR + vL) * 0.5, kFollowerResonanceDb, 0.0, s.sampleRate);
        copyCoefficients(s.followerRight, s.follower);
        const auto yL = static_cast<float>(biquadStep(s.follower, static_cast<float>(std::fabs(bL))));
        const auto yR = static_cast<float>(biquadStep(s.followerRight, static_cast<float>(std::fabs(bR))));
        s.ringLeft[s.ringIndexLeft] = yL;
        s.ringRight[s.ringIndexRight] = yR;
        s.ringIndexLeft = (s.ringIndexLeft + 1) & kRingMask;
        s.ringIndexRight = (s.ringIndexRight + 1) & kRingMask;

        const double mL = sweepPosition(yL), mR = sweepPosition(yR);
        const double frequency = (mR * span + s.base + (mL * span + s.base)) * 0.5;
        computeBiquad(s.sweep[0], kLowpass, frequency, kSweepResonanceDb, 0.0, s.sampleRate);
        for (int k = 1; k < 6; ++k)
            copyCoefficients(s.sweep[k], s.sweep[0]);
        computeBiquad(s.peak[0], kPeaking, frequency, kPeakQ, kPeakGainDb, s.sampleRate);
        copyCoefficients(s.peak[1], s.peak[0]);

        const float wl = wahChannel(s.sweep, s.peak[0], l);
        const float wr = wahChannel(s.sweep + 3, s.peak[1], r);
        left[i] = static_cast<float>(static_cast<double>(wl) * s.wet + static_cast<double>(l) * s.dry);
        right[i] = static_cast<float>(static_cast<double>(wr) * s.wet + static_cast<double>(r) * s.dry);
    }
}

} // namespace veskmurl::dsp
