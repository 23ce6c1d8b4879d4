#pragma once
// The look-ahead dynamics compressor on the master output and in every fx.compressor block.
// It behaves like the dynamics compressor of browser audio graphs (soft knee found by bisection,
// peak detector, adaptive release, automatic makeup), per stereo frame in double precision and
// with the engine's portable maths, without effect blend or post-gain.
#include <cstdint>

namespace veskmurl::dsp {

class MasterCompressor
{
public:
    /// Longest look-ahead in frames; the pre-delay rings hold one more frame than this.
    static constexpr int kMaxPreDelay = 1023;
    static constexpr int kRingLength = 1024;
    /// The envelope rate is recomputed once per this many frames.
    static constexpr int kSubBlock = 32;

    /// Output-instance settings, also the start settings of every pool instance.
    static constexpr double kDefaultThresholdDb = -8.0;
    static constexpr double kDefaultKneeDb = 10.0;
    static constexpr double kDefaultRatio = 8.0;
    static constexpr double kDefaultAttack = 0.0;
    static constexpr double kDefaultRelease = 0.05;

    /// Stores the rate (Hz, > 0), sets the 6 ms look-ahead (at most 1023 frames), applies the
    /// default settings and resets. Call before processing; never allocates.
    void setSampleRate(int rate);

    /// Threshold and knee in dB, ratio (1..20), attack and release in seconds. Values outside
    /// threshold -100..0, knee 0..40, ratio 1..20, attack 0..1 and release 0.01..1 are clamped
    /// (non-finite values take the lower end). Recomputes the curve and time constants on every
    /// call without touching the envelope state. Any thread that owns the engine; no allocation.
    void setParameters(double thresholdDb, double kneeDb, double ratio, double attackSeconds, double releaseSeconds);

    /// Changes the look-ahead (0..1023 frames, clamped) and resets, since the rings realign.
    void setPreDelay(int frames);

    /// Detector, gain, sub-block counter and rings back to their start; write index at the
    /// look-ahead distance from the read index.
    void reset();

    /// Compresses one stereo frame in place; the output is the input of preDelayFrames() frames
    /// earlier. A non-finite input sample counts as 0. Audio thread; never allocates.
    void processFrame(float& left, float& right);

    /// processFrame over a block of frames (buffers may be the same pointer for mono use).
    void process(float* left, float* right, int frames);

    // The static curve, in linear amplitude (k is the knee's exponential steepness).
    double kneeCurve(double x, double k) const;
    double saturate(double x, double k) const;
    /// Steepness k whose curve slope at the knee end best matches `slope` (15 bisection steps).
    double kneeForSlope(double thresholdDb, double kneeDb, double slope) const;

    /// Makeup gain of an fx.compressor block: makeupDb clamped to -24..24, as a float factor.
    static float blockMakeupGain(double makeupDb);
    /// Reduction meter in dB: 20 log10 of sin(gain * pi/2), or -1000 while that is 0 or less.
    float reductionMeterDb() const;
    /// Input level meter after a block of `frames` whose largest magnitude was `peak`: the
    /// previous reading falls by 20 dB per second and jumps up to a louder block at once
    /// (-100 dB for silence below 1e-5 or an empty block). Single precision.
    static float inputMeterDb(float previousDb, float peak, int frames, int sampleRate);

    /// The fx.compressor block step over one slice, in place: compression, the block's makeup
    /// (dB) and both meters (input level and reduction, dB). Audio thread; no allocation.
    void processBlock(float* left, float* right, int frames, double makeupDb, int sampleRateHz, float& inputMeter,
                      float& reductionMeter);

    int sampleRate() const { return static_cast<int>(rate); }
    int preDelayFrames() const { return preDelay; }
    double compressorGain() const { return gain; }
    double detectorAverage() const { return average; }
    double makeupGain() const { return masterLinearGain; }
    double kneeSteepness() const { return knee; }
    double kneeThresholdDb() const { return kneeThresholdDecibels; }
    double kneeOutputDb() const { return kneeOutputDecibels; }
    double attackFrames() const { return attackFrameCount; }
    /// The adaptive-release polynomial's coefficients kA..kE.
    const double* releaseCoefficients() const { return releaseCoefficient; }

private:
    void updateEnvelopeRate();

    double rate = 48000.0;
    double linearThreshold = 0.0;
    double slope = 0.0;
    double knee = 0.0;
    double kneeThresholdDecibels = 0.0;
    double kneeThresholdLinear = 0.0;
    double kneeOutputDecibels = 0.0;
    double masterLinearGain = 1.0;
    double attackFrameCount = 1.0;
    double detectorReleaseFrames = 1.0;
    double releaseCoefficient[5] = {}; // kA, kB, kC, kD, kE
    double average = 0.0;
    double gain = 1.0;
    double largestAttackDifference = -1.0; // -1: none since the last release
    double envelopeRate = 1.0;
    double scaledDesiredGain = 0.0;
    int32_t preDelay = 0;
    int32_t readIndex = 0;
    int32_t writeIndex = 0;
    int32_t subBlockCounter = 0;
    float delayedLeft[kRingLength] = {};
    float delayedRight[kRingLength] = {};
};

} // namespace veskmurl::dsp
