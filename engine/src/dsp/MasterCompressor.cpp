#include "MasterCompressor.h"

#include "veskmurl/Convert.h"
#include "veskmurl/Maths.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kLog2OfE = 1.4426950408889634;
// log10(2) and log2(10): decibels through the engine's base-2 routines.
constexpr double kLog10Of2 = 0.3010299956639812;
constexpr double kLog2Of10 = 3.321928094887362;
// Silence and "no level" both read as -1000 dB.
constexpr double kFloorDb = -1000.0;
// Keeps portableExp2 far from its overflow (its integer part must fit an int).
constexpr double kDbLimit = 3000.0;

double decibels(double x)
{
    if (!(x > 0.0))
        return kFloorDb;
    if (!std::isfinite(x))
        return kDbLimit;
    return portableLog2(x) * kLog10Of2 * 20.0;
}

double linear(double db)
{
    if (!(db > -kDbLimit))
        db = -kDbLimit; // also NaN
    if (db > kDbLimit)
        db = kDbLimit;
    return portableExp2(db * 0.05 * kLog2Of10);
}

double clampOr(double v, double lo, double hi)
{
    if (!(v >= lo))
        return lo; // NaN falls here
    return v > hi ? hi : v;
}

// x^p for x > 0, written with the engine's own exponential and logarithm; 0 for x <= 0.
double power(double x, double p) { return x > 0.0 ? portableExp2(portableLog2(x) * p) : 0.0; }

} // namespace

void MasterCompressor::setSampleRate(int sampleRateHz)
{
    rate = sampleRateHz > 0 ? static_cast<double>(sampleRateHz) : 48000.0;
    // A fixed 6 ms look-ahead; the rings cap it at 1023 frames (192 kHz would need 1152).
    const int32_t lookAhead = saturatingTrunc<int32_t>(rate * 0.006);
    preDelay = lookAhead < kMaxPreDelay ? lookAhead : kMaxPreDelay;
    setParameters(kDefaultThresholdDb, kDefaultKneeDb, kDefaultRatio, kDefaultAttack, kDefaultRelease);
    reset();
}

void MasterCompressor::setPreDelay(int frames)
{
    preDelay = frames < 0 ? 0 : (frames > kMaxPreDelay ? kMaxPreDelay : frames);
    reset();
}

void MasterCompressor::reset()
{
    average = 0.0;
    gain = 1.0;
    subBlockCounter = 0;
    largestAttackDifference = -1.0;
    for (int i = 0; i < kRingLength; ++i)
    {
        delayedLeft[i] = 0.0f;
        delayedRight[i] = 0.0f;
    }
    writeIndex = preDelay;
    readIndex = 0;
}

double MasterCompressor::kneeCurve(double x, double k) const
{
    if (x < linearThreshold)
        return x;
    const double e = portableExp2((x - linearThreshold) * -k * kLog2OfE);
    return linearThreshold + (1.0 - e) / k;
}

double MasterCompressor::saturate(double x, double k) const
{
    if (x < kneeThresholdLinear)
        return kneeCurve(x, k);
    return linear((decibels(x) - kneeThresholdDecibels) * slope + kneeOutputDecibels);
}

double MasterCompressor::kneeForSlope(double thresholdDb, double kneeDb, double wantedSlope) const
{
    const double x = linear(thresholdDb + kneeDb);
    double x2 = 0.0;
    double x2Db = 0.0;
    if (x >= linearThreshold)
    {
        // The slope is measured over the next 0.1 % of amplitude past the knee end.
        x2 = x * 1.001;
        x2Db = decibels(x2);
    }
    double k = 5.0;
    double low = 0.1;
    double high = 10000.0;
    for (int step = 0; step < 15; ++step)
    {
        double m = 1.0;
        if (!(x < linearThreshold))
            m = (decibels(kneeCurve(x2, k)) - decibels(kneeCurve(x, k))) / (x2Db - (thresholdDb + kneeDb));
        if (wantedSlope > m)
            high = k;
        else
            low = k;
        k = std::sqrt(low * high);
    }
    return k;
}

