#pragma once
// Small steps the effect renderers share.
#include "dsp/Biquad.h"
#include "veskmurl/Convert.h"

namespace veskmurl::dsp {

/// Gives `to` the coefficients of `from` and keeps its own memory: sections designed with the
/// same arguments share one design.
inline void copyCoefficients(BiquadSection& to, const BiquadSection& from)
{
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = from.b2;
    to.a1 = from.a1;
    to.a2 = from.a2;
}

/// One section step with the output rounded back to float, so a cascade rounds between sections.
inline float stepSection(BiquadSection& section, float x) { return static_cast<float>(biquadStep(section, x)); }

/// A value entering a delay line or feedback path: a sample that is not finite becomes 0 so that
/// it cannot circulate.
inline float feedbackSafe(float v) { return finiteOrZero(v); }

} // namespace veskmurl::dsp
