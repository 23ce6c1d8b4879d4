// Section designers shared by several effects' refreshes.
#include "veskmurl/Engine.h"
#include "veskmurl/Maths.h"

namespace veskmurl::dsp {

namespace {

constexpr int kDampingSections = 8;
// The damping low-pass runs from 100 Hz (dampening 0) to 8 kHz (dampening 1), on a square root.
constexpr double kDampingFloorHz = 100.0;
constexpr double kDampingSpanHz = 7900.0;
constexpr double kLargestDampening = 1e6;

} // namespace

void setDampingFilters(ReverbState& state, double dampening, double sampleRate)
{
    // NaN counts as 0; beyond 1e6 the cut-off lies above any Nyquist frequency anyway, and the
    // cap keeps an infinite value out of the logarithm.
    double x = dampening > 0.0 ? dampening : 0.0;
    if (x > kLargestDampening)
        x = kLargestDampening;
    const double a = x == 0.0 ? 0.0 : portableExp2(portableLog2(x) * 0.5);
    for (int k = 0; k < kDampingSections; ++k)
        computeBiquad(state.damping[k], kLowpass, a * kDampingSpanHz + kDampingFloorHz, 0.0, 0.0, sampleRate);
}

void setFilterPair(BiquadSection* sections, int k, int type, double frequency, double q, double gainDb,
                   double sampleRate)
{
    computeBiquad(sections[k], type, frequency, q, gainDb, sampleRate);
    computeBiquad(sections[k + 1], type, frequency, q, gainDb, sampleRate);
}

void setEqualiserPair(BiquadSection* sections, int k, int type, double frequency, double q, double gainDb,
                      double sampleRate)
{
    computeBiquad(sections[k], type, frequency, q, gainDb, sampleRate);
    computeBiquad(sections[k + 4], type, frequency, q, gainDb, sampleRate);
}

} // namespace veskmurl::dsp