void MasterCompressor::setParameters(double thresholdDb, double kneeDb, double ratio, double attackSeconds,
                                     double releaseSeconds)
{
    const double t = clampOr(thresholdDb, -100.0, 0.0);
    const double kn = clampOr(kneeDb, 0.0, 40.0);
    const double r = clampOr(ratio, 1.0, 20.0);
    const double attack = clampOr(attackSeconds, 0.0, 1.0);
    const double release = clampOr(releaseSeconds, 0.01, 1.0);

    linearThreshold = linear(t);
    slope = 1.0 / r;
    knee = kneeForSlope(t, kn, 1.0 / r);
    kneeThresholdDecibels = t + kn;
    kneeThresholdLinear = linear(t + kn);
    kneeOutputDecibels = decibels(kneeCurve(kneeThresholdLinear, knee));

    // Makeup: (1 / o)^0.6 with o the curve's output for a full-scale input, which restores 60 %
    // (in dB) of what the curve takes from a full-scale signal.
    const double fullRange = saturate(1.0, knee);
    const double inverse = 1.0 / fullRange;
    masterLinearGain = inverse > 0.0 ? portableExp2(portableLog2(inverse) * 0.6) : 0.0;

    // An attack of 0 would be instantaneous; 1 ms is the shortest.
    attackFrameCount = (attack > 0.001 ? attack : 0.001) * rate;
    // The detector releases over 2.5 ms.
    detectorReleaseFrames = rate * 0.0025;

    // Fourth-order fit through the release zones 0.09, 0.16, 0.42 and 0.98 of the release time.
    const double frames = rate * release;
    releaseCoefficient[0] = frames * 0.08999999999999994;
    releaseCoefficient[1] = frames * 0.005988750244256685;
    releaseCoefficient[2] = frames * 0.050409513441085324;
    releaseCoefficient[3] = frames * 0.012655416910923124;
    releaseCoefficient[4] = frames * 0.0009463194037350395;
}

void MasterCompressor::updateEnvelopeRate()
{
    scaledDesiredGain = portableAsin(average) / kHalfPi;

    double c;
    if (scaledDesiredGain != 0.0)
        c = decibels(gain / scaledDesiredGain);
    else
        c = gain < scaledDesiredGain ? -1.0 : 1.0;

    if (gain < scaledDesiredGain)
    {
        // Releasing: the further below the target, the faster the release.
        largestAttackDifference = -1.0;
        // The distance below the target, -12..0 dB, picks a point 0..3 on the release curve.
        const double clamped = c < -12.0 ? -12.0 : (c > 0.0 ? 0.0 : c);
        const double x = (clamped + 12.0) * 0.25;
        const double x2 = x * x;
        const double* k = releaseCoefficient;
        const double releaseFrames = x * k[1] + k[0] + x2 * k[2] + x * x2 * k[3] + x2 * x2 * k[4];
        // Release at 5 dB per releaseFrames.
        envelopeRate = linear(5.0 / releaseFrames);
    }
    else
    {
        // The attack speeds up with the largest overshoot since the last release (at least
        // 0.5 dB): x is the fraction of the distance left after attackFrames frames.
        if (largestAttackDifference == -1.0 || c > largestAttackDifference)
            largestAttackDifference = c;
        const double x = 0.25 / (largestAttackDifference > 0.5 ? largestAttackDifference : 0.5);
        envelopeRate = 1.0 - power(x, 1.0 / attackFrameCount);
    }
}

