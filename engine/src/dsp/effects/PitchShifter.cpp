// The pitch shifter: two taps sweep across a fixed 0.1 s window half a cycle apart, and a
// crossfade a quarter cycle ahead fades each tap out while it jumps back.
#include "veskmurl/Engine.h"

#include "dsp/ModOscillator.h"
#include "dsp/effects/SectionHelpers.h"
#include "veskmurl/Maths.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

constexpr double kHalfPi = 3.141592653589793 * 0.5;
constexpr double kSilentGain = 0.001; // a crossfade this close to an end silences that tap

double clampUnit(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

double tapGain(double c)
{
    return std::fabs(c) < kSilentGain ? 0.0 : portableSin(clampUnit(c) * kHalfPi);
}

} // namespace

void renderPitchShifter(PitchShifterState& s, float* left, float* right, int32_t frames, const WavetableBank* bank)
{
    if (s.lines[0].length == 0)
        return;
    DelayLineView& leftA = s.lines[0];
    DelayLineView& rightA = s.lines[1];
    DelayLineView& leftB = s.lines[2];
    DelayLineView& rightB = s.lines[3];
    for (int32_t i = 0; i < frames; ++i)
    {
        // Oscillator values are delays in seconds; one sample more makes a delay of 0 read the
        // sample just written.
        const double dA = nextModOscillatorValue(s.a, bank) * s.sampleRate + 1.0;
        const double dB = nextModOscillatorValue(s.b, bank) * s.sampleRate + 1.0;
        const double c = nextModOscillatorValue(s.crossfade, bank);
        const double gA = tapGain(1.0 - c);
        const double gB = tapGain(c);
        const float l = left[i], r = right[i];
        delayWrite(leftA, feedbackSafe(l));
        delayWrite(leftB, feedbackSafe(l));
        delayWrite(rightA, feedbackSafe(r));
        delayWrite(rightB, feedbackSafe(r));
        const double shiftedL = static_cast<double>(delayTap(leftB, dB)) * gB + static_cast<double>(delayTap(leftA, dA)) * gA;
        const double shiftedR = static_cast<double>(delayTap(rightA, dA)) * gA + static_cast<double>(delayTap(rightB, dB)) * gB;
        left[i] = static_cast<float>(shiftedL * s.wet + static_cast<double>(l) * s.dry);
        right[i] = static_cast<float>(static_cast<double>(r) * s.dry + shiftedR * s.wet);
    }
}

} // namespace veskmurl::dsp