void MasterCompressor::processFrame(float& left, float& right)
{
    if (subBlockCounter == 0)
        updateEnvelopeRate();
    subBlockCounter = (subBlockCounter + 1) & (kSubBlock - 1);

    // One bad sample must not poison the detector or reach the output after the look-ahead.
    const float inLeft = finiteOrZero(left);
    const float inRight = finiteOrZero(right);
    delayedLeft[writeIndex] = inLeft;
    delayedRight[writeIndex] = inRight;

    const float peak = std::fabs(inRight) > std::fabs(inLeft) ? std::fabs(inRight) : std::fabs(inLeft);
    const double m = peak;
    const double shaped = saturate(m, knee);

    double attenuation = 1.0;
    double attenuationDb = decibels(1.0);
    // Below -80 dBFS the detector sees no reduction.
    if (m > 0.0001)
    {
        attenuation = shaped / m;
        attenuationDb = decibels(attenuation);
    }

    // The detector rises back at (the current reduction, at least 2 dB) per 2.5 ms; it falls at once.
    const double releaseRate = linear((-attenuationDb > 2.0 ? -attenuationDb : 2.0) / detectorReleaseFrames);
    average += (attenuation - average) * (attenuation > average ? releaseRate - 1.0 : 1.0);
    if (average > 1.0)
        average = 1.0;

    if (envelopeRate < 1.0)
        gain += (scaledDesiredGain - gain) * envelopeRate;
    else
    {
        // The release multiplies, so a gain flushed or replaced by 0 would stay silent for good:
        // it rises from the flush level instead.
        gain = (gain > 1e-30 ? gain : 1e-30) * envelopeRate;
        if (gain > 1.0)
            gain = 1.0;
    }

    average = flushTiny(finiteOrZero(average));
    gain = flushTiny(finiteOrZero(gain));

    const double post = portableSin(gain * kHalfPi) * masterLinearGain;
    left = static_cast<float>(static_cast<double>(delayedLeft[readIndex]) * post);
    right = static_cast<float>(static_cast<double>(delayedRight[readIndex]) * post);

    readIndex = (readIndex + 1) & (kRingLength - 1);
    writeIndex = (writeIndex + 1) & (kRingLength - 1);
}

void MasterCompressor::process(float* left, float* right, int frames)
{
    for (int i = 0; i < frames; ++i)
        processFrame(left[i], right[i]);
}

float MasterCompressor::blockMakeupGain(double makeupDb)
{
    return static_cast<float>(portableExp2(clampOr(makeupDb, -24.0, 24.0) / 20.0 * kLog2Of10));
}

float MasterCompressor::reductionMeterDb() const
{
    const double r = portableSin(gain * kHalfPi);
    if (!(r > 0.0))
        return static_cast<float>(kFloorDb);
    return static_cast<float>(portableLog2(r) * kLog10Of2 * 20.0);
}

float MasterCompressor::inputMeterDb(float previousDb, float peak, int frames, int sampleRateHz)
{
    // Quieter than -100 dBFS reads as the meter's floor.
    float level = -100.0f;
    if (frames > 0 && peak > 1e-05f)
        level = static_cast<float>(portableLog2(peak) * kLog10Of2 * 20.0);
    const float rateHz = sampleRateHz > 0 ? static_cast<float>(sampleRateHz) : 48000.0f;
    // Falls by 20 dB per second of audio.
    const float fallen = previousDb - static_cast<float>(frames * 20) / rateHz;
    return fallen > level ? fallen : level;
}

void MasterCompressor::processBlock(float* left, float* right, int frames, double makeupDb, int sampleRateHz,
                                    float& inputMeter, float& reductionMeter)
{
    const float makeup = blockMakeupGain(makeupDb);
    float peak = 0.0f;
    for (int i = 0; i < frames; ++i)
    {
        const float l = std::fabs(left[i]);
        const float r = std::fabs(right[i]);
        const float louder = l > r ? l : r;
        if (louder > peak)
            peak = louder;
        processFrame(left[i], right[i]);
        left[i] *= makeup;
        right[i] *= makeup;
    }
    inputMeter = inputMeterDb(inputMeter, peak, frames, sampleRateHz);
    reductionMeter = reductionMeterDb();
}

} // namespace veskmurl::dsp
